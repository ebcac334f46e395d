// The extraction state, the archive input (file or memory, read in big blocks), the codec
// error hooks and the member header reader with its checksum test.
#include "lzh/member_header.h"

#include <algorithm>
#include <cstring>

#include "lzh/codec_internal.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {
void default_message(const std::string& text) {
  std::fputs(text.c_str(), stderr);
  std::fflush(stderr);
}

FILE_HANDLE input_file;
const std::uint8_t* input_memory = nullptr;
std::size_t input_memory_size = 0;
std::size_t input_memory_position = 0;
// The checksum byte of the header last read.
std::uint8_t header_checksum = 0;
}  // namespace

void (*lzh_error_hook)(const std::string& text) = codec_fatal;
void (*lzh_message_hook)(const std::string& text) = default_message;

void lzh_fatal(const std::string& text) {
  if (extraction_output != nullptr) {
    std::FILE* const output = extraction_output;
    extraction_output = nullptr;
    cut_work_file(output);
  }
  if (lzh_error_hook) lzh_error_hook(text);
  codec_fatal(text);
}

std::array<std::uint8_t, header_body_size> header_body{};
std::uint8_t header_size = 0;
std::uint16_t header_crc = 0;
std::uint32_t compressed_size = 0;
std::uint32_t original_size = 0;
std::uint16_t running_crc = 0;
std::array<std::uint8_t, data_buffer_size> data_buffer{};
std::uint32_t extract_chunk_count = 0;
std::uint32_t extract_largest_chunk = 0;

std::array<std::uint8_t, input_buffer_size> input_buffer{};
std::size_t input_position = 0;
std::size_t input_end = 0;

bool open_archive_input(const std::string& path) {
  close_input();
  input_file = open_input_file(path);
  return static_cast<bool>(input_file);
}

void open_input_memory(const std::uint8_t* data, std::size_t size) {
  close_input();
  input_memory = data;
  input_memory_size = data ? size : 0;
}

void close_input() {
  input_file.reset();
  input_memory = nullptr;
  input_memory_size = 0;
  input_memory_position = 0;
  input_position = 0;
  input_end = 0;
}

std::size_t refill_input() {
  input_position = 0;
  input_end = 0;
  if (input_file) {
    input_end = std::fread(input_buffer.data(), 1, input_buffer.size(), input_file.get());
  } else if (input_memory) {
    input_end = std::min(input_buffer.size(), input_memory_size - input_memory_position);
    std::memcpy(input_buffer.data(), input_memory + input_memory_position, input_end);
    input_memory_position += input_end;
  }
  return input_end;
}

std::size_t top_up_input() {
  const std::size_t kept = input_end - input_position;
  std::memmove(input_buffer.data(), input_buffer.data() + input_position, kept);
  input_position = 0;
  input_end = kept;
  std::size_t added = 0;
  if (input_file) {
    added = std::fread(input_buffer.data() + kept, 1, input_buffer.size() - kept, input_file.get());
  } else if (input_memory) {
    added = std::min(input_buffer.size() - kept, input_memory_size - input_memory_position);
    std::memcpy(input_buffer.data() + kept, input_memory + input_memory_position, added);
    input_memory_position += added;
  }
  input_end += added;
  return added;
}

std::size_t input_read(std::uint8_t* destination, std::size_t count) {
  std::size_t done = 0;
  while (done < count) {
    if (input_position == input_end && refill_input() == 0) break;
    const std::size_t piece = std::min(count - done, input_end - input_position);
    std::memcpy(destination + done, input_buffer.data() + input_position, piece);
    input_position += piece;
    done += piece;
  }
  return done;
}

namespace {
std::uint32_t body_u32(std::size_t at) {
  return static_cast<std::uint32_t>(header_body[at]) | static_cast<std::uint32_t>(header_body[at + 1]) << 8 |
         static_cast<std::uint32_t>(header_body[at + 2]) << 16 | static_cast<std::uint32_t>(header_body[at + 3]) << 24;
}
}  // namespace

bool read_member_header() {
  // The body is cleared first, so that fields past a short h, or bytes missing at the end
  // of the input, read as 0 rather than as the previous header's values.
  header_body.fill(0);
  header_size = 0;
  header_checksum = 0;
  header_crc = 0;
  compressed_size = 0;
  original_size = 0;
  const int size_byte = input_byte();
  if (size_byte <= 0) return false;
  header_size = static_cast<std::uint8_t>(size_byte);
  const int sum_byte = input_byte();
  header_checksum = static_cast<std::uint8_t>(sum_byte < 0 ? 0 : sum_byte);
  input_read(header_body.data(), header_size);

  std::uint8_t sum = 0;
  for (std::size_t i = 0; i < header_size; ++i) sum = static_cast<std::uint8_t>(sum + header_body[i]);
  if (sum != header_checksum) lzh_fatal("Header sum error");

  compressed_size = body_u32(5);
  original_size = body_u32(9);
  // The CRC field follows the name (body bytes h - 5 and h - 4 of the level-1 headers
  // this program writes, and the right place for level-0 headers too).
  const std::size_t name_end = 20u + header_body[19];
  if (name_end + 2 <= header_size)
    header_crc = static_cast<std::uint16_t>(header_body[name_end] | header_body[name_end + 1] << 8);
  if (name_end < header_body.size()) header_body[name_end] = 0;
  return true;
}
