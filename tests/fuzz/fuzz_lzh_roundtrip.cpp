// libFuzzer target: arbitrary bytes (and an LZ-friendly expansion of them) go through the
// member writer (one-pass and, on some inputs, the tighter packing) and back through the
// member reader and decoder, and the parallel search must match the one-pass encoder; any
// difference aborts.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/member_header.h"
#include "lzh/parallel/parallel_search.h"

namespace {
constexpr std::size_t max_expanded = 300 * 1024;
constexpr std::size_t max_tighter = 40 * 1024;  // the tighter packing is slow: shorter inputs

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "round trip: %s\n", what);
  std::abort();
}

[[noreturn]] void codec_error(const std::string& text) {
  std::fprintf(stderr, "codec error: %s\n", text.c_str());
  std::abort();
}

// Each byte with the top bit clear is a literal of the next byte; with the top bit set it
// copies (byte & 0x7F) * 3 + 3 bytes from the distance in the next two bytes, so long
// matches, runs and copies across the 8 KB window shifts come up often.
std::vector<std::uint8_t> expand(const std::uint8_t* data, std::size_t size) {
  std::vector<std::uint8_t> out;
  std::size_t i = 0;
  while (i < size && out.size() < max_expanded) {
    const std::uint8_t op = data[i++];
    if (!(op & 0x80) || out.empty()) {
      out.push_back(i < size ? data[i++] : op);
      continue;
    }
    std::size_t distance = 1;
    if (i + 1 < size) distance = (static_cast<std::size_t>(data[i]) << 8 | data[i + 1]) + 1;
    i += 2;
    distance = (distance - 1) % out.size() + 1;
    const std::size_t length = static_cast<std::size_t>(op & 0x7F) * 3 + 3;
    for (std::size_t k = 0; k < length && out.size() < max_expanded; ++k) out.push_back(out[out.size() - distance]);
  }
  return out;
}

void round_trip(std::span<const std::uint8_t> input, member_packing packing = member_packing::standard) {
  const std::vector<std::uint8_t> member = build_member(input, 12, "original.bin", packing);
  make_crc_table();
  open_input_memory(member.data(), member.size());
  if (!read_member_header()) fail("no member header");
  const std::uint32_t packed = compressed_size;
  if (packed + 39u != member.size()) fail("compressed size field");
  if (member[5] == '0' && packed != input.size()) fail("stored member not the input's size");
  // A -lh5- member may come out exactly as long as its input, never longer.
  if (member[5] == '5' && packed > input.size()) fail("-lh5- member longer than its input");
  std::vector<std::uint8_t> output;
  if (!extract_member_data(nullptr, &output)) fail("method not accepted");
  close_input();
  if (output.size() != input.size() || (!output.empty() && std::memcmp(output.data(), input.data(), input.size()) != 0))
    fail("data differs");
  if (running_crc != header_crc) fail("CRC field differs");
}

// The parallel search must give exactly the one-pass encoder's bytes; small chunks and a
// short warm-up make its chunks disagree often, so both of its ways are taken.
void same_in_parallel(std::span<const std::uint8_t> input) {
  encode_result one_pass;
  const std::vector<std::uint8_t> expected = encode_buffer(input, one_pass);
  encode_result parallel;
  std::vector<std::uint8_t> got;
  encode_parallel(input, [&](const std::uint8_t* p, std::size_t n) { got.insert(got.end(), p, p + n); }, parallel, 3,
                  65536, 16384);
  if (parallel.unpackable != one_pass.unpackable) fail("parallel search: unpackable differs");
  if (!one_pass.unpackable && (got != expected || parallel.crc != one_pass.crc)) fail("parallel search: bytes differ");
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lzh_error_hook = codec_error;
  round_trip(std::span(data, size));
  if (size != 0 && (data[0] & 1)) {
    const std::vector<std::uint8_t> expanded = expand(data + 1, size - 1);
    round_trip(expanded);
    if (data[0] & 2) same_in_parallel(expanded);
    if (data[0] & 4) round_trip(std::span(expanded).first(std::min(expanded.size(), max_tighter)), member_packing::tighter);
  } else if (size != 0 && (data[0] & 4)) {
    round_trip(std::span(data, size), member_packing::tighter);
  }
  return 0;
}
