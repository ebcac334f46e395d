// The tighter -lh5- encoder: its archives decode to their input with lhasa, jlha and our
// decoder (edge inputs and the benchmark corpus), random input is stored, the same input
// gives the same bytes, its header is the standard one, and its code lengths are optimal
// (also when each length is charged what the block header spends on it).
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/lh5_best_encoder.h"
#include "lzh/lzh.h"
#include "lzh/member_header.h"
#include "tests/lzh/test_files.h"
#include "tests/lzh/test_inputs.h"

namespace fs = std::filesystem;

namespace {
using bytes = std::vector<std::uint8_t>;

struct packed_input {
  std::string name;
  bytes data;
};

// A one-member archive of `data` as the save would write it with the tighter packing.
bytes tighter_archive(const packed_input& input) {
  bytes archive = build_member(input.data, input.name.size(), input.name, member_packing::tighter);
  archive.push_back(0);
  return archive;
}

std::uint32_t packed_size(const bytes& archive) {
  return archive[7] | archive[8] << 8 | archive[9] << 16 | static_cast<std::uint32_t>(archive[10]) << 24;
}

std::string method_of(const bytes& archive) { return std::string(archive.begin() + 2, archive.begin() + 7); }

// Writes each input's tighter archive to `dir` and checks that our extraction (with its
// CRC check), lhasa and jlha all give the input back. Answers the archives.
std::vector<bytes> check_with_every_decoder(const std::vector<packed_input>& inputs, const fs::path& dir) {
  EXPECT_EQ(run("command -v lhasa > /dev/null"), 0) << "lhasa is not installed (./test.sh installs it)";
  EXPECT_EQ(run("command -v jlha > /dev/null"), 0) << "jlha is not installed (./test.sh installs it)";
  std::vector<bytes> archives;
  for (const auto& input : inputs) {
    archives.push_back(tighter_archive(input));
    write_file(dir / (input.name + ".lzh"), archives.back());
  }
  // jlha (a Java program, slow to start) on every archive at once, each in its own folder.
  std::string script = "cd " + quoted(dir) + " && for f in";
  for (const auto& input : inputs) script += " " + input.name;
  script += "; do ( mkdir -p \"j_$f\" && cd \"j_$f\" && jlha xq ../\"$f.lzh\" ) > /dev/null 2>&1 & done; wait";
  run(script);
  for (const auto& input : inputs) {
    SCOPED_TRACE(input.name);
    const fs::path archive = dir / (input.name + ".lzh");
    member_check_report report;
    EXPECT_TRUE(test_first_member(archive.string(), report));
    const fs::path ours = dir / (input.name + ".ours");
    extract_system_module(archive.string(), ours.string());
    EXPECT_TRUE(read_file(ours) == input.data) << "our decoder disagrees";
    EXPECT_EQ(run("lhasa -t " + quoted(archive) + " > /dev/null 2>&1"), 0);
    const fs::path printed = dir / (input.name + ".lhasa");
    EXPECT_EQ(run("lhasa -pq " + quoted(archive) + " > " + quoted(printed) + " 2>/dev/null"), 0);
    EXPECT_TRUE(read_file(printed) == input.data) << "lhasa printed something else";
    const fs::path by_jlha = dir / ("j_" + input.name) / input.name;
    EXPECT_TRUE(fs::exists(by_jlha) && read_file(by_jlha) == input.data) << "jlha extracted something else";
  }
  return archives;
}

bytes text_of(std::size_t n) {
  const std::string line = "the setup menu shows the chipset features of board 440BX at 66 MHz; ";
  bytes out;
  for (std::size_t i = 0; out.size() < n; ++i) {
    const std::string piece = line + std::to_string(i * 7919 % 1000) + "\n";
    out.insert(out.end(), piece.begin(), piece.end());
  }
  out.resize(n);
  return out;
}

bytes joined(std::initializer_list<bytes> parts) {
  bytes out;
  for (const bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
  return out;
}

// Bytes 0..15 at random: mostly literals, so a segment holds more codes than one block may.
bytes few_values(std::size_t n, std::uint32_t seed) {
  bytes out = random_bytes(n, seed);
  for (auto& b : out) b &= 0x0F;
  return out;
}

// Random bytes from values 1, 3, 6, 10, 29, 49, 70, 92, 115, 139, 160, 180, 199, 217, 255:
// the unused byte values between them form runs of zeros of 1..4 and 17..39 code lengths,
// whichever way their header sends them.
bytes sparse_values(std::size_t n, std::uint32_t seed) {
  const std::array<std::uint8_t, 15> values{1, 3, 6, 10, 29, 49, 70, 92, 115, 139, 160, 180, 199, 217, 255};
  bytes out = random_bytes(n, seed);
  for (auto& b : out) b = values[b % values.size()];
  return out;
}
}  // namespace

TEST(BEST_ENCODER_TEST, EdgeInputsDecodeWithEveryDecoder) {
  const bytes window = random_bytes(8192, 41);
  struct edge_case {
    packed_input input;
    bool stored;
  };
  std::vector<edge_case> cases = {
      {{"empty.bin", {}}, true},
      {{"one.bin", {0x41}}, true},
      {{"two.bin", {0x00, 0x00}}, true},
      {{"random.bin", random_bytes(70000, 3)}, true},
      {{"zero_300.bin", bytes(300, 0)}, false},
      {{"zero_560k.bin", bytes(560000, 0)}, false},  // blocks of one code, over two segments
      {{"ff_runs.bin", joined({text_of(5000), bytes(100000, 0xFF), text_of(3000), bytes(259, 0xFF)})}, false},
      // The same 8,192 random bytes twice: only matches from exactly the window's reach.
      {{"window_reach.bin", joined({window, window})}, false},
      {{"repetitive.bin", repetitive(150000, 17)}, false},
      {{"few_values.bin", few_values(200000, 5)}, false},
      {{"sparse_values.bin", sparse_values(150000, 9)}, false},
      {{"sparse_text.bin", joined({sparse_values(20000, 10), text_of(20000), sparse_values(20000, 11)})}, false},
      {{"mixed.bin", joined({text_of(40000), random_bytes(30000, 8), repetitive(60000, 2), text_of(9000)})}, false},
  };
  for (const std::size_t n : {8191u, 8192u, 8193u, 16383u, 16384u, 16385u, 65535u, 65536u, 65537u, 524288u, 524289u})
    cases.push_back({{"text_" + std::to_string(n) + ".bin", text_of(n)}, false});
  std::vector<packed_input> inputs;
  for (const auto& c : cases) inputs.push_back(c.input);
  const fs::path dir = scratch("best_edges");
  const std::vector<bytes> archives = check_with_every_decoder(inputs, dir);
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].input.name);
    const bytes& archive = archives[i];
    const std::size_t header = 27 + cases[i].input.name.size();
    ASSERT_EQ(archive.size(), header + packed_size(archive) + 1);
    if (cases[i].stored) {
      EXPECT_EQ(method_of(archive), "-lh0-");
      EXPECT_TRUE(std::equal(cases[i].input.data.begin(), cases[i].input.data.end(),
                             archive.begin() + static_cast<std::ptrdiff_t>(header)));
    } else {
      EXPECT_EQ(method_of(archive), "-lh5-");
      EXPECT_LT(packed_size(archive), cases[i].input.data.size());
    }
  }
  fs::remove_all(dir);
}

TEST(BEST_ENCODER_TEST, BenchmarkCorpusDecodesAndPacksTighterThanTheOnePassEncoder) {
  const fs::path script = KORVAX_BENCH_CORPUS_SCRIPT;
  if (!fs::is_regular_file(script))
    GTEST_SKIP() << "no benchmark corpus script at " << script
                 << " (set the CMake cache variable KORVAX_BENCH_CORPUS_SCRIPT)";
  const fs::path dir = scratch("best_corpus");
  ASSERT_EQ(run(quoted(script) + " " + quoted(dir / "corpus") + " 2>/dev/null"), 0);
  std::vector<packed_input> inputs;
  for (const auto& entry : fs::directory_iterator(dir / "corpus"))
    if (entry.path().extension() == ".bin" && entry.path().filename() != "big.bin")  // big.bin: bench/ only
      inputs.push_back({entry.path().filename().string(), read_file(entry.path())});
  std::sort(inputs.begin(), inputs.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  ASSERT_EQ(inputs.size(), 24u);
  const std::vector<bytes> archives = check_with_every_decoder(inputs, dir);
  std::uint64_t tighter = 0;
  std::uint64_t standard = 0;
  for (std::size_t i = 0; i < inputs.size(); ++i) {
    SCOPED_TRACE(inputs[i].name);
    const bytes one_pass = build_member(inputs[i].data, inputs[i].name.size(), inputs[i].name);
    // Never more than a few bytes above the one-pass member, and smaller in total.
    EXPECT_LE(archives[i].size(), one_pass.size() + 1 + 8);
    tighter += archives[i].size() - 1;
    standard += one_pass.size();
  }
  EXPECT_LT(static_cast<double>(tighter), 0.98 * static_cast<double>(standard));
  std::printf("tighter packing: %llu bytes, one-pass %llu bytes\n", static_cast<unsigned long long>(tighter),
              static_cast<unsigned long long>(standard));
  fs::remove_all(dir);
}

TEST(BEST_ENCODER_TEST, SameInputGivesTheSameBytes) {
  const bytes first = joined({text_of(30000), repetitive(60000, 4), random_bytes(5000, 6)});
  const bytes second = joined({few_values(300000, 12), repetitive(60000, 12), text_of(200000)});
  encode_result result;
  const bytes once = encode_buffer_best(first, result);
  ASSERT_FALSE(result.unpackable);
  const bytes other = encode_buffer_best(second, result);  // state of a longer run in between
  ASSERT_FALSE(result.unpackable);
  EXPECT_TRUE(encode_buffer_best(first, result) == once);
  EXPECT_TRUE(encode_buffer_best(second, result) == other);

  // The tool writes the same archive as build_member does.
  const fs::path dir = scratch("best_tool");
  write_file(dir / "MODULE.BIN", first);
  const fs::path tool = fs::path(KORVAX_BINARY_DIR) / "tools" / "korvax6-lzh";
  ASSERT_EQ(run(quoted(tool) + " c --best " + quoted(dir / "MODULE.BIN") + " " + quoted(dir / "a.lzh")), 0);
  ASSERT_EQ(run(quoted(tool) + " c --best " + quoted(dir / "MODULE.BIN") + " " + quoted(dir / "b.lzh") + " STORED.BIN"), 0);
  EXPECT_TRUE(read_file(dir / "a.lzh") == tighter_archive({"MODULE.BIN", first}));
  bytes renamed = build_member(first, 10, "STORED.BIN", member_packing::tighter);
  renamed.push_back(0);
  EXPECT_TRUE(read_file(dir / "b.lzh") == renamed);
  fs::remove_all(dir);
}

TEST(BEST_ENCODER_TEST, HeaderIsTheOnePassEncodersButForTheSizeAndSum) {
  const bytes data = joined({text_of(50000), repetitive(90000, 7)});
  const bytes tighter = build_member(data, 12, "original.bin", member_packing::tighter);
  const bytes standard = build_member(data, 12, "original.bin");
  ASSERT_EQ(tighter[0], standard[0]);
  const std::size_t header = 2u + tighter[0];
  // Bytes 7..10 hold the compressed size and byte 1 the header's checksum; all else agrees.
  for (std::size_t i = 2; i < header; ++i) {
    if (i < 7 || i > 10) {
      EXPECT_EQ(tighter[i], standard[i]) << "header byte " << i;
    }
  }
  EXPECT_LT(packed_size(tighter), packed_size(standard));
  EXPECT_EQ(tighter.size(), header + packed_size(tighter));
}

TEST(BEST_ENCODER_TEST, CodeLengthsAreCompleteOptimalAndWithinTheLimit) {
  // Every assignment of lengths 1..limit is tried on small alphabets; larger ones, with
  // frequencies that would grow a plain Huffman tree far past the limit, are checked for
  // completeness (the decoders refuse an incomplete code) and the limit.
  std::mt19937 generator(23);
  const auto check = [](const std::vector<std::uint32_t>& frequency, int limit) {
    std::vector<std::uint8_t> length(frequency.size());
    const int used = limited_code_lengths(frequency, length, limit);
    std::uint64_t kraft = 0;  // in units of 2^-limit
    std::uint64_t cost = 0;
    int counted = 0;
    for (std::size_t s = 0; s < frequency.size(); ++s) {
      if (frequency[s] == 0) {
        EXPECT_EQ(length[s], 0);
        continue;
      }
      ++counted;
      EXPECT_GE(length[s], 1);
      EXPECT_LE(length[s], limit);
      kraft += std::uint64_t{1} << (limit - length[s]);
      cost += static_cast<std::uint64_t>(frequency[s]) * length[s];
    }
    EXPECT_EQ(used, counted);
    EXPECT_EQ(kraft, std::uint64_t{1} << limit);
    return cost;
  };
  for (int trial = 0; trial < 60; ++trial) {
    const int n = 2 + trial % 6;
    const int limit = 3 + trial % 3;
    if ((1 << limit) < n) continue;
    std::vector<std::uint32_t> frequency(static_cast<std::size_t>(n));
    for (auto& f : frequency) f = 1 + generator() % (trial % 2 ? 1000 : 9);
    const std::uint64_t cost = check(frequency, limit);
    std::uint64_t best = UINT64_MAX;
    std::vector<int> l(static_cast<std::size_t>(n), 1);
    while (true) {
      std::uint64_t kraft = 0;
      std::uint64_t c = 0;
      for (int s = 0; s < n; ++s) {
        kraft += std::uint64_t{1} << (limit - l[static_cast<std::size_t>(s)]);
        c += static_cast<std::uint64_t>(frequency[static_cast<std::size_t>(s)]) * static_cast<std::uint64_t>(l[static_cast<std::size_t>(s)]);
      }
      if (kraft <= (std::uint64_t{1} << limit)) best = std::min(best, c);
      int s = 0;
      while (s < n && ++l[static_cast<std::size_t>(s)] > limit) l[static_cast<std::size_t>(s++)] = 1;
      if (s == n) break;
    }
    EXPECT_EQ(cost, best) << "trial " << trial;
  }
  std::vector<std::uint32_t> fibonacci(510, 0);
  std::uint32_t a = 1;
  std::uint32_t b = 1;
  for (std::size_t s = 0; s < 40; ++s) {
    fibonacci[s * 12] = a;  // unused symbols in between
    const std::uint32_t next = a + b;
    a = b;
    b = next;
  }
  check(fibonacci, 16);
  std::vector<std::uint32_t> one(19, 0);
  one[7] = 5;
  std::vector<std::uint8_t> length(19, 9);
  EXPECT_EQ(limited_code_lengths(one, length, 16), 1);
  EXPECT_TRUE(std::all_of(length.begin(), length.end(), [](std::uint8_t l) { return l == 0; }));
}

TEST(BEST_ENCODER_TEST, ChargedCodeLengthsAreCompleteAndOptimal) {
  // Every assignment of lengths 1..limit is tried on small alphabets with random charges
  // per length; the answer must be a complete code of the least cost, and never cost more
  // than the lengths handed in.
  std::mt19937 generator(31);
  for (int trial = 0; trial < 80; ++trial) {
    SCOPED_TRACE(trial);
    const int n = 2 + trial % 6;
    const int limit = 3 + trial % 3;
    if ((1 << limit) < n) continue;
    std::vector<std::uint32_t> frequency(static_cast<std::size_t>(n + 2), 0);  // two unused symbols
    for (int s = 0; s < n; ++s) frequency[static_cast<std::size_t>(s + (s >= 2 ? 1 : 0))] = 1 + generator() % (trial % 2 ? 500 : 9);
    std::vector<std::uint32_t> charge(static_cast<std::size_t>(limit + 1), 0);
    for (auto& c : charge) c = trial % 4 == 0 ? 0 : generator() % 40;
    const auto cost_of = [&](const std::vector<std::uint8_t>& length) {
      std::uint64_t kraft = 0;
      std::uint64_t cost = 0;
      for (std::size_t s = 0; s < frequency.size(); ++s) {
        if (frequency[s] == 0) continue;
        kraft += std::uint64_t{1} << (limit - length[s]);
        cost += static_cast<std::uint64_t>(frequency[s]) * length[s] + charge[length[s]];
      }
      return kraft == (std::uint64_t{1} << limit) ? cost : UINT64_MAX;
    };
    // The lengths handed in: a plain optimal code within the limit.
    std::vector<std::uint8_t> length(frequency.size());
    limited_code_lengths(frequency, length, limit);
    const std::uint64_t handed = cost_of(length);
    ASSERT_TRUE(charged_code_lengths(frequency, charge, length));
    for (std::size_t s = 0; s < frequency.size(); ++s) {
      if (frequency[s] == 0) {
        EXPECT_EQ(length[s], 0);
      } else {
        EXPECT_GE(length[s], 1);
        EXPECT_LE(length[s], limit);
      }
    }
    const std::uint64_t cost = cost_of(length);
    ASSERT_NE(cost, UINT64_MAX) << "not a complete code";
    EXPECT_LE(cost, handed);
    std::uint64_t best = UINT64_MAX;
    std::vector<std::uint8_t> l(frequency.size(), 0);
    for (std::size_t s = 0; s < frequency.size(); ++s)
      if (frequency[s] != 0) l[s] = 1;
    while (true) {
      best = std::min(best, cost_of(l));
      std::size_t s = 0;
      while (s < l.size() && (frequency[s] == 0 || ++l[s] > limit)) {
        if (frequency[s] != 0) l[s] = 1;
        ++s;
      }
      if (s == l.size()) break;
    }
    EXPECT_EQ(cost, best);
  }
  // Fewer than two symbols: nothing to do, the lengths are left as they were.
  std::vector<std::uint32_t> one(19, 0);
  one[4] = 7;
  std::vector<std::uint8_t> length(19, 3);
  const std::vector<std::uint32_t> charge(17, 1);
  EXPECT_FALSE(charged_code_lengths(one, charge, length));
  EXPECT_TRUE(std::all_of(length.begin(), length.end(), [](std::uint8_t l) { return l == 3; }));
}
