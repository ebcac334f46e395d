// Byte-for-byte guard of the compressor: for a fixed set of inputs, the archive that
// `korvax6-lzh c INPUT ARCHIVE` wrote when encoder_digests.tsv was made is what it writes now.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "lzh/parallel/parallel_search.h"
#include "tests/lzh/test_files.h"
#include "tests/lzh/test_inputs.h"

namespace fs = std::filesystem;

namespace {
using bytes = std::vector<std::uint8_t>;

// ---- SHA-256 (FIPS 180-4), for the table's digests -------------------------------------
constexpr std::array<std::uint32_t, 64> sha_k = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

// n must stay between 1 and 31, because a shift by 32 is undefined for a 32-bit value. The calls
// here pass constants from 2 to 25.
std::uint32_t rotate_right(std::uint32_t x, int n) { return (x >> n) | (x << (32 - n)); }

// Hashes a padded copy of the data block by block and prints the state as 64 lowercase hex digits.
// The result is compared as a string, so the digests in the table must be lowercase too.
std::string sha256_hex(const bytes& data) {
  std::array<std::uint32_t, 8> h = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                    0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  bytes message = data;
  // Counts the bits of the data alone, without padding. The size is widened before the
  // multiplication so that it cannot wrap where size_t has 32 bits.
  const std::uint64_t bit_count = static_cast<std::uint64_t>(data.size()) * 8;
  // The padding is one 0x80 byte, then zeros up to 56 modulo 64, which leaves room for the 8-byte
  // length. Three bytes of data become 4, then 56, then 64: one block. With 56 bytes of data the
  // 0x80 makes 57, the zeros run on to 120 and the total is 128: two blocks. Empty data still
  // gives one block.
  message.push_back(0x80);
  while (message.size() % 64 != 56) message.push_back(0);
  // The length goes in with its highest byte first, as the message words are read below.
  for (int i = 7; i >= 0; --i) message.push_back(static_cast<std::uint8_t>(bit_count >> (8 * i)));
  for (std::size_t block = 0; block < message.size(); block += 64) {
    std::array<std::uint32_t, 64> w{};
    for (int i = 0; i < 16; ++i) {
      // Words are big-endian whatever the machine's own order. The casts come before the shifts
      // because a byte would otherwise be promoted to int, where 0x80 or more shifted by 24 does
      // not fit.
      const std::uint8_t* p = &message[block + 4 * static_cast<std::size_t>(i)];
      w[i] = static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
             static_cast<std::uint32_t>(p[2]) << 8 | p[3];
    }
    // Each further word depends on the words 2, 7, 15 and 16 places back, so they must be filled
    // in ascending order. The sums wrap modulo 2^32, as the algorithm requires.
    for (int i = 16; i < 64; ++i) {
      const std::uint32_t s0 = rotate_right(w[i - 15], 7) ^ rotate_right(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const std::uint32_t s1 = rotate_right(w[i - 2], 17) ^ rotate_right(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    // The rounds work on a copy, since the state from before the block is added back in
    // afterwards.
    std::array<std::uint32_t, 8> v = h;
    for (int i = 0; i < 64; ++i) {
      const std::uint32_t s1 = rotate_right(v[4], 6) ^ rotate_right(v[4], 11) ^ rotate_right(v[4], 25);
      const std::uint32_t choice = (v[4] & v[5]) ^ (~v[4] & v[6]);
      const std::uint32_t t1 = v[7] + s1 + choice + sha_k[i] + w[i];
      const std::uint32_t s0 = rotate_right(v[0], 2) ^ rotate_right(v[0], 13) ^ rotate_right(v[0], 22);
      const std::uint32_t majority = (v[0] & v[1]) ^ (v[0] & v[2]) ^ (v[1] & v[2]);
      const std::uint32_t t2 = s0 + majority;
      // The whole right side is computed from the old values before v is assigned, so all eight
      // words move at once. Assigning them one at a time would feed new values into later ones.
      v = {t1 + t2, v[0], v[1], v[2], v[3] + t1, v[4], v[5], v[6]};
    }
    for (int i = 0; i < 8; ++i) h[i] += v[i];
  }
  std::string hex;
  // Eight digits and the terminating zero. The format pads with zeros, without which a word with a
  // small value would shorten the digest.
  char digits[9];
  for (const std::uint32_t word : h) {
    std::snprintf(digits, sizeof digits, "%08x", word);
    hex += digits;
  }
  return hex;
}

// ---- the recorded table ------------------------------------------------------------------
struct recorded {
  std::uint64_t input_size = 0;
  std::string input_sha256;
  std::uint64_t archive_size = 0;
  std::string archive_sha256;
};

// group -> name -> row, from tests/lzh/encoder_digests.tsv ('#' lines are comments).
std::map<std::string, std::map<std::string, recorded>> recorded_table() {
  // When a group and name occur twice, the later row replaces the earlier one.
  std::map<std::string, std::map<std::string, recorded>> table;
  // A file that cannot be opened gives an empty table, which compare_with_table then reports as
  // having no rows for the group.
  std::ifstream in(fs::path(KORVAX_SOURCE_DIR) / "tests" / "lzh" / "encoder_digests.tsv");
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream fields(line);
    std::string group, name;
    recorded row;
    // Fields are split at white space, so a group or name cannot contain a space. A row with too
    // few fields or a size that is not a number leaves the stream failed and is not entered; text
    // after the sixth field is ignored.
    fields >> group >> name >> row.input_size >> row.input_sha256 >> row.archive_size >> row.archive_sha256;
    if (fields) table[group][name] = row;
  }
  return table;
}

// One input held in memory, so the directories it was made in can be removed before it is dumped
// or compressed.
struct digest_input {
  std::string name;  // the file name, which the archive stores
  bytes data;
};

// With KORVAX_DIGEST_INPUTS=DIR the tests only write their inputs to DIR/GROUP/NAME, for
// tests/lzh/encoder_digests.sh to run a reference build's tool on.
bool dump_inputs(const std::string& group, const std::vector<digest_input>& inputs) {
  // Unset and empty both mean an ordinary comparing run. On true the callers skip their test
  // before the table is read, so inputs can be written for a group that has no rows yet.
  const char* dir = std::getenv("KORVAX_DIGEST_INPUTS");
  if (dir == nullptr || *dir == '\0') return false;
  const fs::path to = fs::path(dir) / group;
  fs::create_directories(to);
  for (const auto& input : inputs) write_file(to / input.name, input.data);
  return true;
}

// Compresses every input as the tool's `c` does (compress_archive_in_parallel) and compares with the table's group.
// Inputs not in the table or with other bytes than recorded fail when `inputs_must_match`;
// else (inputs made from this machine's files) they are counted and skipped. Answers how
// many archives were compared.
std::size_t compare_with_table(const std::string& group, const std::vector<digest_input>& inputs,
                               bool inputs_must_match) {
  const auto table = recorded_table();
  const auto found = table.find(group);
  // EXPECT_TRUE only records the failure and goes on, so the return below is needed before found
  // is dereferenced. The ASSERT macros cannot be used in a function that returns a value.
  EXPECT_TRUE(found != table.end()) << "no rows for " << group << " in encoder_digests.tsv";
  if (found == table.end()) return 0;
  const auto& rows = found->second;
  const fs::path dir = scratch("digest_" + group);
  std::size_t compared = 0;
  std::vector<std::string> other_inputs;
  for (const auto& input : inputs) {
    SCOPED_TRACE(group + "/" + input.name);
    const auto row = rows.find(input.name);
    // The cheap size comparison comes first, so the input is hashed only if it has a row of the
    // same size.
    const bool same_input = row != rows.end() && row->second.input_size == input.data.size() &&
                            row->second.input_sha256 == sha256_hex(input.data);
    if (!same_input) {
      if (inputs_must_match) ADD_FAILURE() << "the input is not the one recorded";
      other_inputs.push_back(input.name);
      continue;
    }
    // The file is written under the name from the table, because another stored name would change
    // the archive's bytes and so its digest.
    const fs::path in = dir / input.name;
    const fs::path archive = dir / (input.name + ".lzh");
    write_file(in, input.data);
    if (!compress_archive_in_parallel(in.string(), "", archive.string())) {
      ADD_FAILURE() << "no archive";
      continue;
    }
    const bytes written = read_file(archive);
    // Size and digest are checked separately, so a failure shows whether the length changed or
    // only the content.
    EXPECT_EQ(written.size(), row->second.archive_size);
    EXPECT_EQ(sha256_hex(written), row->second.archive_sha256);
    fs::remove(in);
    fs::remove(archive);
    // Counts archives that were made and checked, even when a check failed. A mismatch shows up as
    // its own failure, not as a lower count.
    ++compared;
  }
  if (inputs_must_match) {
    // The reverse check: an input dropped from the test would lower both the count compared and
    // inputs.size(), so the callers' equality check alone would not notice it.
    for (const auto& recorded_row : rows) {
      const std::string& name = recorded_row.first;
      const bool made = std::any_of(inputs.begin(), inputs.end(), [&](const digest_input& i) { return i.name == name; });
      EXPECT_TRUE(made) << group << "/" << name << " is recorded but no longer made";
    }
  } else if (!other_inputs.empty()) {
    std::printf("%s: %zu inputs differ from the recorded ones (another machine's files), not compared:", group.c_str(),
                other_inputs.size());
    for (const auto& name : other_inputs) std::printf(" %s", name.c_str());
    std::printf("\n");
  }
  fs::remove_all(dir);
  return compared;
}

// ---- inputs the test makes itself ----------------------------------------------------------
bytes word_text(std::size_t n, std::uint32_t seed) {
  const char* words[] = {"firmware ", "setup ", "chipset ", "timing ", "default ", "register\n",
                         "Enabled ",  "Disabled ", "Auto ", "Primary Master ", "0xF000 ", "BIOS "};
  // The standard fixes the sequence of mt19937 for a given seed, and a plain remainder keeps the
  // choice the same everywhere. The standard distributions may give different values in different
  // libraries, which would break the recorded input digests.
  std::mt19937 generator(seed);
  bytes text;
  while (text.size() < n) {
    const std::string w = words[generator() % 12];
    text.insert(text.end(), w.begin(), w.end());
  }
  // The loop may overshoot by part of a word; the cut gives exactly n bytes and can end in the
  // middle of a word.
  text.resize(n);
  return text;
}

// Code-like bytes: instruction-sized groups from a small vocabulary with varying operands,
// so that matches are short and frequent, as in x86 code.
bytes code_like(std::size_t n, std::uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<bytes> vocabulary;
  for (int i = 0; i < 96; ++i) {
    // The length is drawn in its own statement, before the seed below. The order of draws decides
    // every later byte, so adding, removing or swapping one changes all inputs built on this
    // function.
    const std::size_t length = 1 + g() % 6;
    vocabulary.push_back(random_bytes(length, g()));
  }
  bytes out;
  while (out.size() < n) {
    const std::uint32_t pick = g() % 96;
    // The modulus lies between 8 and 95, so the index stays inside the 96 entries and early
    // entries are chosen more often. For example, a pick of 50 with a second draw giving 12 has
    // modulus 20 and selects entry 10.
    const bytes& op = vocabulary[pick % (8 + g() % 88)];
    out.insert(out.end(), op.begin(), op.end());
    if (g() % 3 == 0) out.push_back(static_cast<std::uint8_t>(g()));
  }
  out.resize(n);
  return out;
}

bytes join(const std::vector<bytes>& parts) {
  bytes all;
  for (const auto& p : parts) all.insert(all.end(), p.begin(), p.end());
  return all;
}

bytes repeat(const bytes& block, int times) {
  bytes all;
  for (int i = 0; i < times; ++i) all.insert(all.end(), block.begin(), block.end());
  return all;
}

// Keeps only the low 8 bits of each value. The parameter is a plain function pointer, so a lambda
// passed here cannot capture anything.
bytes generated(std::size_t n, std::uint32_t (*value)(std::size_t)) {
  bytes out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = static_cast<std::uint8_t>(value(i));
  return out;
}

// The linear congruential bytes of the stored-member test.
bytes lcg_bytes(std::size_t n) {
  bytes out(n);
  std::uint32_t x = 12345;
  for (auto& b : out) {
    // Unsigned arithmetic wraps modulo 2^32, which is part of the sequence. The byte is taken from
    // bits 23 to 30.
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 23);
  }
  return out;
}

bytes text_of(const std::string& s) { return bytes(s.begin(), s.end()); }

// Sizes, seeds and names are all tied to the recorded rows: changing one makes its input fail as
// not the one recorded until the table is made again.
std::vector<digest_input> generated_inputs() {
  const bytes text = word_text(128 * 1024, 7);
  // Also the source of the module, mixed and edge inputs below, so a change here affects their
  // rows as well as that of code.bin.
  const bytes code = code_like(128 * 1024, 11);
  std::vector<digest_input> inputs = {
      {"empty.bin", {}},
      {"one.bin", {0x42}},
      {"two.bin", {0x42, 0x42}},
      {"three.bin", {7, 7, 7}},
      {"lazy.bin", text_of("abc1bcdefg2abcdefg3abcd4abcd5")},
      {"text.txt", text},
      {"code.bin", code},
      {"run_5a.bin", bytes(128 * 1024, 0x5A)},
      {"run_257.bin", bytes(257, 0)},
      {"run_258.bin", bytes(258, 0)},
      {"random.bin", random_bytes(128 * 1024, 20261222)},
      {"random_lcg.bin", lcg_bytes(5000)},
      {"ramp.bin", generated(20000, [](std::size_t i) { return static_cast<std::uint32_t>((i * 7) % 13 + i / 1000); })},
      {"squares.bin", generated(70000, [](std::size_t i) { return static_cast<std::uint32_t>((i * i) >> 7); })},
      {"mod251.bin", generated(50000, [](std::size_t i) { return static_cast<std::uint32_t>(i % 251 ^ (i >> 9)); })},
      {"repeated_4096x4.bin", repeat(random_bytes(4096, 99), 4)},
      {"shift_4000x6.bin", repeat(random_bytes(4000, 5), 6)},
      {"module_128k.bin", join({bytes(code.begin(), code.begin() + 80 * 1024), bytes(text.begin(), text.begin() + 32 * 1024),
                                bytes(16 * 1024, 0xFF)})},
      {"mixed_1m.bin", join({code, text, repetitive(256 * 1024, 3), random_bytes(64 * 1024, 4), code_like(448 * 1024, 12)})},
      {"repetitive_2m.bin", repetitive(2u << 20, 9)},
      // Four megabytes and more: the tool searches these on several threads.
      {"random_4m.bin", random_bytes(4u << 20, 77)},
      {"mixed_5m.bin", join({repetitive(1u << 20, 21), code_like(2u << 20, 22), word_text(1u << 20, 23),
                             repetitive(1u << 20, 24), random_bytes(4096, 25)})},
  };
  // Prefixes of the same code bytes, just below, at and above 8192, then at 16384 and 256 bytes
  // beyond it. All are shorter than the 128 KB they are cut from.
  for (const std::size_t n : {8191u, 8192u, 8193u, 16384u, 16640u})
    inputs.push_back({"edge_" + std::to_string(n) + ".bin", bytes(code.begin(), code.begin() + static_cast<long>(n))});
  return inputs;
}

fs::path configured(const char* path) { return fs::path(path); }
}  // namespace

TEST(ENCODER_DIGEST_TEST, GeneratedInputsGiveTheRecordedArchives) {
  const auto inputs = generated_inputs();
  if (dump_inputs("generated", inputs)) GTEST_SKIP() << "inputs written";
  // An input whose archive could not be made is not counted, so the numbers agree only if every
  // input got as far as the comparison.
  EXPECT_EQ(compare_with_table("generated", inputs, true), inputs.size());
}

TEST(ENCODER_DIGEST_TEST, LzhCorpusMembersGiveTheRecordedArchives) {
  // Every archive of the corpus as lhasa prints it (all its members, one after the other).
  const fs::path corpus = configured(KORVAX_LZH_CORPUS);
  // A missing corpus only skips the test, but once it is there, a missing lhasa is a failure.
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no LZH corpus at " << corpus << " (set the CMake cache variable KORVAX_LZH_CORPUS)";
  ASSERT_EQ(run("command -v lhasa > /dev/null"), 0) << "lhasa is not installed (./test.sh installs it)";
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.path().extension() == ".lzh") archives.push_back(entry.path());
  // Directory iteration has no defined order; sorting makes the order of dumps and failure
  // messages repeatable.
  std::sort(archives.begin(), archives.end());
  const fs::path dir = scratch("digest_printed");
  std::vector<digest_input> inputs;
  for (const auto& archive : archives) {
    // The same file is overwritten for each archive, so it must be read back before the next
    // round.
    const fs::path printed = dir / "printed.bin";
    ASSERT_EQ(run("lhasa -pq " + quoted(archive) + " > " + quoted(printed) + " 2>/dev/null"), 0) << archive;
    inputs.push_back({archive.stem().string() + ".bin", read_file(printed)});
  }
  fs::remove_all(dir);
  ASSERT_FALSE(inputs.empty());
  if (dump_inputs("lzh-corpus", inputs)) GTEST_SKIP() << "inputs written";
  EXPECT_EQ(compare_with_table("lzh-corpus", inputs, true), inputs.size());
}

TEST(ENCODER_DIGEST_TEST, BenchmarkCorpusGivesTheRecordedArchives) {
  // The benchmark corpus is cut from this machine's system files: on another machine (or
  // after a package update) its slices differ and only the generated ones are compared.
  const fs::path script = configured(KORVAX_BENCH_CORPUS_SCRIPT);
  if (!fs::is_regular_file(script))
    GTEST_SKIP() << "no benchmark corpus script at " << script
                 << " (set the CMake cache variable KORVAX_BENCH_CORPUS_SCRIPT)";
  const fs::path dir = scratch("digest_bench");
  // The script gets the directory as its only argument, and the .bin files it leaves there become
  // the inputs.
  ASSERT_EQ(run(quoted(script) + " " + quoted(dir) + " 2>/dev/null"), 0);
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().extension() == ".bin") files.push_back(entry.path());
  std::sort(files.begin(), files.end());
  std::vector<digest_input> inputs;
  for (const auto& file : files) inputs.push_back({file.filename().string(), read_file(file)});
  fs::remove_all(dir);
  // With inputs_must_match false, a missing slice would go unnoticed in the comparison, so the
  // number of files is checked here.
  ASSERT_EQ(inputs.size(), 25u);
  if (dump_inputs("bench", inputs)) GTEST_SKIP() << "inputs written";
  const std::size_t compared = compare_with_table("bench", inputs, false);
  std::printf("benchmark corpus: %zu of %zu archives compared\n", compared, inputs.size());
  // With nothing compared, the test is reported as skipped, so that it does not look like a pass.
  if (compared == 0) GTEST_SKIP() << "the benchmark corpus of this machine is not the recorded one";
}
