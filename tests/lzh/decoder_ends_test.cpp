// The -lh5- decoder's fast loop and its careful ends held to the expansion of the tokens and
// to the bit-by-bit reference: short overlapping copies, matches ending exactly at the
// chunk, window and member ends, blocks that start with the window full, the input
// buffer's end anywhere, damaged streams.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/member_header.h"
#include "tests/lzh/decoder_streams.h"
#include "tests/lzh/reference_decoder.h"
#include "tests/lzh/test_inputs.h"

namespace {
struct codec_error {
  std::string text;
};

// The codec's errors become exceptions for the length of a test.
class LH5_DECODER_ENDS_TEST : public testing::Test {
 protected:
  void SetUp() override {
    hook_before = lzh_error_hook;
    lzh_error_hook = [](const std::string& text) { throw codec_error{text}; };
    make_crc_table();
  }
  void TearDown() override { lzh_error_hook = hook_before; }
  void (*hook_before)(const std::string&) = nullptr;
};

decode_outcome ours(const std::vector<std::uint8_t>& stream, std::uint32_t original, std::size_t lead = 0) {
  return codec_outcome<codec_error>(stream.data(), stream.size(), static_cast<std::uint32_t>(stream.size()), original,
                                    lead);
}

decode_outcome theirs(const std::vector<std::uint8_t>& stream, std::uint32_t original) {
  return reference_outcome(stream.data(), stream.size(), static_cast<std::uint32_t>(stream.size()), original);
}

// Where the input buffer (64 KB) ends `where` bytes into the member's data.
std::size_t lead_for(std::size_t where) { return 65536 - where; }

// Data the encoder packs with codes of every length up to 16 bits: code and tables of a
// firmware-like module, with runs and copies mixed in.
std::vector<std::uint8_t> mixed_module(std::size_t n, std::uint32_t seed) {
  std::vector<std::uint8_t> out = repetitive(n / 2, seed);
  const std::vector<std::uint8_t> noise = random_bytes(n / 4, seed + 1);
  for (std::size_t i = 0; i < noise.size(); ++i) out.push_back(static_cast<std::uint8_t>(noise[i] % (1 + i % 97)));
  while (out.size() < n) out.push_back(static_cast<std::uint8_t>("Press DEL to enter SETUP\0"[out.size() % 25]));
  return out;
}
}  // namespace

TEST_F(LH5_DECODER_ENDS_TEST, OverlappingCopiesOfEveryShortDistance) {
  // Distances 1 to 16 bytes back (wide copies start at 8 and 16), lengths around the copy
  // widths and the longest ones, after a few distinct literals; two blocks per distance
  // (the test writer's codes allow 17 symbols a block).
  const std::vector<std::vector<unsigned>> length_sets = {{3, 4, 5, 7, 8, 9, 15, 16}, {17, 23, 24, 31, 32, 33, 255, 256}};
  std::vector<std::vector<test_token>> blocks;
  for (unsigned distance = 0; distance < 16; ++distance) {
    for (const auto& lengths : length_sets) {
      std::vector<test_token> tokens;
      for (unsigned i = 0; i < 16; ++i) tokens.push_back(literal('A' + (i * 5 + distance) % 7));
      for (const unsigned length : lengths) {
        tokens.push_back(match(length, distance));
        tokens.push_back(literal('z'));
      }
      blocks.push_back(tokens);
    }
  }
  const auto stream = block_stream(blocks);
  const auto expected = expand(blocks);
  const auto original = static_cast<std::uint32_t>(expected.size());
  const decode_outcome got = ours(stream, original);
  EXPECT_EQ(got.error, "");
  EXPECT_EQ(got.bytes, expected);
  EXPECT_EQ(got, theirs(stream, original));
}

TEST_F(LH5_DECODER_ENDS_TEST, MatchesEndingExactlyAtTheEnds) {
  // A match ends exactly at each place the decoder treats apart: a chunk of 8,192 bytes,
  // the window's area of 65,536 bytes (the slide moves the dictionary and the bytes beyond),
  // and the member's end, where its original size also falls a byte before or after it.
  struct row {
    const char* what;
    std::uint32_t end;  // where a match of `length` ends
    std::uint32_t length;
  };
  const row rows[] = {
      {"chunk end", 8192, 200},        {"second chunk end", 16384, 3},  {"area end", 65536, 256},
      {"area end, short", 65536, 3},   {"second area end", 131072, 77}, {"area end + 1", 65537, 16},
      {"area end - 1", 65535, 17},     {"chunk end - 1", 8191, 8},
  };
  for (const auto& r : rows) {
    std::vector<test_token> tokens;
    std::uint32_t at = 0;
    for (; at < 40; ++at) tokens.push_back(literal("KORVAX6!"[at % 8]));
    // Long matches (distance 7 keeps the pattern) up to where the last one must start.
    while (at + 256 + r.length <= r.end) {
      tokens.push_back(match(256, 7));
      at += 256;
    }
    while (at + r.length < r.end) {
      tokens.push_back(literal("KORVAX6!"[at % 8]));
      ++at;
    }
    tokens.push_back(match(r.length, 4999 % at));
    tokens.push_back(literal('#'));
    tokens.push_back(match(3, 0));
    const std::vector<std::vector<test_token>> blocks = {tokens};
    const auto stream = block_stream(blocks);
    const auto expected = expand(blocks);
    ASSERT_EQ(expected.size(), r.end + 4u) << r.what;
    for (const std::uint32_t original : {r.end - 1, r.end, r.end + 1, r.end + 4, r.end + 300}) {
      const decode_outcome got = ours(stream, original);
      const decode_outcome reference = theirs(stream, original);
      EXPECT_EQ(got, reference) << r.what << ", original size " << original;
      const std::size_t valid = std::min<std::size_t>(original, expected.size());
      ASSERT_GE(got.bytes.size(), valid) << r.what;
      EXPECT_TRUE(std::equal(expected.begin(), expected.begin() + static_cast<std::ptrdiff_t>(valid), got.bytes.begin()))
          << r.what << ", original size " << original;
    }
  }
}

TEST_F(LH5_DECODER_ENDS_TEST, BlocksThatStartWithTheWindowFull) {
  // A refill may leave all 64 bits of the window valid as a block header ends (the header
  // ends on a byte, and its last read refilled from a multiple of 8 bits): the fast loop
  // then starts without its top-up. The header of this block (literals c d f g h, lengths
  // 3 4 5 16 64 200 256, distance codes 0 and 2 to 13) ends so; the block is decoded first
  // and as the second block, after a first one of 1 to 16 codes, the input buffer's end
  // before, in and after it.
  std::vector<test_token> full;
  for (const char c : std::string("cdfgh")) full.push_back(literal(static_cast<unsigned char>(c)));
  for (int k = 0; k < 40; ++k) full.push_back(match(256, 0));
  const unsigned lengths[] = {3, 4, 5, 16, 64, 200, 256};
  for (unsigned i = 0; i < 89; ++i) {
    const unsigned code = i % 13 == 0 ? 0 : 1 + i % 13;  // distance codes 0, 2 to 13
    const unsigned distance = code == 0 ? 0 : (1u << (code - 1)) + i % 3;
    full.push_back(i % 4 == 1 ? literal(static_cast<unsigned char>("cdfgh"[i % 5])) : match(lengths[i % 7], distance));
  }
  std::size_t decoded = 0;
  for (unsigned first = 0; first <= 16; ++first) {
    std::vector<std::vector<test_token>> blocks;
    if (first > 0) blocks.emplace_back(first, literal('c'));
    blocks.push_back(full);
    const auto stream = block_stream(blocks);
    const auto expected = expand(blocks);
    const auto original = static_cast<std::uint32_t>(expected.size());
    for (const std::size_t where : {std::size_t{0}, std::size_t{5}, std::size_t{255}, stream.size() - 9}) {
      const decode_outcome got = ours(stream, original, where == 0 ? 0 : lead_for(where));
      ASSERT_EQ(got.error, "") << first << " codes first, buffer end " << where;
      ASSERT_TRUE(got.bytes == expected) << first << " codes first, buffer end " << where;
      ++decoded;
    }
  }
  EXPECT_EQ(decoded, 17u * 4);
}

TEST_F(LH5_DECODER_ENDS_TEST, InputBufferEndAnywhereInTheData) {
  // The encoder's stream of 1 MB (codes up to 16 bits, several input buffers' worth):
  // the input buffer's first end falls at each of the first 24 bytes and at places inside,
  // so that the fast loop tops the buffer up at every alignment.
  const auto input = mixed_module(1024 * 1024, 7);
  encode_result result;
  const auto stream = encode_buffer(input, result);
  ASSERT_FALSE(result.unpackable);
  ASSERT_GT(stream.size(), 2 * 65536u);
  const auto original = static_cast<std::uint32_t>(input.size());
  std::vector<std::size_t> places;
  for (std::size_t where = 1; where <= 24; ++where) places.push_back(where);
  for (std::size_t where = 97; where < 65536; where += 9007) places.push_back(where);
  for (const std::size_t where : places) {
    const decode_outcome got = ours(stream, original, lead_for(where));
    EXPECT_EQ(got.error, "") << where;
    EXPECT_TRUE(got.bytes == input) << "input buffer end " << where << " bytes into the data";
  }
  EXPECT_EQ(ours(stream, original), theirs(stream, original));
}

TEST_F(LH5_DECODER_ENDS_TEST, DamagedStreamsDecodeAsTheReference) {
  // The encoder's stream of a 40 KB module, damaged: single bits flipped throughout (block
  // headers and codes), the data cut short while the compressed size still claims it all,
  // the compressed size claiming less than the data, and an original size beyond the data.
  const auto input = mixed_module(40 * 1024, 11);
  encode_result result;
  const auto stream = encode_buffer(input, result);
  ASSERT_FALSE(result.unpackable);
  const auto original = static_cast<std::uint32_t>(input.size());
  const auto packed = static_cast<std::uint32_t>(stream.size());
  std::size_t errors = 0, compared = 0;
  auto check = [&](const std::vector<std::uint8_t>& data, std::uint32_t compressed, std::uint32_t claimed,
                   const std::string& what) {
    const decode_outcome reference = reference_outcome(data.data(), data.size(), compressed, claimed);
    for (const std::size_t lead : {std::size_t{0}, lead_for(std::min<std::size_t>(data.size(), 13))}) {
      const decode_outcome got = codec_outcome<codec_error>(data.data(), data.size(), compressed, claimed, lead);
      ASSERT_EQ(got, reference) << what << " (lead " << lead << ")";
    }
    errors += !reference.error.empty();
    ++compared;
  };
  for (std::size_t at = 0; at < stream.size(); at += 1 + at / 16) {
    auto flipped = stream;
    flipped[at] ^= static_cast<std::uint8_t>(1u << (at % 8));
    check(flipped, packed, original, "bit flipped at " + std::to_string(at));
  }
  for (std::size_t cut = 0; cut < stream.size(); cut += 1 + cut / 8) {
    const std::vector<std::uint8_t> head(stream.begin(), stream.begin() + static_cast<std::ptrdiff_t>(cut));
    check(head, packed, original, "data cut at " + std::to_string(cut));
    check(stream, static_cast<std::uint32_t>(cut), original, "compressed size " + std::to_string(cut));
  }
  check(stream, packed, original + 20000, "original size beyond the data");
  // Some damage is refused ("Bad table") and some decodes on to other bytes: both kinds met.
  EXPECT_GT(errors, 0u);
  EXPECT_LT(errors, compared);
}
