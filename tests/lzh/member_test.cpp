// Member headers and extraction: checksum, methods, stored and decoded members in chunks,
// end marks, short and truncated headers, open and write failures, the CRC test, the
// load-address parser and the korvax6-lzh tool.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "lzh/load_address.h"
#include "lzh/lzh.h"
#include "lzh/member_header.h"
#include "lzh/test_interface.h"
#include "tests/lzh/decoder_streams.h"
#include "tests/hostile_files_support.h"

namespace fs = std::filesystem;

namespace {
// A fresh directory per test and build (ctest runs the tests of this binary in parallel,
// and other build directories may run them at the same time).
fs::path test_directory() {
  // current_test_info() is null outside a running test, so this helper may be called only from a
  // test body. Suite and test name together make the directory unique, for example
  // MEMBER_EXTRACT_TEST_WrongCrcFieldStillExtracts.
  const auto* info = testing::UnitTest::GetInstance()->current_test_info();
  const fs::path dir = fs::path(KORVAX_BINARY_DIR) / "tests" / "lzh_scratch" /
                       (std::string(info->test_suite_name()) + "_" + info->name());
  // Files left by an earlier run would otherwise pass for this run's output. A second call within
  // one test would wipe what that test has already written.
  fs::remove_all(dir);
  fs::create_directories(dir);
  return dir;
}

// Opening for output truncates, so an existing file is replaced whole. The stream closes on
// return, which flushes the bytes before the extractor opens the same path.
void write_file(const fs::path& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A file that cannot be opened gives an empty vector, just as an empty file does. The tests that
// expect an emptied output therefore put bytes into it beforehand.
std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A linear congruential generator with a fixed seed: the same size gives the same bytes in every
// run, and a shorter sample is a prefix of a longer one. Unsigned arithmetic wraps modulo 2^32 by
// definition. Bits 16 to 23 are taken because the lowest bits of such a generator repeat after
// very few steps. The first state is 0xD3DC167E, so the first byte is 0xDC.
std::vector<std::uint8_t> sample_bytes(std::size_t size) {
  std::vector<std::uint8_t> data(size);
  std::uint32_t x = 12345;
  for (auto& b : data) {
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return data;
}

// The zero stands where the next member's header size byte would be, and a size of 0 ends the
// archive. The vector is taken by value, so the caller's member stays unmarked.
std::vector<std::uint8_t> with_end_mark(std::vector<std::uint8_t> member) {
  member.push_back(0);
  return member;
}

// An -lh5- stream of 128 KB: literals and long matches over several blocks.
std::vector<std::uint8_t> module_stream(std::vector<std::uint8_t>& original) {
  TEST_BITS_WRITER bits;
  std::vector<test_token> tokens;
  // Each block gives 200 literals and 200 matches of 256 bytes, 51,400 bytes in all, so three
  // blocks give 154,200. That exceeds 131,072, and the resize below cuts real data instead of
  // padding with zeros. The tokens start afresh per block while `original` keeps growing, so
  // callers pass it in empty.
  for (unsigned b = 0; b < 3; ++b) {
    tokens.clear();
    for (unsigned i = 0; i < 200; ++i) tokens.push_back(literal("F000:BIOS"[(i + b) % 9]));
    for (unsigned i = 0; i < 200; ++i) tokens.push_back(match(256, 17 + b));
    put_block(bits, tokens);
    expand_tokens(tokens, original);
  }
  original.resize(0x20000);
  // The stream still encodes the bytes cut from `original`; the original size in the member header
  // is what ends the decoding at 0x20000.
  return bits.finish();
}

// A death test matches its pattern against stderr alone, so whatever the extractor prints to
// stdout has to be sent there too. The flush keeps text already buffered on its old target. A
// failed reopening aborts, which ends in a signal and cannot be taken for the expected exit code
// 1.
void stdout_to_stderr() {
  std::fflush(stdout);
  if (!std::freopen("/dev/stderr", "w", stdout)) std::abort();
}

// Meant for the child process of EXPECT_EXIT, since the redirection lasts for the rest of the
// process. The extraction itself has to exit: if it returns, the death test fails.
void extract_dies(const fs::path& archive, const fs::path& output) {
  stdout_to_stderr();
  extract_system_module(archive.string(), output.string());
}

// The message hook is a plain function pointer and cannot carry state, so the text is gathered in
// this variable. A test clears it before use.
std::string recorded_messages;
void record_message(const std::string& text) { recorded_messages += text; }
}  // namespace

TEST(MEMBER_EXTRACT_TEST, StoredMemberIsCopiedInChunksOfAtMost8192) {
  const auto dir = test_directory();
  const auto data = sample_bytes(20000);
  write_file(dir / "a.lzh", with_end_mark(make_member("-lh0-", data, 20000, crc_of(data))));
  extract_system_module((dir / "a.lzh").string(), (dir / "original.bin").string());
  EXPECT_EQ(read_file(dir / "original.bin"), data);
  // 20,000 bytes split into 8,192 + 8,192 + 3,616, hence three chunks with the largest at the
  // limit.
  EXPECT_EQ(last_extraction_chunks().count, 3u);
  EXPECT_EQ(last_extraction_chunks().largest, 8192u);
  // The running checksum is carried across the chunks and still holds the whole member's value
  // after the extraction returns.
  EXPECT_EQ(running_crc, crc_of(data));
}

TEST(MEMBER_EXTRACT_TEST, Lh5ModuleOf128KilobytesComesInSixteenChunks) {
  const auto dir = test_directory();
  std::vector<std::uint8_t> original;
  // This call also fills `original`, whose CRC goes into the header below. It needs a statement of
  // its own because the order in which function arguments are evaluated is unspecified.
  const auto stream = module_stream(original);
  // The same compressed bytes must decode alike under either method name. 0x20000 / 8,192 gives
  // exactly 16 full chunks, with no short one at the end.
  for (const char* method : {"-lh5-", "-lh4-"}) {
    write_file(dir / "m.lzh", with_end_mark(make_member(method, stream, 0x20000, crc_of(original))));
    extract_system_module((dir / "m.lzh").string(), (dir / "original.bin").string());
    EXPECT_EQ(read_file(dir / "original.bin"), original) << method;
    EXPECT_EQ(last_extraction_chunks().count, 16u);
    EXPECT_EQ(last_extraction_chunks().largest, 8192u);
  }
}

TEST(MEMBER_EXTRACT_TEST, WrongCrcFieldStillExtracts) {
  const auto dir = test_directory();
  const auto data = sample_bytes(100);
  // XOR with a nonzero constant guarantees a value that differs from the real CRC, whatever the
  // data is.
  const std::uint16_t wrong = static_cast<std::uint16_t>(crc_of(data) ^ 0x1111);
  write_file(dir / "a.lzh", with_end_mark(make_member("-lh0-", data, 100, wrong)));
  extract_system_module((dir / "a.lzh").string(), (dir / "original.bin").string());
  EXPECT_EQ(read_file(dir / "original.bin"), data);

  member_check_report report;
  // Extraction ignores the mismatch, while the check returns false for it. The report keeps both
  // checksums, so a damaged member can be told from a missing one or an unknown method.
  EXPECT_FALSE(test_first_member((dir / "a.lzh").string(), report));
  EXPECT_TRUE(report.member_found);
  EXPECT_TRUE(report.method_known);
  EXPECT_EQ(report.header_crc, wrong);
  EXPECT_EQ(report.data_crc, crc_of(data));
}

TEST(MEMBER_EXTRACT_TEST, UnknownMethodLeavesTheOutputEmpty) {
  const auto dir = test_directory();
  const auto data = sample_bytes(50);
  struct row {
    const char* method;
    const char* message;
  };
  // The number is the character code of the method's fourth character: '6' is 54, '5' is 53, 'd'
  // is 100. The second and third rows differ from \"-lh5-\" elsewhere, so the whole name must be
  // compared even though the message shows one character.
  const row rows[] = {{"-lh6-", "Unknown method: 54\n"},
                      {"-lz5-", "Unknown method: 53\n"},
                      {"-lh5x", "Unknown method: 53\n"},
                      {"-lhd-", "Unknown method: 100\n"}};
  for (const auto& r : rows) {
    write_file(dir / "a.lzh", with_end_mark(make_member(r.method, data, 50, 0)));
    // Old bytes go in before each row, so that an empty file afterwards proves the extraction
    // emptied it.
    write_file(dir / "original.bin", {1, 2, 3});
    testing::internal::CaptureStderr();
    extract_system_module((dir / "a.lzh").string(), (dir / "original.bin").string());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), r.message) << r.method;
    EXPECT_TRUE(read_file(dir / "original.bin").empty()) << r.method;
  }
}

TEST(MEMBER_EXTRACT_TEST, EndMarkLeavesTheOutputEmptyAfterAnEarlierExtraction) {
  const auto dir = test_directory();
  const auto data = sample_bytes(3000);
  write_file(dir / "good.lzh", with_end_mark(make_member("-lh0-", data, 3000, crc_of(data))));
  extract_system_module((dir / "good.lzh").string(), (dir / "original.bin").string());
  ASSERT_EQ(read_file(dir / "original.bin").size(), 3000u);
  // The same member behind a header size byte of 0: nothing is extracted.
  auto empty = make_member("-lh0-", data, 3000, crc_of(data));
  // The rest of the member stays intact, so the zero size byte alone must stop the extraction.
  empty[0] = 0;
  write_file(dir / "end.lzh", empty);
  extract_system_module((dir / "end.lzh").string(), (dir / "original.bin").string());
  EXPECT_TRUE(read_file(dir / "original.bin").empty());
  write_file(dir / "nothing.lzh", {});
  extract_system_module((dir / "nothing.lzh").string(), (dir / "original.bin").string());
  EXPECT_TRUE(read_file(dir / "original.bin").empty());
}

TEST(MEMBER_EXTRACT_TEST, MatchBeforeTheFirstByteReadsZerosNotAnEarlierExtraction) {
  std::vector<std::uint8_t> original;
  const auto earlier = make_member("-lh5-", module_stream(original), 0x20000, 0);
  TEST_BITS_WRITER bits;
  // The match reaches 100 bytes back with nothing decoded yet. Its 5 bytes and the literal make up
  // the 6 given as the original size.
  put_block(bits, {match(5, 100), literal('!')});
  const auto damaged = make_member("-lh5-", bits.finish(), 6, 0);
  // The order matters: the large member runs first in the same process, so any window contents
  // kept from it would show up in place of the five zeros.
  for (const auto* member : {&earlier, &damaged}) {
    open_input_memory(member->data(), member->size());
    ASSERT_TRUE(read_member_header());
    std::vector<std::uint8_t> out;
    ASSERT_TRUE(extract_member_data(nullptr, &out));
    close_input();
    if (member == &damaged) {
      EXPECT_EQ(out, (std::vector<std::uint8_t>{0, 0, 0, 0, 0, '!'}));
    }
  }
}

TEST(MEMBER_HEADER_TEST, FieldsPastAShortHeaderReadAsZero) {
  // First a header with every field set, then one with h = 12 whose original size has only
  // its three low bytes inside the header.
  auto full = make_member("-lh0-", sample_bytes(4), 0x7F000005u, 0);
  std::vector<std::uint8_t> bytes = full;
  // Five method bytes, four of the compressed size, then 5, 0, 0 as the low bytes of the original
  // size. The missing top byte was 0x7F in the header before, so a stale buffer would give
  // 0x7F000005 instead of 5.
  const std::vector<std::uint8_t> body = {'-', 'l', 'h', '0', '-', 0, 0, 0, 0, 5, 0, 0};
  std::uint8_t sum = 0;
  // The header checksum is the sum of the body bytes modulo 256; here 355 becomes 99.
  for (auto b : body) sum = static_cast<std::uint8_t>(sum + b);
  bytes.push_back(12);
  bytes.push_back(sum);
  bytes.insert(bytes.end(), body.begin(), body.end());
  for (char c : std::string("HELLO")) bytes.push_back(static_cast<std::uint8_t>(c));
  open_input_memory(bytes.data(), bytes.size());
  ASSERT_TRUE(read_member_header());
  EXPECT_EQ(original_size, 0x7F000005u);
  // The next header is read from the current position, so these four bytes must be consumed first
  // or they would be taken for its size and checksum.
  input_read(data_buffer.data(), 4);  // the first member's data
  ASSERT_TRUE(read_member_header());
  EXPECT_EQ(header_size, 12);
  EXPECT_EQ(original_size, 5u);
  EXPECT_EQ(compressed_size, 0u);
  EXPECT_EQ(header_crc, 0u);
  std::vector<std::uint8_t> out;
  // The compressed size is 0, yet five bytes come out: a stored member is copied by its original
  // size.
  EXPECT_TRUE(extract_member_data(nullptr, &out));
  EXPECT_EQ(std::string(out.begin(), out.end()), "HELLO");
  close_input();
}

TEST(MEMBER_HEADER_TEST, TruncatedHeaderReadsMissingBytesAsZero) {
  // h = 40 but only 9 body bytes follow; their sum is the checksum.
  const std::vector<std::uint8_t> present = {'-', 'l', 'h', '5', '-', 7, 0, 0, 0};
  std::uint8_t sum = 0;
  // Missing bytes count as zero and add nothing, so the sum over the nine present bytes also holds
  // for the full 40.
  for (auto b : present) sum = static_cast<std::uint8_t>(sum + b);
  std::vector<std::uint8_t> bytes = {40, sum};
  bytes.insert(bytes.end(), present.begin(), present.end());
  open_input_memory(bytes.data(), bytes.size());
  ASSERT_TRUE(read_member_header());
  EXPECT_EQ(compressed_size, 7u);
  EXPECT_EQ(original_size, 0u);
  // The loop covers the whole buffer, beyond the 40 bytes declared, so leftovers of an earlier
  // header would be noticed anywhere in it.
  for (std::size_t i = present.size(); i < header_body.size(); ++i) ASSERT_EQ(header_body[i], 0) << i;
  close_input();

  // The end of the input at the size byte is the end of the archive.
  open_input_memory(bytes.data(), 0);
  EXPECT_FALSE(read_member_header());
  close_input();
}

TEST(MEMBER_EXTRACT_TEST, TruncatedCompressedDataStillGivesTheOriginalSize) {
  const auto dir = test_directory();
  std::vector<std::uint8_t> original;
  auto stream = module_stream(original);
  // The input now ends in the middle of the stream. Decoding carries on to the size given in the
  // header, and the test checks just that length.
  stream.resize(stream.size() / 2);
  write_file(dir / "m.lzh", make_member("-lh5-", stream, 0x20000, 0));
  extract_system_module((dir / "m.lzh").string(), (dir / "original.bin").string());
  EXPECT_EQ(read_file(dir / "original.bin").size(), 0x20000u);
}

TEST(MEMBER_EXTRACT_DEATH_TEST, HeaderChecksumOffByOne) {
  const auto dir = test_directory();
  const auto data = sample_bytes(10);
  // The last argument puts the stored checksum off by one, while the header fields and data stay
  // valid.
  write_file(dir / "a.lzh", with_end_mark(make_member("-lh0-", data, 10, crc_of(data), 1)));
  EXPECT_EXIT(extract_dies(dir / "a.lzh", dir / "original.bin"), testing::ExitedWithCode(1), "Header sum error");
}

TEST(MEMBER_EXTRACT_DEATH_TEST, ShortStoredMemberCannotBeRead) {
  const auto dir = test_directory();
  const auto data = sample_bytes(10000);
  // The header promises 12,000 bytes but 10,000 follow. After a first chunk of 8,192 the second
  // asks for 3,808 and finds 1,808. No end mark is added, as it would count as one more data byte.
  write_file(dir / "a.lzh", make_member("-lh0-", data, 12000, 0));
  EXPECT_EXIT(extract_dies(dir / "a.lzh", dir / "original.bin"), testing::ExitedWithCode(1), "Can't read");
}

// The output is written over, not emptied first: what is left of a longer earlier file is
// cut off, after a whole member and after the bytes written before a codec error alike.
TEST(MEMBER_EXTRACT_DEATH_TEST, LongerEarlierOutputKeepsNothingOfItsOldBytes) {
  const auto dir = test_directory();
  // 0x30000 is larger than every output below, so each extraction has an old tail to remove. The
  // old bytes are written again before each case, because the previous one has shortened the file.
  const std::vector<std::uint8_t> old_bytes(0x30000, 0xEE);
  const auto data = sample_bytes(10000);
  std::vector<std::uint8_t> original;
  write_file(dir / "stored.lzh", with_end_mark(make_member("-lh0-", data, 10000, crc_of(data))));
  write_file(dir / "packed.lzh", with_end_mark(make_member("-lh5-", module_stream(original), 0x20000, 0)));
  write_file(dir / "short.lzh", make_member("-lh0-", data, 12000, 0));
  write_file(dir / "original.bin", old_bytes);
  extract_system_module((dir / "stored.lzh").string(), (dir / "original.bin").string());
  EXPECT_EQ(read_file(dir / "original.bin"), data);
  write_file(dir / "original.bin", old_bytes);
  extract_system_module((dir / "packed.lzh").string(), (dir / "original.bin").string());
  EXPECT_EQ(read_file(dir / "original.bin"), original);
  // The short member's first chunk of 8,192 bytes is written, the second cannot be read.
  write_file(dir / "original.bin", old_bytes);
  EXPECT_EXIT(extract_dies(dir / "short.lzh", dir / "original.bin"), testing::ExitedWithCode(1), "Can't read");
  // The child process has exited by now, but its file remains. An exact prefix of 8,192 bytes
  // shows that the old tail is cut on the error path as well.
  EXPECT_EQ(read_file(dir / "original.bin"), std::vector<std::uint8_t>(data.begin(), data.begin() + 8192));
}

TEST(MEMBER_EXTRACT_DEATH_TEST, OpenAndWriteFailuresEndWithAMessage) {
  const auto dir = test_directory();
  // 9,000 bytes exceed the 4,096-byte limit used below. That limit is set inside the death test's
  // statement, so it applies to the child and not to the tests that follow.
  const auto data = sample_bytes(9000);
  write_file(dir / "a.lzh", with_end_mark(make_member("-lh0-", data, 9000, crc_of(data))));
  EXPECT_EXIT(extract_dies(dir / "missing.lzh", dir / "original.bin"), testing::ExitedWithCode(1),
              "Can't open .*missing.lzh");
  EXPECT_EXIT(extract_dies(dir / "a.lzh", dir / "no_such_dir" / "original.bin"), testing::ExitedWithCode(1),
              "Can't open .*no_such_dir/original.bin");
  // A disk that fills up after 4 KB: the write that does not fit ends the extraction.
  EXPECT_EXIT((limit_file_size(4096), extract_dies(dir / "a.lzh", dir / "original.bin")), testing::ExitedWithCode(1),
              "Unable to write");
  // A device is no work file: it is refused before anything is written.
  if (fs::exists("/dev/full")) {
    EXPECT_EXIT(extract_dies(dir / "a.lzh", "/dev/full"), testing::ExitedWithCode(1), "Can't open /dev/full");
  }
}

TEST(MEMBER_EXTRACT_TEST, MessageHookSeesUnknownMethods) {
  const auto data = sample_bytes(8);
  const auto member = make_member("-lh7-", data, 8, 0);
  // The hook is global to the process, so the earlier one is kept and put back for later tests.
  auto* const before = lzh_message_hook;
  lzh_message_hook = record_message;
  recorded_messages.clear();
  open_input_memory(member.data(), member.size());
  ASSERT_TRUE(read_member_header());
  std::vector<std::uint8_t> out;
  EXPECT_FALSE(extract_member_data(nullptr, &out));
  close_input();
  lzh_message_hook = before;
  EXPECT_EQ(recorded_messages, "Unknown method: 55\n");
  EXPECT_TRUE(out.empty());
}

TEST(MEMBER_CHECK_TEST, ReportsOkForAnIntactMemberAndNothingForAnEndMark) {
  const auto dir = test_directory();
  std::vector<std::uint8_t> original;
  const auto stream = module_stream(original);
  write_file(dir / "m.lzh", with_end_mark(make_member("-lh5-", stream, 0x20000, crc_of(original))));
  member_check_report report;
  EXPECT_TRUE(test_first_member((dir / "m.lzh").string(), report));
  EXPECT_EQ(report.method, "-lh5-");
  EXPECT_EQ(report.original_size, 0x20000u);
  EXPECT_EQ(report.data_crc, crc_of(original));
  write_file(dir / "end.lzh", {0});
  EXPECT_FALSE(test_first_member((dir / "end.lzh").string(), report));
  // The report is reused from the successful check, so this also shows that member_found does not
  // stay true from the call before.
  EXPECT_FALSE(report.member_found);
}

TEST(LOAD_ADDRESS_TEST, ParsesHexadecimalSegmentAndOffset) {
  struct row {
    const char* text;
    std::uint16_t segment, offset;
  };
  // A colon moves the accumulated value to the segment and starts a new one, so in \"1:2:3\" the
  // last colon decides: segment 2, offset 3. Without a colon everything is the offset, as with
  // \"7\".
  const row rows[] = {
      {"5000:0", 0x5000, 0x0000}, {"F000:FFF0", 0xF000, 0xFFF0}, {"e000:8a", 0xE000, 0x008A},
      {"50g0:1", 0x5000, 0x0001},  // any other character counts as the digit 0
      {"12345:0", 0x2345, 0x0000},  // 16-bit accumulator
      {"1:2:3", 0x0002, 0x0003},    {"", 0, 0}, {"7", 0, 7},
  };
  for (const auto& r : rows) {
    const load_address a = parse_load_address(r.text);
    EXPECT_EQ(a.segment, r.segment) << r.text;
    EXPECT_EQ(a.offset, r.offset) << r.text;
  }
}

TEST(LZH_TOOL_TEST, ExtractsAndTestsTheFirstMember) {
  const fs::path tool = fs::path(KORVAX_BINARY_DIR) / "tools" / "korvax6-lzh";
  if (!fs::exists(tool)) GTEST_SKIP() << "korvax6-lzh is not built";
  const auto dir = test_directory();
  std::vector<std::uint8_t> original;
  const auto stream = module_stream(original);
  write_file(dir / "m.lzh", with_end_mark(make_member("-lh5-", stream, 0x20000, crc_of(original))));
  write_file(dir / "bad.lzh", with_end_mark(make_member("-lh5-", stream, 0x20000, 0xBEEF)));
  const std::string t = tool.string();
  const std::string d = dir.string();
  // std::system returns a wait status, not the exit code itself; WEXITSTATUS extracts the code
  // that the checks compare.
  auto run = [](const std::string& command) { return WEXITSTATUS(std::system(command.c_str())); };
  EXPECT_EQ(run(t + " x '" + d + "/m.lzh' '" + d + "/out.bin'"), 0);
  EXPECT_EQ(read_file(dir / "out.bin"), original);
  EXPECT_EQ(run(t + " t '" + d + "/m.lzh' > '" + d + "/t.txt'"), 0);
  const auto said = read_file(dir / "t.txt");
  EXPECT_EQ(std::string(said.begin(), said.end()), d + "/m.lzh: CRC OK (131072 bytes)\n");
  // Exit code 1 covers both a CRC mismatch and an archive that cannot be opened.
  EXPECT_EQ(run(t + " t '" + d + "/bad.lzh' > /dev/null"), 1);
  EXPECT_EQ(run(t + " t '" + d + "/missing.lzh' > /dev/null"), 1);
  // Exit code 2 is for wrong usage: no arguments, an unknown command letter, or `x` without an
  // output path.
  EXPECT_EQ(run(t + " > /dev/null 2>&1"), 2);
  EXPECT_EQ(run(t + " q a b > /dev/null 2>&1"), 2);
  EXPECT_EQ(run(t + " x only-one > /dev/null 2>&1"), 2);
}
