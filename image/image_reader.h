// Buffered, position-addressed reading of image files (every byte at or beyond the end
// of the file reads as 0xFF) and the marker search used to find the boot block.
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/files.h"

struct byte_source {
  FILE_HANDLE file;
  std::uint64_t size = 0;          // length of the stream when it was opened
  std::uint64_t block_start = 0;   // file position of block[0]
  std::size_t block_length = 0;    // bytes of block that hold file data
  std::array<std::uint8_t, 4096> block{};
};

// An image the user chose (links followed). False when the file cannot be opened for
// reading or is no regular file (a FIFO is refused, never waited on).
bool open_byte_source(byte_source& source, const std::string& path);
// A work file of the load (original.bin), opened as open_work_file reads one: false also
// for a link, a second link or anything but a regular file at its name.
bool open_work_byte_source(byte_source& source, const std::string& path);
std::uint8_t byte_at(byte_source& source, std::uint64_t position);  // 0xFF past the end
std::uint32_t dword_at(byte_source& source, std::uint64_t position);  // little-endian
std::uint16_t word_at(byte_source& source, std::uint64_t position);   // little-endian

// Searches from `start` for the bytes of `text`; answers the position just after the
// first match, or -1 when the window reaches `limit` first (a match that ends exactly
// at the limit is not reported). Calls load_step() once per window and once per byte.
std::int64_t search_marker(byte_source& source, std::uint64_t start, std::string_view text, std::uint64_t limit);
