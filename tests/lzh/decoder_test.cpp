// The -lh5- decoder on hand-built bit streams: single-symbol blocks, matches at distance 0,
// matches straddling calls and reaching into the previous call, and refused code lengths.
#include <gtest/gtest.h>

#include <cstdio>
#include <span>

#include "lzh/huffman_table.h"
#include "lzh/lh5_decoder.h"
#include "lzh/member_header.h"
#include "lzh/test_interface.h"
#include "tests/lzh/decoder_streams.h"

namespace {
// Decodes `total` bytes of `stream` in calls of 8,192 bytes (the last one shorter).
std::vector<std::uint8_t> decode_stream(const std::vector<std::uint8_t>& stream, std::size_t total) {
  open_input_memory(stream.data(), stream.size());
  compressed_size = static_cast<std::uint32_t>(stream.size());
  decode_start();
  std::vector<std::uint8_t> out;
  while (out.size() < total) {
    const std::size_t k = std::min<std::size_t>(total - out.size(), data_buffer_size);
    const auto bytes = decode_next(static_cast<std::uint32_t>(k));
    out.insert(out.end(), bytes.begin(), bytes.end());
  }
  close_input();
  return out;
}

// Death tests read the error stream; codec_fatal prints on standard output.
void stdout_to_stderr() {
  std::fflush(stdout);
  if (!std::freopen("/dev/stderr", "w", stdout)) std::abort();
}

void decode_dies(const std::vector<std::uint8_t>& stream) {
  stdout_to_stderr();
  decode_stream(stream, 100);
}
}  // namespace

TEST(LH5_DECODER_TEST, SingleSymbolBlockTakesNoBitsPerCode) {
  // Two blocks whose literal-and-length count field is 0: the second block header must
  // follow the first at once, so the first block's three codes took no bits.
  TEST_BITS_WRITER bits;
  for (const auto& [count, symbol] : {std::pair{3u, 'A'}, std::pair{2u, 'B'}}) {
    bits.put(count, 16);
    bits.put(0, 5);
    bits.put(0, 5);
    bits.put(0, 9);
    bits.put(static_cast<unsigned>(symbol), 9);
    bits.put(0, 4);
    bits.put(0, 4);
  }
  const auto stream = bits.finish();
  const auto out = decode_stream(stream, 5);
  EXPECT_EQ(std::string(out.begin(), out.end()), "AAABB");
}

TEST(LH5_DECODER_TEST, DistanceCodeZeroRepeatsThePreviousByte) {
  const std::vector<std::vector<test_token>> blocks = {{literal(0x41), match(10, 0)}};
  const auto out = decode_stream(block_stream(blocks), 11);
  EXPECT_EQ(std::string(out.begin(), out.end()), std::string(11, 'A'));
}

TEST(LH5_DECODER_TEST, MatchesDecodeAsTheReferenceExpansion) {
  // Literals, a long overlapping run, and distances of every bit length 1 to 13.
  std::vector<test_token> tokens;
  for (unsigned i = 0; i < 4096; ++i) tokens.push_back(literal("KORVAX6!"[i % 8]));
  tokens.push_back(match(256, 1));
  for (unsigned k = 1; k <= 13; ++k) tokens.push_back(match(5, (1u << (k - 1)) + (k % 2)));
  tokens.push_back(match(3, 0));
  const std::vector<std::vector<test_token>> blocks = {tokens};
  const auto expected = expand(blocks);
  EXPECT_EQ(decode_stream(block_stream(blocks), expected.size()), expected);
}

TEST(LH5_DECODER_TEST, MatchStraddlingTwoCallsContinuesInTheNext) {
  std::vector<test_token> tokens;
  for (unsigned i = 0; i < 8190; ++i) tokens.push_back(literal("abcdefgh"[(i * 5) % 8]));
  tokens.push_back(match(10, 99));  // 2 bytes in the first call, 8 in the second
  tokens.push_back(literal('Z'));
  const std::vector<std::vector<test_token>> blocks = {tokens};
  const auto expected = expand(blocks);
  ASSERT_EQ(expected.size(), 8201u);
  const auto out = decode_stream(block_stream(blocks), expected.size());
  EXPECT_EQ(out, expected);
}

TEST(LH5_DECODER_TEST, DistanceReachesBackPastPositionZeroOfTheCall) {
  std::vector<test_token> tokens;
  for (unsigned i = 0; i < 8192; ++i) tokens.push_back(literal("pqrstuvw"[(i * 3) % 8]));
  for (unsigned i = 0; i < 5; ++i) tokens.push_back(literal('x'));
  tokens.push_back(match(40, 4000));  // from position 5 of the second call back into the first
  tokens.push_back(match(3, 8191));   // the farthest distance
  const std::vector<std::vector<test_token>> blocks = {tokens};
  const auto expected = expand(blocks);
  EXPECT_EQ(decode_stream(block_stream(blocks), expected.size()), expected);
}

TEST(LH5_DECODER_TEST, SeveralBlocksAndOneHundredTwentyEightKilobytes) {
  std::vector<std::vector<test_token>> blocks;
  for (unsigned b = 0; b < 4; ++b) {
    std::vector<test_token> tokens;
    for (unsigned i = 0; i < 300; ++i) tokens.push_back(literal('0' + ((i + b) % 10)));
    while (tokens.size() < 430) tokens.push_back(match(256, 9));
    blocks.push_back(tokens);
  }
  auto expected = expand(blocks);
  ASSERT_GE(expected.size(), 0x20000u);
  expected.resize(0x20000);
  EXPECT_EQ(decode_stream(block_stream(blocks), expected.size()), expected);
}

TEST(LH5_DECODER_TEST, BlocksEndingInTheLongestCodesFollowEachOther) {
  // Each block uses 17 literal-and-length codes (the match of 200, its last, gets 16 bits)
  // and all 14 distance codes, and ends with that match at distance code 13 with 12 extra
  // bits: 41 bits in one go, so the next block header starts with few bits in the window.
  std::vector<std::vector<test_token>> blocks = {{literal('a')}};
  for (int i = 0; i < 40; ++i) blocks[0].push_back(match(256, 0));
  for (unsigned b = 0; b < 40; ++b) {
    std::vector<test_token> tokens;
    const unsigned literals = 3 + b % 7;
    for (unsigned i = 0; i < literals; ++i) tokens.push_back(literal('a' + i));
    tokens.push_back(match(3, 0));
    for (unsigned k = 1; k <= 13; ++k) tokens.push_back(match(3, 1u << (k - 1)));
    for (unsigned l = 4; l < 4 + (17 - literals - 2); ++l) tokens.push_back(match(l, 5));
    tokens.push_back(match(200, 8191 - b));
    blocks.push_back(tokens);
  }
  const auto expected = expand(blocks);
  EXPECT_EQ(decode_stream(block_stream(blocks), expected.size()), expected);
}

namespace {
std::uint32_t next_random(std::uint32_t& seed) {
  seed = seed * 1103515245u + 12345u;
  return seed >> 8;
}

// Lengths of a complete code of `leaves` codes (at most 16 bits each) given to symbols picked
// at random among `symbols`, the others 0: a leaf split in two at random until there are so many.
std::vector<unsigned> random_complete_code(unsigned symbols, unsigned leaves, std::uint32_t& seed) {
  std::vector<unsigned> depths = {0};
  while (depths.size() < leaves) {
    const std::size_t at = next_random(seed) % depths.size();
    if (depths[at] == 16) continue;
    depths[at] += 1;
    depths.push_back(depths[at]);
  }
  std::vector<unsigned> lengths(symbols, 0);
  for (const unsigned depth : depths) {
    unsigned symbol = next_random(seed) % symbols;
    while (lengths[symbol] != 0) symbol = (symbol + 1) % symbols;
    lengths[symbol] = depth;
  }
  return lengths;
}
}  // namespace

TEST(LH5_DECODER_TEST, MatchesOfEveryCodeLengthAndDistanceDecodeAsTheExpansion) {
  // Blocks of random complete codes: length codes of 1 to 16 bits with distance codes of 0
  // to 13 bits and every extra-bit count, so that a length and its distance code fill the
  // main table's 11-bit index exactly, or miss it by a bit, or lie beyond it.
  std::vector<std::vector<test_token>> prefix = {{}};
  for (unsigned i = 0; i < 8200; ++i) prefix[0].push_back(literal("lh5-dict"[i % 8]));
  TEST_BITS_WRITER bits;
  put_block(bits, prefix[0]);
  std::vector<std::uint8_t> expected = expand(prefix);
  std::uint32_t seed = 2024;
  std::array<unsigned, 4> seen{};  // matches whose codes take 11 bits, 12, more, or 0 distance bits
  for (unsigned block = 0; block < 120; ++block) {
    std::vector<unsigned> c_lengths = random_complete_code(510, 2 + next_random(seed) % 60, seed);
    unsigned c_free = 0;
    std::vector<unsigned> used_literals, used_lengths;
    for (unsigned s = 0; s < 510; ++s) {
      if (c_lengths[s] == 0) continue;
      (s < 256 ? used_literals : used_lengths).push_back(s);
    }
    if (used_literals.empty() || used_lengths.empty()) {
      // One literal and one length at least, for the tokens: the code's first symbol's
      // length goes to the kind it lacks.
      const unsigned from = used_literals.empty() ? used_lengths[0] : used_literals[0];
      c_free = used_literals.empty() ? 'q' : 300;
      c_lengths[c_free] = c_lengths[from];
      c_lengths[from] = 0;
      used_literals.clear();
      used_lengths.clear();
      for (unsigned s = 0; s < 510; ++s)
        if (c_lengths[s] != 0) (s < 256 ? used_literals : used_lengths).push_back(s);
    }
    const unsigned p_leaves = 1 + next_random(seed) % 14;
    std::vector<unsigned> p_lengths = random_complete_code(14, p_leaves, seed);
    std::vector<unsigned> used_distances;
    for (unsigned d = 0; d < 14; ++d)
      if (p_lengths[d] != 0 || p_leaves == 1) used_distances.push_back(d);
    if (p_leaves == 1) {
      used_distances = {static_cast<unsigned>(next_random(seed) % 14)};
      p_lengths.clear();
    }
    std::vector<test_token> tokens;
    for (unsigned i = 0; i < 200; ++i) {
      if (next_random(seed) % 2 == 0) {
        tokens.push_back(literal(used_literals[next_random(seed) % used_literals.size()]));
        continue;
      }
      const unsigned length_symbol = used_lengths[next_random(seed) % used_lengths.size()];
      const unsigned d = used_distances[next_random(seed) % used_distances.size()];
      const unsigned distance = d <= 1 ? d : (1u << (d - 1)) + next_random(seed) % (1u << (d - 1));
      tokens.push_back(match(length_symbol - 253, distance));
      const unsigned together = c_lengths[length_symbol] + (p_lengths.empty() ? 0 : p_lengths[d]);
      if (together == 11) ++seen[0];
      if (together == 12) ++seen[1];
      if (together > 12) ++seen[2];
      if (p_lengths.empty()) ++seen[3];
    }
    put_block_with_lengths(bits, tokens, c_lengths, p_lengths);
    expand_tokens(tokens, expected);
  }
  for (const unsigned count : seen) EXPECT_GT(count, 0u);
  EXPECT_EQ(decode_stream(bits.finish(), expected.size()), expected);
}

TEST(LH5_DECODER_TEST, TruncatedDataDecodesOnWithZeroBytes) {
  // Once the compressed size is used up the reader supplies zero bits: in a single-symbol
  // table-free block every code is the one symbol, and after the block ends a new header
  // of zero bits (count 0 = 65,536 codes, all of symbol 0) follows.
  TEST_BITS_WRITER bits;
  bits.put(2, 16);
  bits.put(0, 5);
  bits.put(0, 5);
  bits.put(0, 9);
  bits.put('Q', 9);
  bits.put(0, 4);
  bits.put(0, 4);
  const auto stream = bits.finish();
  const auto out = decode_stream(stream, 6);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{'Q', 'Q', 0, 0, 0, 0}));
  EXPECT_EQ(compressed_size, 0u);
}

// Code lengths that the table builder refuses, and the ones it takes.
TEST(HUFFMAN_TABLE_TEST, AcceptsOnlyCompleteCodesUpToSixteenBits) {
  struct row {
    const char* what;
    std::vector<std::uint8_t> lengths;
    bool ok;
  };
  std::vector<std::uint8_t> sixteen(19, 0);
  // 1, 2, ..., 15, 16, 16: complete with the longest codes.
  std::vector<std::uint8_t> deep(17, 0);
  for (unsigned i = 0; i < 17; ++i) deep[i] = static_cast<std::uint8_t>(i < 16 ? i + 1 : 16);
  const row rows[] = {
      {"two of length 1", {1, 1, 0}, true},
      {"all zero", {0, 0, 0, 0}, true},
      {"1 2 3 3", {1, 2, 3, 3}, true},
      {"deep unary", deep, true},
      {"incomplete: one of length 1", {1, 0, 0}, false},
      {"incomplete: 1 2", {1, 2}, false},
      {"over-full: three of length 1", {1, 1, 1}, false},
      {"over-full that wraps 16 bits: four of length 1", {1, 1, 1, 1}, false},
      {"length 17", {1, 2, 17, 17}, false},
  };
  std::array<std::uint16_t, 256> table{};
  for (const auto& r : rows) EXPECT_EQ(make_decoding_table(r.lengths, 8, table), r.ok) << r.what;
}

TEST(HUFFMAN_TABLE_TEST, LongCodesResolveThroughTheTree) {
  std::vector<std::uint8_t> lengths(17, 0);
  for (unsigned i = 0; i < 17; ++i) lengths[i] = static_cast<std::uint8_t>(i < 16 ? i + 1 : 16);
  std::array<std::uint16_t, 256> table{};
  ASSERT_TRUE(make_decoding_table(lengths, 8, table));
  EXPECT_EQ(table[0x00], 0);     // code 0
  EXPECT_EQ(table[0x80], 1);     // code 10
  EXPECT_EQ(table[0xFE], 7);     // code 1111 1110
  ASSERT_GE(table[0xFF], 17);    // 1111 1111: a node
  // Walk 1111 1111 1111 1110 (symbol 15) and 1111 1111 1111 1111 (symbol 16).
  unsigned node = table[0xFF];
  for (int i = 0; i < 7; ++i) node = tree_right_child(node);
  EXPECT_EQ(tree_left_child(node), 15);
  EXPECT_EQ(tree_right_child(node), 16);
}

// The entry tables the decoder's loops read: the symbol's entry with the bits the code takes
// in the low six bits, and for the codes longer than the index a subtable of the next
// 16 - table_bits bits; the same codes as above.
TEST(HUFFMAN_TABLE_TEST, EntryTablesHoldTheMeaningAndTheBitsTaken) {
  std::vector<std::uint8_t> lengths(17, 0);
  for (unsigned i = 0; i < 17; ++i) lengths[i] = static_cast<std::uint8_t>(i < 16 ? i + 1 : 16);
  std::vector<std::uint32_t> entries(17);
  for (std::uint32_t i = 0; i < 17; ++i) entries[i] = (i + 100) << entry_value_shift;
  std::vector<std::uint32_t> table(entry_table_size(8, 17), 0xDEADBEEF);
  ASSERT_TRUE(make_entry_table(lengths, 8, entries, table));
  EXPECT_EQ(table[0x00], 100u << 16 | 1);
  EXPECT_EQ(table[0x7F], 100u << 16 | 1);
  EXPECT_EQ(table[0x80], 101u << 16 | 2);
  EXPECT_EQ(table[0xFE], 107u << 16 | 8);
  ASSERT_TRUE(table[0xFF] & entry_subtable);
  EXPECT_EQ(table[0xFF] & entry_bits_mask, 8u);  // the index's bits, then the subtable's
  const std::size_t sub = table[0xFF] >> entry_value_shift;
  ASSERT_GE(sub, 256u);
  ASSERT_LE(sub + 256, table.size());
  EXPECT_EQ(table[sub + 0x00], 108u << 16 | 1);  // 1111 1111 0
  EXPECT_EQ(table[sub + 0x7F], 108u << 16 | 1);
  EXPECT_EQ(table[sub + 0xFE], 115u << 16 | 8);  // 1111 1111 1111 1110
  EXPECT_EQ(table[sub + 0xFF], 116u << 16 | 8);  // 1111 1111 1111 1111

  // Every prefix of the index may lead to a subtable, and their indexes fit the entry's
  // 16-bit value: 2 codes of length 8 and 508 of length 9 fill exactly 2/256 + 508/512 = 1.
  std::vector<std::uint8_t> wide(510, 9);
  wide[0] = wide[1] = 8;
  std::vector<std::uint32_t> wide_entries(510);
  for (std::uint32_t i = 0; i < 510; ++i) wide_entries[i] = i << entry_value_shift;
  std::vector<std::uint32_t> wide_table(entry_table_size(8, 510));
  ASSERT_TRUE(make_entry_table(wide, 8, wide_entries, wide_table));
  EXPECT_EQ(wide_table[0], 0u << 16 | 8);
  EXPECT_EQ(wide_table[1], 1u << 16 | 8);
  for (unsigned prefix = 2; prefix < 256; ++prefix) {
    ASSERT_TRUE(wide_table[prefix] & entry_subtable) << prefix;
    const std::size_t at = wide_table[prefix] >> entry_value_shift;
    ASSERT_LE(at + 256, wide_table.size());
    // Symbol 2 + 2 (prefix - 2) has the code prefix:0, the next one prefix:1.
    EXPECT_EQ(wide_table[at + 0x00], (2 + 2 * (prefix - 2)) << 16 | 1) << prefix;
    EXPECT_EQ(wide_table[at + 0xFF], (3 + 2 * (prefix - 2)) << 16 | 1) << prefix;
  }
  // All lengths 0: symbol 0 everywhere, no bits taken; the refusals of the plain builder.
  std::vector<std::uint32_t> small_table(entry_table_size(8, 4));
  const std::vector<std::uint32_t> four = {7u << 16, 8u << 16, 9u << 16, 10u << 16};
  ASSERT_TRUE(make_entry_table(std::vector<std::uint8_t>{0, 0, 0, 0}, 8, four, small_table));
  EXPECT_EQ(small_table[0x00], 7u << 16);
  EXPECT_EQ(small_table[0xFF], 7u << 16);
  EXPECT_FALSE(make_entry_table(std::vector<std::uint8_t>{1, 0, 0, 0}, 8, four, small_table));
  EXPECT_FALSE(make_entry_table(std::vector<std::uint8_t>{1, 1, 1, 0}, 8, four, small_table));
  EXPECT_FALSE(make_entry_table(std::vector<std::uint8_t>{1, 1, 1, 1}, 8, four, small_table));
  EXPECT_FALSE(make_entry_table(std::vector<std::uint8_t>{1, 2, 17, 17}, 8, four, small_table));
}

// Blocks with bad code lengths end with "Bad table" and exit code 1.
TEST(LH5_DECODER_DEATH_TEST, BadCodeLengthsEndWithBadTable) {
  struct row {
    const char* what;
    std::vector<unsigned> t_lengths;  // code-length alphabet lengths, sent as listed
  };
  const row rows[] = {
      {"incomplete", {0, 0, 1}},
      {"over-full", {1, 1, 1}},
      {"over-full that wraps", {1, 1, 1, 1}},
      {"length 17", {1, 2, 17, 17}},
      {"length 20", {1, 2, 20, 20}},
  };
  for (const auto& r : rows) {
    TEST_BITS_WRITER bits;
    bits.put(1, 16);
    bits.put(static_cast<std::uint32_t>(r.t_lengths.size()), 5);
    for (std::size_t i = 0; i < r.t_lengths.size(); ++i) {
      put_small_length(bits, r.t_lengths[i]);
      if (i == 2) bits.put(0, 2);
    }
    const auto stream = bits.finish();
    EXPECT_EXIT(decode_dies(stream), testing::ExitedWithCode(1), "Bad table") << r.what;
  }
}

TEST(LH5_DECODER_DEATH_TEST, BadLiteralAndDistanceListsEndWithBadTable) {
  // Code-length alphabet: symbols 0 and 3 (zero length, length 1), codes 0 and 1.
  auto header = [](TEST_BITS_WRITER& bits) {
    bits.put(1, 16);
    bits.put(4, 5);
    put_small_length(bits, 1);
    put_small_length(bits, 0);
    put_small_length(bits, 0);
    bits.put(0, 2);
    put_small_length(bits, 1);
  };
  {  // literal-and-length list: three symbols of length 1
    TEST_BITS_WRITER bits;
    header(bits);
    bits.put(3, 9);
    for (int i = 0; i < 3; ++i) bits.put(1, 1);
    const auto stream = bits.finish();
    EXPECT_EXIT(decode_dies(stream), testing::ExitedWithCode(1), "Bad table") << "over-full literals";
  }
  {  // distance list incomplete: one length of 1
    TEST_BITS_WRITER bits;
    header(bits);
    bits.put(2, 9);
    bits.put(1, 1);
    bits.put(1, 1);
    bits.put(1, 4);
    put_small_length(bits, 1);
    const auto stream = bits.finish();
    EXPECT_EXIT(decode_dies(stream), testing::ExitedWithCode(1), "Bad table") << "incomplete distances";
  }
  {  // single-symbol form naming a symbol outside the alphabet (literal-and-length 510)
    TEST_BITS_WRITER bits;
    bits.put(1, 16);
    bits.put(0, 5);
    bits.put(0, 5);
    bits.put(0, 9);
    bits.put(510, 9);
    const auto stream = bits.finish();
    EXPECT_EXIT(decode_dies(stream), testing::ExitedWithCode(1), "Bad table") << "single symbol 510";
  }
  {  // single distance symbol 14
    TEST_BITS_WRITER bits;
    bits.put(1, 16);
    bits.put(0, 5);
    bits.put(0, 5);
    bits.put(0, 9);
    bits.put('A', 9);
    bits.put(0, 4);
    bits.put(14, 4);
    const auto stream = bits.finish();
    EXPECT_EXIT(decode_dies(stream), testing::ExitedWithCode(1), "Bad table") << "single distance 14";
  }
}

TEST(LH5_DECODER_TEST, ErrorHookReplacesTheExit) {
  // The hook sees the text and may leave by an exception, so the process goes on.
  struct codec_error {
    std::string text;
  };
  auto* const before = lzh_error_hook;
  lzh_error_hook = [](const std::string& text) { throw codec_error{text}; };
  TEST_BITS_WRITER bits;
  bits.put(1, 16);
  bits.put(3, 5);
  for (int i = 0; i < 3; ++i) put_small_length(bits, 1);
  bits.put(0, 2);
  const auto stream = bits.finish();
  std::string seen;
  try {
    decode_stream(stream, 10);
  } catch (const codec_error& e) {
    seen = e.text;
  }
  lzh_error_hook = before;
  close_input();
  EXPECT_EQ(seen, "Bad table");
}
