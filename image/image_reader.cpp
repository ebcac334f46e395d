// Buffered reading of image files by position, with 0xFF past the end of the file,
// and the window search for a marker text.
#include "image/image_reader.h"

#include <utility>

#include "image/load_progress.h"

namespace {
bool attach_byte_source(byte_source& source, FILE_HANDLE file) {
  source.file = std::move(file);
  source.size = 0;
  source.block_start = 0;
  source.block_length = 0;
  if (!source.file) return false;
  if (std::fseek(source.file.get(), 0, SEEK_END) == 0) {
    const long end = std::ftell(source.file.get());
    if (end > 0) source.size = static_cast<std::uint64_t>(end);
  }
  return true;
}
}  // namespace

bool open_byte_source(byte_source& source, const std::string& path) {
  return attach_byte_source(source, open_input_file(path));
}

bool open_work_byte_source(byte_source& source, const std::string& path) {
  return attach_byte_source(source, open_work_file(path, work_access::read));
}

std::uint8_t byte_at(byte_source& source, std::uint64_t position) {
  if (!source.file || position >= source.size) return 0xFF;
  if (position < source.block_start || position >= source.block_start + source.block_length) {
    const std::uint64_t start = position - position % source.block.size();
    source.block_start = start;
    source.block_length = 0;
    if (std::fseek(source.file.get(), static_cast<long>(start), SEEK_SET) == 0)
      source.block_length = std::fread(source.block.data(), 1, source.block.size(), source.file.get());
    // A file that shrank since it was opened: the missing bytes read as erased space.
    if (position >= source.block_start + source.block_length) return 0xFF;
  }
  return source.block[position - source.block_start];
}

std::uint16_t word_at(byte_source& source, std::uint64_t position) {
  return static_cast<std::uint16_t>(byte_at(source, position) | (byte_at(source, position + 1) << 8));
}

std::uint32_t dword_at(byte_source& source, std::uint64_t position) {
  return static_cast<std::uint32_t>(word_at(source, position)) |
         (static_cast<std::uint32_t>(word_at(source, position + 2)) << 16);
}

std::int64_t search_marker(byte_source& source, std::uint64_t start, std::string_view text, std::uint64_t limit) {
  const std::uint64_t n = text.size();
  if (n == 0) return -1;
  // Each window starts one byte after the previous one; it fails as soon as its end
  // reaches the limit. A start already at or past the limit finds nothing.
  for (std::uint64_t window = start;; ++window) {
    load_step();
    bool equal = true;
    for (std::uint64_t k = 0; k < n; ++k) {
      load_step();
      const std::uint8_t c = byte_at(source, window + k);
      if (window + k + 1 >= limit) return -1;
      if (c != static_cast<std::uint8_t>(text[k])) equal = false;
    }
    if (equal) return static_cast<std::int64_t>(window + n);
  }
}
