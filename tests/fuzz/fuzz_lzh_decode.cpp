// Fuzz target for the member reader and the -lh5- decoder, in memory: arbitrary bytes as an
// archive, or as raw compressed data behind a made-up header. Codec errors are outcomes.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/member_header.h"

namespace {
struct codec_error {
  std::string text;
};
void throw_codec_error(const std::string& text) { throw codec_error{text}; }
void ignore_message(const std::string&) {}

// The work of one input is bounded: a member never produces more than this.
constexpr std::uint32_t largest_output = 1u << 16;  // eight calls of the decoder

void run(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return;
  if (data[0] & 1) {
    // Raw mode: byte 1 picks the method, bytes 2-4 the original size, the rest is the data.
    if (size < 5) return;
    header_body.fill(0);
    const char* method = (data[1] % 3 == 0) ? "-lh5-" : (data[1] % 3 == 1) ? "-lh4-" : "-lh0-";
    for (int i = 0; i < 5; ++i) header_body[i] = static_cast<std::uint8_t>(method[i]);
    original_size = static_cast<std::uint32_t>(data[2] | data[3] << 8 | data[4] << 16) % largest_output;
    open_input_memory(data + 5, size - 5);
    compressed_size = static_cast<std::uint32_t>(size - 5);
    extract_member_data(nullptr, nullptr);
    return;
  }
  // Archive mode: the rest is read as an archive, member after member.
  open_input_memory(data + 1, size - 1);
  for (int member = 0; member < 4 && read_member_header(); ++member) {
    if (original_size > largest_output) original_size = largest_output;
    if (!extract_member_data(nullptr, nullptr)) break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lzh_error_hook = throw_codec_error;
  lzh_message_hook = ignore_message;
  make_crc_table();
  try {
    run(data, size);
  } catch (const codec_error&) {
    // "Bad table", "Header sum error", "Can't read": the expected ends of bad input.
  }
  close_input();
  return 0;
}
