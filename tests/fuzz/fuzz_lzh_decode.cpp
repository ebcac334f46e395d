// Fuzz target for the member reader and the -lh5- decoder, in memory: arbitrary bytes as an
// archive, as raw compressed data also decoded by a plain bit-by-bit reference, as tokens
// written into valid blocks or as the encoder's own streams, which must decode to their
// input and, damaged, as the reference decodes them; the input buffer's end falls anywhere.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/member_header.h"
#include "tests/lzh/decoder_streams.h"
#include "tests/lzh/reference_decoder.h"

namespace {
struct codec_error {
  std::string text;
};
void throw_codec_error(const std::string& text) { throw codec_error{text}; }
void ignore_message(const std::string&) {}

// The work of one input is bounded: a member never produces more than this.
constexpr std::uint32_t largest_output = 1u << 16;  // eight calls of the decoder

// The input buffer's end falls `where` bytes into the member's data (the buffer is 64 KB;
// 0 leaves the data at the buffer's start).
std::size_t lead_for(std::size_t where) { return where == 0 ? 0 : 65536 - where; }

// Ours against the reference on the same data (the reference is the judge of damaged data).
// With `trail`, other bytes follow the data in the input: past the compressed size they
// must never be taken (they read as 0), short of it they are the member's.
void same_as_reference(std::vector<std::uint8_t> data, std::uint32_t compressed, std::uint32_t original,
                       std::size_t where, bool trail, const char* method = "-lh5-") {
  if (trail)
    for (unsigned i = 0; i < 24; ++i) data.push_back(static_cast<std::uint8_t>(0xA7 + 29 * i));
  const decode_outcome theirs = reference_outcome(data.data(), data.size(), compressed, original);
  const decode_outcome ours = codec_outcome<codec_error>(data.data(), data.size(), compressed, original,
                                                         lead_for(where), method);
  if (!(ours == theirs)) std::abort();
}

void run_raw(const std::uint8_t* data, std::size_t size) {
  // Byte 1 picks the method (and whether other bytes follow the data), bytes 2-4 the
  // original size, byte 5 where the input buffer ends, the rest is the data.
  if (size < 6) return;
  const char* method = (data[1] % 3 == 0) ? "-lh5-" : (data[1] % 3 == 1) ? "-lh4-" : "-lh0-";
  const std::uint32_t original = static_cast<std::uint32_t>(data[2] | data[3] << 8 | data[4] << 16) % largest_output;
  const std::vector<std::uint8_t> stream(data + 6, data + size);
  const std::size_t where = stream.empty() ? 0 : data[5] % (stream.size() + 1);
  if (method[3] == '0') {
    codec_outcome<codec_error>(stream.data(), stream.size(), static_cast<std::uint32_t>(stream.size()), original,
                               lead_for(where), method);
    return;
  }
  same_as_reference(stream, static_cast<std::uint32_t>(stream.size()), original, where, data[1] / 3 % 2 != 0, method);
}

// Damage to a valid stream, from three bytes: a bit flipped, or the data cut short (the
// compressed size still claims it all), or the original size claiming more than it holds;
// other bytes may follow the data.
void run_damaged(const std::vector<std::uint8_t>& stream, std::uint32_t original, const std::uint8_t* how) {
  if (stream.empty()) return;
  std::vector<std::uint8_t> damaged = stream;
  const std::size_t at = (static_cast<std::size_t>(how[1]) << 8 | how[2]) % stream.size();
  std::uint32_t claimed = original;
  switch (how[0] % 3) {
    case 0: damaged[at] ^= static_cast<std::uint8_t>(1u << (how[1] % 8)); break;
    case 1: damaged.resize(at); break;
    default: claimed = std::min<std::uint32_t>(original + 1 + how[2] * 97u, largest_output); break;
  }
  same_as_reference(damaged, static_cast<std::uint32_t>(stream.size()), claimed, at % (damaged.size() + 1),
                    how[0] / 3 % 2 != 0);
}

// Valid streams: bytes become tokens (a byte of 0xFF ends a block), from nine literals and
// eight match lengths, so that a block has at most the test writer's 17 codes. Byte 0
// places the input buffer's end, bytes 1-3 damage a copy.
void run_tokens(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  const std::uint8_t* const how = data;
  data += 4;
  size -= 4;
  static constexpr unsigned lengths[8] = {3, 4, 5, 8, 16, 64, 200, 256};
  std::vector<std::vector<test_token>> blocks(1);
  std::size_t produced = 0;
  for (std::size_t i = 0; i < size && produced < largest_output; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0xFF) {
      if (!blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    if (!(b & 0x80) || produced == 0 || i + 2 >= size) {
      blocks.back().push_back(literal('a' + (b & 0x7F) % 9));
      ++produced;
      continue;
    }
    const unsigned far = static_cast<unsigned>(data[i + 1] | data[i + 2] << 8) & 0x1FFF;
    const unsigned limit = static_cast<unsigned>(produced < 8192 ? produced : 8192);
    blocks.back().push_back(match(lengths[b & 7], far % limit));
    produced += lengths[b & 7];
    i += 2;
  }
  if (blocks.back().empty()) blocks.pop_back();
  if (blocks.empty()) return;
  TEST_BITS_WRITER bits;
  std::vector<std::uint8_t> expected;
  for (const auto& block : blocks) {
    put_block(bits, block);
    expand_tokens(block, expected);
  }
  const std::vector<std::uint8_t> stream = bits.finish();
  const auto original = static_cast<std::uint32_t>(expected.size());
  const decode_outcome ours = codec_outcome<codec_error>(stream.data(), stream.size(),
                                                         static_cast<std::uint32_t>(stream.size()), original,
                                                         lead_for(how[0] % (stream.size() + 1)));
  if (!ours.error.empty() || ours.bytes != expected) std::abort();  // a valid stream: any codec error is a fault
  run_damaged(stream, original, how + 1);
}

// Streams of the encoder itself (the longest codes, every kind of match, blocks of its own
// size): the data after four bytes, expanded so that matches come up, must come back; then
// a damaged copy is held to the reference. Byte 0 places the input buffer's end.
void run_encoded(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return;
  std::vector<std::uint8_t> input;
  for (std::size_t i = 4; i < size && input.size() < largest_output; ++i) {
    const std::uint8_t op = data[i];
    if (op < 0xC0 || input.empty()) {
      input.push_back(op);
      continue;
    }
    const std::size_t distance = 1 + (i + 1 < size ? data[++i] : 0) % std::min<std::size_t>(input.size(), 9000);
    for (std::size_t k = 3 + (op & 0x3F) * 4; k > 0 && input.size() < largest_output; --k)
      input.push_back(input[input.size() - distance]);
  }
  encode_result result;
  const std::vector<std::uint8_t> stream = encode_buffer(input, result);
  if (result.unpackable) return;
  const auto original = static_cast<std::uint32_t>(input.size());
  const decode_outcome ours = codec_outcome<codec_error>(stream.data(), stream.size(),
                                                         static_cast<std::uint32_t>(stream.size()), original,
                                                         lead_for(data[0] % (stream.size() + 1)));
  if (!ours.error.empty() || ours.bytes != input) std::abort();
  run_damaged(stream, original, data + 1);
}

void run_archive(const std::uint8_t* data, std::size_t size) {
  open_input_memory(data, size);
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
  if (size == 0) return 0;
  const unsigned mode = data[0] % 8;
  if (mode == 2 || mode == 6 || mode == 5) {
    try {
      if (mode == 5) run_encoded(data + 1, size - 1);
      else run_tokens(data + 1, size - 1);
    } catch (const codec_error&) {
      std::abort();  // the comparisons catch the codec's errors themselves
    }
    close_input();
    return 0;
  }
  try {
    if (data[0] & 1) {
      run_raw(data, size);
    } else {
      run_archive(data + 1, size - 1);  // "Bad table", "Header sum error", "Can't read" are outcomes
    }
  } catch (const codec_error&) {
  }
  close_input();
  return 0;
}
