// Member headers as read from an archive, and the extraction state shared by the header
// reader, the decoder and the member writer: input, sizes, CRC, header body and data buffer.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// Codec errors ("Header sum error", "Bad table", "Can't read", "Unable to write",
// "Can't open NAME") go through this hook; it defaults to codec_fatal (text, line end,
// exit code 1). A replacement may throw; if it returns, codec_fatal runs anyway.
extern void (*lzh_error_hook)(const std::string& text);
[[noreturn]] void lzh_fatal(const std::string& text);
// Messages that do not end the extraction ("Unknown method: 54\n"); default: the error stream.
extern void (*lzh_message_hook)(const std::string& text);

constexpr std::size_t header_body_size = 255;
constexpr std::size_t data_buffer_size = 8192;

// The header last read (or being written): h and the h body bytes, which are
// the member's bytes 2 to h + 1. Bytes past h are zero after a read.
extern std::array<std::uint8_t, header_body_size> header_body;
extern std::uint8_t header_size;
extern std::uint16_t header_crc;       // the CRC field after the name (0 when h is too short)
extern std::uint32_t compressed_size;  // data bytes still to be taken by the bit reader
extern std::uint32_t original_size;    // original bytes still to be produced
extern std::uint16_t running_crc;      // CRC-16 of the bytes produced so far
// The data buffer: a stored member passes through it in chunks of 8,192 bytes (a packed one
// is decoded into the decoder's window and handed out from there in the same chunks).
extern std::array<std::uint8_t, data_buffer_size> data_buffer;

// The archive being read: a file or a block of memory, read through one big buffer.

// False when it cannot be opened or is no regular file (a FIFO is refused, never waited on).
bool open_archive_input(const std::string& path);
void open_input_memory(const std::uint8_t* data, std::size_t size);  // not copied; must outlive reading
void close_input();
std::size_t input_read(std::uint8_t* destination, std::size_t count);  // bytes actually read

// Reads the header at the input's position. Answers false for a header size byte of 0
// (end of archive) or the end of the input. "Header sum error" on a checksum mismatch.
// Bytes missing at the end of the input read as 0.
bool read_member_header();

// Writes the original data of the member whose header was just read: to `file` and/or
// appended to `memory` (either may be null; with neither, the data is only checked by CRC).
// Answers false for an unknown method (message "Unknown method: %u\n", nothing written).
bool extract_member_data(std::FILE* file, std::vector<std::uint8_t>* memory);
// Creates (truncates) `output_path` as a work file and extracts the member into it, then
// closes the input. "Can't open NAME" when the file cannot be created or is refused (a link,
// a second link, a FIFO or device at the name); "Unable to write" when a write or the close
// fails.
void extract_member(const std::string& output_path);

// The `t` check of the first member of an archive: decode it and compare the CRC of the
// data with the header's CRC field.
struct member_check_report {
  bool member_found = false;
  bool method_known = false;
  std::string method;           // "-lh5-" etc. as stored
  std::uint32_t original_size = 0;
  std::uint16_t header_crc = 0;
  std::uint16_t data_crc = 0;
};
// True when the first member decodes and its CRC matches. "Can't open NAME" (codec error)
// when the archive cannot be opened.
bool test_first_member(const std::string& archive_path, member_check_report& report);
// extract_system_module that also answers as test_first_member, from the CRC of the bytes
// it writes (the member is decoded once).
bool extract_first_member(const std::string& archive_path, const std::string& output_path,
                          member_check_report& report);
