// The archive writer: one -lh5- member (or a stored -lh0- one when compression does not
// pay) with a level-1 header and load address 5000:0, followed by the end-of-archive mark.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "lzh/lh5_encoder.h"
#include "lzh/lzh.h"

// The longest name a header can hold: h = 25 + n must fit in its byte.
constexpr std::size_t max_member_name_length = 230;
// The load address written into every member.
constexpr const char* member_load_address = "5000:0";

// The final values of one member's header.
struct member_fields {
  std::size_t name_length = 0;  // n: the length of the compressed file's name (at most 230)
  std::string stored_name;      // its first n bytes are written, zero-padded when shorter
  char method_digit = '5';      // '5' compressed, '0' stored
  std::uint32_t compressed_size = 0;
  std::uint32_t original_size = 0;
  std::uint16_t crc = 0;
  std::uint16_t load_segment = 0x5000;
  std::uint16_t load_offset = 0;
};

// The header bytes (h + 2 = 27 + n): size, checksum, then the h body bytes.
std::vector<std::uint8_t> member_header_bytes(const member_fields& fields);

// The name length a file's path gives: its basename's length, at most 230.
std::size_t member_name_length(const std::string& input_path);

// Another way to encode a member's data (the command-line tool's parallel search): from
// the open input, at its start, into the sink. Answers false, having read nothing, to leave
// the member to the one-pass encoder.
using member_encoder = bool (*)(std::FILE* input, const std::string& input_path, const encoder_sink& sink,
                                encode_result& result);

// Writes one member for the file `input_path` at the archive's current position, under
// `stored_name`, and leaves the archive positioned at its end. Answers false, after
// "Can't open %s\n" on the error stream, when the input cannot be opened. Ends the
// program with "Can't write" when the archive cannot be positioned and "Can't read" when
// the input fails while it is read. `encoder`, when given, is tried before the one-pass
// encoder.
bool add_member(std::FILE* archive, const std::string& input_path, const std::string& stored_name,
                member_encoder encoder = nullptr);

// compress_module with a choice of member encoder; compress_module is
// compress_archive(..., nullptr).
bool compress_archive(const std::string& input_path, const std::string& stored_name, const std::string& archive_path,
                      member_encoder encoder);

// How a member's data is packed: by the one-pass encoder (the default everywhere), or by
// the slower tighter encoder (lzh/lh5_best_encoder.h), for a module that must fit a space.
enum class member_packing { standard, tighter };

// The member add_member writes for a file holding `data` whose name is `name_length`
// bytes long, built in memory (no end mark).
std::vector<std::uint8_t> build_member(std::span<const std::uint8_t> data, std::size_t name_length,
                                       const std::string& stored_name,
                                       member_packing packing = member_packing::standard);
