// Bit-level tests of the -lh5- encoder: bit writer, Huffman construction and depth repair,
// code-length lists, single-symbol blocks, lazy matching, the member header and archive.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/bit_writer.h"
#include "lzh/huffman_builder.h"
#include "lzh/lh5_encoder.h"
#include "lzh/lzh.h"
#include "lzh/test_interface.h"
#include "tests/hostile_files_support.h"

namespace fs = std::filesystem;

namespace {
// A writer whose bytes land in `out` and which never runs into the unpackable limit.
void start_unlimited(bit_writer& writer, std::vector<std::uint8_t>& out) {
  start_bits(writer, [&out](const std::uint8_t* data, std::size_t n) { out.insert(out.end(), data, data + n); });
  writer.original_size = 1u << 30;
}

// Flushes the partial byte (as the encoder does at the end) and answers every byte.
std::vector<std::uint8_t> finish(bit_writer& writer, std::vector<std::uint8_t>& out) {
  put_bits(writer, 7, 0);
  flush_bits(writer);
  return out;
}

// "0101 1..." (spaces ignored) as bytes, the last one padded with zero bits.
std::vector<std::uint8_t> bits_of(const std::string& text) {
  std::vector<std::uint8_t> bytes;
  int filled = 0;
  for (const char c : text) {
    if (c == ' ') continue;
    if (filled % 8 == 0) bytes.push_back(0);
    if (c == '1') bytes.back() = static_cast<std::uint8_t>(bytes.back() | (0x80 >> (filled % 8)));
    ++filled;
  }
  return bytes;
}

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_file(const fs::path& path, const std::vector<std::uint8_t>& data) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
}

// A fresh scratch directory per test.
fs::path scratch(const std::string& name) {
  // A random suffix keeps concurrent runs of the suite (other build trees) apart.
  const fs::path dir = fs::temp_directory_path() / ("korvax_encoder_" + name + "_" + std::to_string(std::random_device{}()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

std::uint32_t kraft_sum(const std::vector<std::uint8_t>& lengths) {
  std::uint32_t sum = 0;
  for (const auto l : lengths)
    if (l != 0) sum += 1u << (16 - l);
  return sum;
}
}  // namespace

TEST(BIT_WRITER_TEST, PacksMostSignificantBitFirst) {
  struct row {
    std::vector<std::pair<int, unsigned>> writes;
    std::string expected;
  };
  const std::vector<row> rows = {
      {{{3, 5}, {5, 1}}, "101 00001"},
      {{{16, 0xABCD}}, "1010101111001101"},
      {{{1, 1}, {16, 0x8001}, {3, 2}}, "1 1000000000000001 010"},
      {{{9, 0x1FF}, {0, 0}, {4, 0xF3}}, "111111111 0011"},  // only the low bits count
      {{{8, 0xA5}}, "10100101"},  // a full byte: the final flush adds nothing
  };
  for (const auto& r : rows) {
    bit_writer writer;
    std::vector<std::uint8_t> out;
    start_unlimited(writer, out);
    for (const auto& [n, v] : r.writes) put_bits(writer, n, v);
    EXPECT_EQ(finish(writer, out), bits_of(r.expected)) << r.expected;
  }
}

TEST(BIT_WRITER_TEST, StopsWritingWhenOutputReachesTheInputSize) {
  bit_writer writer;
  std::vector<std::uint8_t> out;
  start_bits(writer, [&out](const std::uint8_t* data, std::size_t n) { out.insert(out.end(), data, data + n); });
  writer.original_size = 2;
  put_bits(writer, 16, 0x1234);
  EXPECT_FALSE(writer.unpackable);
  put_bits(writer, 8, 0x56);
  flush_bits(writer);
  EXPECT_TRUE(writer.unpackable);
  EXPECT_EQ(writer.compressed_size, 2u);
  EXPECT_EQ(out, (std::vector<std::uint8_t>{0x12, 0x34}));
}

TEST(BIT_WRITER_TEST, WholeBytesGoAsByteByByteWrites) {
  // Every bit offset, runs that fill the held bytes more than once, and limits that stop
  // the run before, inside and just after its bytes.
  std::mt19937 g(5);
  std::vector<std::uint8_t> run(9000);
  for (auto& b : run) b = static_cast<std::uint8_t>(g());
  struct row {
    int lead_bits;
    std::size_t count;
    std::uint32_t limit;
  };
  std::vector<row> rows;
  for (int lead = 0; lead < 8; ++lead)
    for (const std::size_t count : {std::size_t{0}, std::size_t{1}, std::size_t{7}, std::size_t{13}, run.size()})
      for (const std::uint32_t limit : {1u << 30, 5u, static_cast<std::uint32_t>(count + 3), static_cast<std::uint32_t>(count + 4)})
        rows.push_back({lead, count, limit});
  for (const auto& r : rows) {
    SCOPED_TRACE(std::to_string(r.lead_bits) + " bits, " + std::to_string(r.count) + " bytes, limit " +
                 std::to_string(r.limit));
    std::vector<std::uint8_t> out_bytes;
    std::vector<std::uint8_t> out_bits;
    bit_writer bytes_writer;
    bit_writer bits_writer;
    start_bits(bytes_writer, [&](const std::uint8_t* data, std::size_t n) { out_bytes.insert(out_bytes.end(), data, data + n); });
    start_bits(bits_writer, [&](const std::uint8_t* data, std::size_t n) { out_bits.insert(out_bits.end(), data, data + n); });
    for (bit_writer* writer : {&bytes_writer, &bits_writer}) {
      writer->original_size = r.limit;
      put_bits(*writer, 16, 0xC3A5);
      put_bits(*writer, r.lead_bits, 0x5A);
    }
    put_bytes(bytes_writer, run.data(), r.count);
    for (std::size_t i = 0; i < r.count; ++i) put_bits(bits_writer, 8, run[i]);
    for (bit_writer* writer : {&bytes_writer, &bits_writer}) {
      put_bits(*writer, 11, 0x4D3);
      put_bits(*writer, 7, 0);
      flush_bits(*writer);
    }
    EXPECT_EQ(bytes_writer.unpackable, bits_writer.unpackable);
    EXPECT_EQ(bytes_writer.compressed_size, bits_writer.compressed_size);
    EXPECT_TRUE(out_bytes == out_bits) << out_bytes.size() << " bytes against " << out_bits.size();
  }
}

TEST(HUFFMAN_TEST, HeapOrderAndTiesDecideTheLengths) {
  struct row {
    std::vector<std::uint32_t> frequency;
    std::vector<std::uint8_t> lengths;
    std::vector<std::uint16_t> codes;
  };
  const std::vector<row> rows = {
      // Equal counts: 0 and 2 leave the heap first and end up deeper than 1.
      {{1, 1, 1}, {2, 1, 2}, {2, 0, 3}},
      {{1, 2, 4, 8}, {3, 3, 2, 1}, {6, 7, 2, 0}},
      {{0, 3, 0, 3, 3, 3}, {0, 2, 0, 2, 2, 2}, {0, 0, 0, 1, 2, 3}},
  };
  for (const auto& r : rows) {
    const int n = static_cast<int>(r.frequency.size());
    std::vector<std::uint32_t> frequency(r.frequency);
    frequency.resize(2 * n - 1, 0);
    std::vector<std::uint8_t> lengths(n, 99);
    std::vector<std::uint16_t> codes(n, 99);
    const int root = make_tree(n, frequency, lengths, codes);
    EXPECT_GE(root, n);
    EXPECT_EQ(frequency[root], std::accumulate(r.frequency.begin(), r.frequency.end(), 0u));
    EXPECT_EQ(lengths, r.lengths);
    EXPECT_EQ(codes, r.codes);
  }
}

TEST(HUFFMAN_TEST, OneOrNoSymbolGivesThatSymbolAndNoLengths) {
  std::vector<std::uint32_t> frequency = {0, 0, 7, 0, 0, 0, 0};
  std::vector<std::uint8_t> lengths(4, 5);
  std::vector<std::uint16_t> codes(4, 5);
  EXPECT_EQ(make_tree(4, frequency, lengths, codes), 2);
  EXPECT_EQ(lengths, (std::vector<std::uint8_t>{0, 0, 0, 0}));
  EXPECT_EQ(codes[2], 0);
  frequency.assign(7, 0);
  EXPECT_EQ(make_tree(4, frequency, lengths, codes), 0);
}

TEST(HUFFMAN_TEST, FibonacciCountsAreRepairedToSixteenBitsWithSeventeens) {
  // Twenty Fibonacci counts make a chain 19 deep; clamped at 16 the code is 3 over full,
  // so three repair steps follow, each writing "17".
  std::vector<std::uint32_t> frequency(2 * 20 - 1, 0);
  frequency[0] = frequency[1] = 1;
  for (int i = 2; i < 20; ++i) frequency[i] = frequency[i - 1] + frequency[i - 2];
  std::vector<std::uint8_t> lengths(20);
  std::vector<std::uint16_t> codes(20);
  testing::internal::CaptureStderr();
  make_tree(20, frequency, lengths, codes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "171717");
  EXPECT_EQ(lengths, (std::vector<std::uint8_t>{16, 16, 16, 16, 16, 16, 15, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1}));
  EXPECT_EQ(kraft_sum(lengths), 1u << 16);
  EXPECT_EQ(codes[19], 0);       // the length-1 code
  EXPECT_EQ(codes[0], 0xFFFA);   // six 16-bit codes end the code space
  EXPECT_EQ(codes[5], 0xFFFF);
}

TEST(HUFFMAN_TEST, NoRepairNoSeventeen) {
  std::vector<std::uint32_t> frequency(2 * 6 - 1, 0);
  for (int i = 0; i < 6; ++i) frequency[i] = static_cast<std::uint32_t>(10 + i);
  std::vector<std::uint8_t> lengths(6);
  std::vector<std::uint16_t> codes(6);
  testing::internal::CaptureStderr();
  make_tree(6, frequency, lengths, codes);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(kraft_sum(lengths), 1u << 16);
}

TEST(CODE_LENGTHS_TEST, RunsCountIntoTheCodeLengthAlphabet) {
  struct row {
    std::vector<std::uint8_t> lengths;
    std::vector<std::pair<int, std::uint32_t>> expected;  // symbol, count; others 0
  };
  auto zeros = [](int n) { return std::vector<std::uint8_t>(n, 0); };
  auto join = [](std::vector<std::vector<std::uint8_t>> parts) {
    std::vector<std::uint8_t> all;
    for (auto& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  const std::vector<row> rows = {
      {join({{1}, zeros(1), {1}, zeros(2), {1}}), {{0, 3}, {3, 3}}},
      {join({{2}, zeros(3), {2}, zeros(18), {2}}), {{1, 2}, {4, 3}}},
      {join({{5}, zeros(19), {5}}), {{0, 1}, {1, 1}, {7, 2}}},
      {join({{16}, zeros(20), {16}, zeros(300), {1}}), {{2, 2}, {18, 2}, {3, 1}}},
      {join({{4}, zeros(200)}), {{6, 1}}},  // trailing zeros are not sent
  };
  for (const auto& r : rows) {
    std::vector<std::uint8_t> lengths = r.lengths;
    lengths.resize(510, 0);
    std::vector<std::uint32_t> frequency(2 * 19 - 1, 77);
    count_length_frequencies(lengths, frequency);
    std::vector<std::uint32_t> expected(19, 0);
    for (const auto& [s, c] : r.expected) expected[s] = c;
    EXPECT_EQ(std::vector<std::uint32_t>(frequency.begin(), frequency.begin() + 19), expected);
  }
}

TEST(CODE_LENGTHS_TEST, RunOfNineteenIsSymbolZeroThenSymbolOneWithFifteen) {
  // Code-length code: symbol 0 = 00, symbol 1 = 01, symbol 3 (length 1) = 1.
  std::vector<std::uint8_t> length_lengths(19, 0);
  std::vector<std::uint16_t> length_codes(19, 0);
  length_lengths[0] = 2;
  length_codes[0] = 0;
  length_lengths[1] = 2;
  length_codes[1] = 1;
  length_lengths[3] = 1;
  length_codes[3] = 1;
  std::vector<std::uint8_t> lengths(510, 0);
  lengths[0] = 1;
  lengths[20] = 1;  // 19 zero lengths between
  bit_writer writer;
  std::vector<std::uint8_t> out;
  start_unlimited(writer, out);
  write_literal_lengths(writer, lengths, length_lengths, length_codes);
  EXPECT_EQ(finish(writer, out), bits_of("000010101 1 00 01 1111 1"));

  // The neighbours: 18 zeros are one symbol 1 with 15; 20 zeros a symbol 2 with 0 in 9 bits.
  length_lengths[2] = 3;  // (not a complete code; only the bits matter here)
  length_codes[2] = 6;
  for (const auto& [gap, expected] : std::vector<std::pair<int, std::string>>{
           {18, "000010100 1 01 1111 1"}, {20, "000010110 1 110 000000000 1"}}) {
    std::fill(lengths.begin(), lengths.end(), 0);
    lengths[0] = 1;
    lengths[static_cast<std::size_t>(gap) + 1] = 1;
    out.clear();
    start_unlimited(writer, out);
    write_literal_lengths(writer, lengths, length_lengths, length_codes);
    EXPECT_EQ(finish(writer, out), bits_of(expected)) << gap;
  }
}

TEST(CODE_LENGTHS_TEST, SmallAlphabetListsWithZeroRunAfterTheThird) {
  struct row {
    std::vector<std::uint8_t> lengths;
    int count_bits;
    int special;
    std::string expected;
  };
  const std::vector<row> rows = {
      // 3 bits per length up to 6, 7 and 8 as runs of ones; after the third a 2-bit count
      // of the zero lengths at positions 3 to 5 that are skipped.
      {{2, 0, 3, 0, 0, 7, 8, 0}, 5, 3, "00111 010 000 011 10 1110 11110"},
      {{1, 1, 0, 0, 0, 0, 2}, 5, 3, "00111 001 001 000 11 010"},
      {{1, 1, 0, 6}, 5, 3, "00100 001 001 000 00 110"},
      {{3, 3, 0, 0, 2, 2, 0, 0, 0, 0, 0, 0, 0, 0}, 4, -1, "0110 011 011 000 000 010 010"},
      {{0, 0, 0, 0}, 4, -1, "0000"},
  };
  for (const auto& r : rows) {
    bit_writer writer;
    std::vector<std::uint8_t> out;
    start_unlimited(writer, out);
    write_small_lengths(writer, r.lengths, r.count_bits, r.special);
    EXPECT_EQ(finish(writer, out), bits_of(r.expected)) << r.expected;
  }
}

TEST(BLOCK_TEST, OneLiteralAndLengthCodeIsSentAsCountZeroAndTheCode) {
  struct row {
    std::vector<emitted_code> codes;
    std::string expected;
  };
  const std::vector<row> rows = {
      // 16-bit code count, 5 bits 0, 5 bits 0, 9 bits 0, the code in 9 bits, then the
      // distances (none: 4 bits 0 and symbol 0 in 4 bits); each code takes no bits.
      {{{'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}, {'A', 0}},
       "0000000000000101 00000 00000 000000000 001000001 0000 0000"},
      // Matches of 256 at distance 0: one code and one distance symbol, both 0 bits.
      {{{509, 0}, {509, 0}, {509, 0}}, "0000000000000011 00000 00000 000000000 111111101 0000 0000"},
  };
  for (const auto& r : rows) {
    bit_writer writer;
    std::vector<std::uint8_t> out;
    start_unlimited(writer, out);
    EXPECT_EQ(write_block(writer, r.codes), r.codes.size());
    EXPECT_EQ(finish(writer, out), bits_of(r.expected));
  }
}

TEST(BLOCK_TEST, TwoLiteralsGiveTheFullHeaderLayout) {
  // 'a' and 'b' get 1-bit codes; the 510 lengths are 97 zeros then 1, 1; the code-length
  // code has symbols 2 (a run of 20 or more) and 3 (length 1), one bit each.
  const std::vector<emitted_code> codes = {{'a', 0}, {'b', 0}};
  bit_writer writer;
  std::vector<std::uint8_t> out;
  start_unlimited(writer, out);
  write_block(writer, codes);
  EXPECT_EQ(finish(writer, out), bits_of("0000000000000010"          // two codes
                                         "00100 000 000 001 00 001"  // code-length lengths
                                         "001100011"                 // 99 lengths follow
                                         "0 001001101"               // 97 zeros: 20 + 77
                                         "1 1"                       // lengths 1 and 1
                                         "0000 0000"                 // no distances
                                         "0 1"));                    // 'a', 'b'
}

TEST(BLOCK_TEST, BufferSizeShrinksByNineTenthsDownTo4096) {
  std::vector<std::size_t> tried;
  const std::size_t size = choose_block_size([&](std::size_t s) {
    tried.push_back(s);
    return s <= 10000;
  });
  EXPECT_EQ(size, 9657u);
  EXPECT_EQ(tried, (std::vector<std::size_t>{16384, 14742, 13266, 11934, 10737, 9657}));
  tried.clear();
  EXPECT_EQ(choose_block_size([&](std::size_t s) {
              tried.push_back(s);
              return false;
            }),
            0u);
  ASSERT_FALSE(tried.empty());
  EXPECT_EQ(tried.back(), 4131u);  // the next step, 3717, is below 4096
  EXPECT_EQ(tried.size(), 14u);
}

TEST(MATCHING_TEST, LongerMatchAtTheNextByteMakesALiteral) {
  // At "abcdefg" (offset 11) the best match is "abc" (3); at the next byte "bcdefg" (6)
  // is longer, so 'a' goes out as a literal. At offsets 19 and 24, "abcd" (4) is not
  // beaten by the 3 bytes "bcd" at the next position, so it is sent as the match.
  const std::string text = "abc1bcdefg2abcdefg3abcd4abcd5";
  std::vector<emitted_code> trace;
  trace_encoder_codes(&trace);
  encode_result result;
  encode_buffer(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()), result);
  trace_encoder_codes(nullptr);
  std::vector<emitted_code> expected;
  for (int i = 0; i <= 11; ++i) expected.push_back({static_cast<std::uint8_t>(text[i]), 0});
  expected.push_back({6 + 253, 7});  // "bcdefg" from offset 4: 8 bytes back
  expected.push_back({'3', 0});
  expected.push_back({4 + 253, 7});  // "abcd" from offset 11: 8 bytes back
  expected.push_back({'4', 0});
  expected.push_back({4 + 253, 4});  // "abcd" from offset 19: 5 bytes back
  expected.push_back({'5', 0});
  ASSERT_EQ(trace.size(), expected.size());
  for (std::size_t i = 0; i < trace.size(); ++i) {
    EXPECT_EQ(trace[i].code, expected[i].code) << i;
    EXPECT_EQ(trace[i].distance, expected[i].distance) << i;
  }
}

TEST(MATCHING_TEST, RunOfOneByteIsMatchesOf256AtDistanceZero) {
  const std::vector<std::uint8_t> run(128 * 1024, 0x5A);
  std::vector<emitted_code> trace;
  trace_encoder_codes(&trace);
  encode_result result;
  encode_buffer(run, result);
  trace_encoder_codes(nullptr);
  EXPECT_FALSE(result.unpackable);
  ASSERT_EQ(trace.size(), 1u + 511u + 1u);  // 1 + 511 x 256 + 255 = 131,072
  EXPECT_EQ(trace.front().code, 0x5A);
  for (std::size_t i = 1; i + 1 < trace.size(); ++i) {
    ASSERT_EQ(trace[i].code, 256 + 253) << i;
    ASSERT_EQ(trace[i].distance, 0) << i;
  }
  EXPECT_EQ(trace.back().code, 255 + 253);
  EXPECT_EQ(trace.back().distance, 0);
}

TEST(HEADER_TEST, LevelOneHeaderForOriginalBinStoredAsShortName) {
  const std::vector<std::uint8_t> data(1000, 0);
  const std::vector<std::uint8_t> member = build_member(data, 12, "A.BIN");
  ASSERT_GE(member.size(), 39u);
  EXPECT_EQ(member[0], 37);  // h = 25 + 12
  const std::string method(member.begin() + 2, member.begin() + 7);
  EXPECT_EQ(method, "-lh5-");
  const auto u32 = [&](std::size_t at) {
    return member[at] | member[at + 1] << 8 | member[at + 2] << 16 | static_cast<std::uint32_t>(member[at + 3]) << 24;
  };
  EXPECT_EQ(u32(7), member.size() - 39);  // compressed size: the bytes after the header
  EXPECT_EQ(u32(11), 1000u);
  EXPECT_EQ(std::vector<std::uint8_t>(member.begin() + 15, member.begin() + 22),
            (std::vector<std::uint8_t>{0x00, 0x00, 0x00, 0x50, 0x20, 0x01, 12}));
  EXPECT_EQ(std::vector<std::uint8_t>(member.begin() + 22, member.begin() + 34),
            (std::vector<std::uint8_t>{'A', '.', 'B', 'I', 'N', 0, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(member[34] | member[35] << 8, 0);  // CRC-16 of zero bytes from 0 stays 0
  EXPECT_EQ(std::vector<std::uint8_t>(member.begin() + 36, member.begin() + 39),
            (std::vector<std::uint8_t>{0x20, 0x00, 0x00}));
  std::uint8_t sum = 0;
  for (std::size_t i = 2; i < 39; ++i) sum = static_cast<std::uint8_t>(sum + member[i]);
  EXPECT_EQ(member[1], sum);
}

TEST(HEADER_TEST, CrcFieldHoldsTheDataCrc) {
  const std::string check = "123456789";  // CRC-16/ARC check value 0xBB3D
  const std::vector<std::uint8_t> member =
      build_member(std::span(reinterpret_cast<const std::uint8_t*>(check.data()), check.size()), 4, "NINE");
  EXPECT_EQ(member[26] | member[27] << 8, 0xBB3D);
}

TEST(HEADER_TEST, NameFieldTakesTheFirstNBytesAndNeverMore) {
  struct row {
    std::size_t n;
    std::string stored;
    std::string field;
  };
  const std::vector<row> rows = {
      {12, "VERY_LONG_NAME.BIN", "VERY_LONG_NA"},
      {5, "ABCDE", "ABCDE"},
      {3, "", std::string(3, '\0')},
      {300, "x", std::string("x") + std::string(229, '\0')},  // h must fit in its byte
  };
  for (const auto& r : rows) {
    const std::vector<std::uint8_t> member = build_member(std::vector<std::uint8_t>(10, 1), r.n, r.stored);
    const std::size_t n = r.field.size();
    EXPECT_EQ(member[0], 25 + n);
    EXPECT_EQ(member[21], n);
    EXPECT_EQ(std::string(member.begin() + 22, member.begin() + 22 + static_cast<long>(n)), r.field);
  }
}

TEST(HEADER_TEST, NameLengthIsTheInputBasename) {
  EXPECT_EQ(member_name_length("original.bin"), 12u);
  EXPECT_EQ(member_name_length("/tmp/work/original.bin"), 12u);
  EXPECT_EQ(member_name_length("dir/"), 0u);
  EXPECT_EQ(member_name_length(std::string(400, 'a')), 230u);
}

TEST(ARCHIVE_TEST, CompressModuleWritesHeaderDataAndEndMark) {
  const fs::path dir = scratch("archive");
  std::vector<std::uint8_t> data(20000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * 7) % 13 + (i / 1000));
  write_file(dir / "original.bin", data);
  write_file(dir / "bios.rom", {1, 2, 3});  // an earlier archive is replaced
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "A.BIN", (dir / "bios.rom").string()));
  std::vector<std::uint8_t> expected = build_member(data, 12, "A.BIN");
  expected.push_back(0);
  EXPECT_EQ(read_file(dir / "bios.rom"), expected);
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 2);  // no temporary left
  // Without a stored name the input's own name is stored.
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "", (dir / "bios.rom").string()));
  EXPECT_EQ(read_file(dir / "bios.rom"), [&] {
    auto m = build_member(data, 12, "original.bin");
    m.push_back(0);
    return m;
  }());
  fs::remove_all(dir);
}

TEST(ARCHIVE_TEST, MissingInputLeavesTheOldArchiveAndNoTemporary) {
  const fs::path dir = scratch("missing");
  write_file(dir / "bios.rom", {9, 8, 7});
  const std::string input = (dir / "nothing.bin").string();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(compress_module(input, "A.BIN", (dir / "bios.rom").string()));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Can't open " + input + "\n");
  EXPECT_EQ(read_file(dir / "bios.rom"), (std::vector<std::uint8_t>{9, 8, 7}));
  EXPECT_EQ(std::distance(fs::directory_iterator(dir), fs::directory_iterator()), 1);
  fs::remove_all(dir);
}

TEST(ARCHIVE_TEST, UnpackableInputIsStoredAsLh0) {
  const fs::path dir = scratch("stored");
  std::vector<std::uint8_t> data(5000);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 23);
  }
  write_file(dir / "original.bin", data);
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "R.BIN", (dir / "bios.rom").string()));
  const std::vector<std::uint8_t> archive = read_file(dir / "bios.rom");
  ASSERT_EQ(archive.size(), 39u + data.size() + 1u);
  EXPECT_EQ(std::string(archive.begin() + 2, archive.begin() + 7), "-lh0-");
  EXPECT_EQ(archive[7] | archive[8] << 8, 5000);
  EXPECT_EQ(archive[11] | archive[12] << 8, 5000);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), archive.begin() + 39));
  EXPECT_EQ(archive.back(), 0);
  std::vector<std::uint8_t> expected = build_member(data, 12, "R.BIN");
  expected.push_back(0);
  EXPECT_EQ(archive, expected);
  fs::remove_all(dir);
}

TEST(ARCHIVE_TEST, SameInputSameBytesWhateverCameBefore) {
  std::vector<std::uint8_t> data(70000);
  for (std::size_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>((i * i) >> 7);
  std::vector<std::uint8_t> other(50000);
  for (std::size_t i = 0; i < other.size(); ++i) other[i] = static_cast<std::uint8_t>(i % 251 ^ (i >> 9));
  const auto first = build_member(data, 12, "D.BIN");
  build_member(other, 12, "O.BIN");
  const auto second = build_member(data, 12, "D.BIN");
  EXPECT_EQ(first, second);
  // The short input ends inside the window: what earlier data left there must not matter.
  const std::vector<std::uint8_t> tail(data.begin(), data.begin() + 3000);
  const auto short_first = build_member(tail, 12, "T.BIN");
  build_member(data, 12, "D.BIN");
  EXPECT_EQ(build_member(tail, 12, "T.BIN"), short_first);
}

using ArchiveDeathTest = testing::Test;

TEST(ARCHIVE_DEATH_TEST, NoTemporaryFileEndsWithCodeOne) {
  const fs::path dir = scratch("notemp");
  write_file(dir / "original.bin", std::vector<std::uint8_t>(100, 1));
  const fs::path captured = dir / "stdout.txt";
  EXPECT_EXIT(
      {
        std::freopen(captured.c_str(), "w", stdout);
        compress_module((dir / "original.bin").string(), "", (dir / "no_such_dir" / "bios.rom").string());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(captured), (std::vector<std::uint8_t>{'C', 'a', 'n', '\'', 't', ' ', 'o', 'p', 'e', 'n', ' ', 't', 'e', 'm', 'p', 'o', 'r', 'a', 'r', 'y', ' ', 'f', 'i', 'l', 'e', '\n'}));
  fs::remove_all(dir);
}

TEST(ARCHIVE_DEATH_TEST, ReadFailureEndsAndTheExitHookRemovesTheTemporary) {
  // A file that opens for reading but whose every read fails (the process's own memory at
  // address 0): the module must not be passed off as empty, and the temporary file must
  // not stay behind.
  const fs::path dir = scratch("readfail");
  if (!fs::exists("/proc/self/mem")) GTEST_SKIP() << "no /proc/self/mem on this system";
  fs::create_symlink("/proc/self/mem", dir / "original.bin");
  write_file(dir / "bios.rom", {4, 5, 6});
  const fs::path captured = dir / "stdout.txt";
  EXPECT_EXIT(
      {
        std::freopen(captured.c_str(), "w", stdout);
        compress_module((dir / "original.bin").string(), "", (dir / "bios.rom").string());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(captured), (std::vector<std::uint8_t>{'C', 'a', 'n', '\'', 't', ' ', 'r', 'e', 'a', 'd', '\n'}));
  EXPECT_EQ(read_file(dir / "bios.rom"), (std::vector<std::uint8_t>{4, 5, 6}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bios.rom", "original.bin", "stdout.txt"}));
  fs::remove_all(dir);
}

TEST(ARCHIVE_DEATH_TEST, FullDiskEndsWithCantWriteAndKeepsTheOldArchive) {
  // The disk fills up after 8 KB of the new archive: "Can't write", the old archive as it
  // was, no temporary file left; an input that is no regular file is refused at its open.
  const fs::path dir = scratch("fulldisk");
  std::vector<std::uint8_t> module(200000);
  std::mt19937 random(11);
  for (auto& b : module) b = static_cast<std::uint8_t>(random());
  write_file(dir / "original.bin", module);
  write_file(dir / "bios.rom", {4, 5, 6});
  const fs::path captured = dir / "stdout.txt";
  EXPECT_EXIT(
      {
        std::freopen(captured.c_str(), "w", stdout);
        limit_file_size(8192);
        compress_module((dir / "original.bin").string(), "", (dir / "bios.rom").string());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(captured), (std::vector<std::uint8_t>{'C', 'a', 'n', '\'', 't', ' ', 'w', 'r', 'i', 't', 'e', '\n'}));
  EXPECT_EQ(read_file(dir / "bios.rom"), (std::vector<std::uint8_t>{4, 5, 6}));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bios.rom", "original.bin", "stdout.txt"}));

  fs::create_directories(dir / "adir");
  EXPECT_FALSE(compress_module((dir / "adir").string(), "", (dir / "bios.rom").string()));
  EXPECT_EQ(read_file(dir / "bios.rom"), (std::vector<std::uint8_t>{4, 5, 6}));
  fs::remove_all(dir);
}

TEST(ARCHIVE_DEATH_TEST, FailedRenameKeepsWhatWasThereAndLeavesNoTemporary) {
  // The archive's place is taken by a directory: the rename fails, "Can't write" ends the
  // program, the directory is untouched and the temporary file is gone.
  const fs::path dir = scratch("renamefail");
  write_file(dir / "original.bin", std::vector<std::uint8_t>(3000, 7));
  fs::create_directories(dir / "bios.rom" / "inside");
  const fs::path captured = dir / "stdout.txt";
  EXPECT_EXIT(
      {
        std::freopen(captured.c_str(), "w", stdout);
        compress_module((dir / "original.bin").string(), "", (dir / "bios.rom").string());
      },
      testing::ExitedWithCode(1), "");
  EXPECT_EQ(read_file(captured), (std::vector<std::uint8_t>{'C', 'a', 'n', '\'', 't', ' ', 'w', 'r', 'i', 't', 'e', '\n'}));
  EXPECT_TRUE(fs::is_directory(dir / "bios.rom" / "inside"));
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"bios.rom", "original.bin", "stdout.txt"}));
  fs::remove_all(dir);
}

TEST(ARCHIVE_TEST, NewArchiveGetsTheUsualPermissionsOfANewFile) {
  const fs::path dir = scratch("perms");
  write_file(dir / "original.bin", std::vector<std::uint8_t>(100, 1));
  write_file(dir / "plain.bin", {1});  // made the ordinary way, for comparison
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "", (dir / "bios.rom").string()));
  EXPECT_EQ(fs::status(dir / "bios.rom").permissions(), fs::status(dir / "plain.bin").permissions());
  fs::remove_all(dir);
}
