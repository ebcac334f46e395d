// Scanning images: size kinds, the marker search, the boot-block flag, the module chain
// and the boot block, on whole-image fixtures and on damaged ones.
#include <gtest/gtest.h>

#include "image/image_loader.h"
#include "image/image_reader.h"
#include "image/load_progress.h"
#include "tests/image/image_test_support.h"

namespace {
// A small stored system module (its data is never decompressed by the scan).
image_options scan_options(std::uint32_t size) {
  image_options o;
  o.image_size = size;
  o.stored = true;
  // Stored data is as long in the file as unpacked, so the module spans 37 + 4 + 300 = 341 bytes
  // and the tests can check exact chain offsets.
  o.original_length = 300;
  return o;
}

// The 37 is the default header size and the 4 is added whatever the header. SizesAreUnsigned
// replaces the 37 with its own header sizes and keeps the 4.
std::uint32_t stored_module_span(std::uint32_t data_length) { return 37 + 4 + data_length; }
// Spans of the two default other modules (40 and 64 data bytes, names "MODn.ROM").
constexpr std::uint32_t default_others = (33 + 3 + 40) + (33 + 3 + 64);

class SCAN_TEST : public IMAGE_TEST_BASE {
 protected:
  // The size kind must be in the shared image_layout before scan_image runs, because scan_image is
  // given only a path. The results are read back from image_layout too. SetUp clears it once per
  // test, so scans in a loop start from the previous scan's values.
  bool scan(const byte_vector& bytes, std::string& refusal) {
    const std::string path = write_image("IMAGE.BIN", bytes);
    image_layout.size_kind = size_kind_for(bytes.size());
    return scan_image(path, refusal);
  }
};
}  // namespace

TEST(IMAGE_KINDS_TEST, SizeDecidesKindAndLabel) {
  struct row { std::uint64_t size; std::uint8_t kind; const char* label; };
  // Only the three exact sizes count: one byte more (0x20001) or the next doubling (0x100000)
  // gives kind 0, whose label is the empty string and not a null pointer.
  const row rows[] = {{0x20000, 1, "1M"}, {0x40000, 2, "2M"}, {0x80000, 4, "4M"},
                      {200000, 0, ""},    {0, 0, ""},         {0x20001, 0, ""}, {0x100000, 0, ""}};
  for (const auto& r : rows) {
    EXPECT_EQ(size_kind_for(r.size), r.kind) << r.size;
    EXPECT_STREQ(size_kind_label(size_kind_for(r.size)), r.label) << r.size;
  }
}

TEST_F(SCAN_TEST, MarkerSearchStopsAtTheLimit) {
  byte_vector bytes(64, 'x');
  const std::string text = "*BBSS*";
  std::copy(text.begin(), text.end(), bytes.begin() + 20);  // match ends at 26
  const std::string path = write_image("M.BIN", bytes);
  struct row { std::uint64_t start, limit; std::int64_t answer; };
  // The answer is the offset just after the match, not its start: the marker fills bytes 20 to 25,
  // so 26 is reported. That offset has to be below the limit.
  const row rows[] = {
      {0, 64, 26}, {20, 64, 26}, {21, 64, -1},  // started past the match
      {0, 27, 26},                              // ends one before the limit
      {0, 26, -1},                              // ends exactly at the limit: not reported
      {0, 10, -1}, {64, 64, -1}, {70, 64, -1},  // at or past the limit from the start
  };
  for (const auto& r : rows) {
    // Each row opens its own source, so nothing a former search left in it can affect the next
    // answer.
    byte_source source;
    ASSERT_TRUE(open_byte_source(source, path));
    EXPECT_EQ(search_marker(source, r.start, text, r.limit), r.answer) << r.start << " " << r.limit;
  }
}

TEST_F(SCAN_TEST, ReadsPastTheEndAsErasedSpace) {
  const std::string path = write_image("S.BIN", {1, 2, 3});
  byte_source source;
  ASSERT_TRUE(open_byte_source(source, path));
  EXPECT_EQ(source.size, 3u);
  EXPECT_EQ(byte_at(source, 2), 3);
  EXPECT_EQ(byte_at(source, 3), 0xFF);
  // Words are little-endian: bytes 2 and 3 at offsets 1 and 2 give 0x0302. The dword at offset 2
  // has one real byte, 3, as its lowest, and three erased ones above it.
  EXPECT_EQ(word_at(source, 1), 0x0302);
  EXPECT_EQ(dword_at(source, 2), 0xFFFFFF03u);
  // Cut to 32 bits this offset would be 0, where the file holds 1, so the row also proves that
  // offsets stay 64 bits wide.
  EXPECT_EQ(byte_at(source, std::uint64_t{1} << 40), 0xFF);
}

TEST_F(SCAN_TEST, BootBlockFlagComesFromByte26AfterTheMarker) {
  struct row { std::uint32_t size; bool flag; bool marker; std::uint16_t word; bool answer; };
  const row rows[] = {
      {0x20000, true, true, 0xE000, true},  {0x20000, false, true, 0xE000, false},
      {0x80000, true, true, 0xE000, true},  {0x20000, true, false, 0xE000, false},
      // A marker in the first 16 KB of the last 64 KB lies before the search's start.
      {0x20000, true, true, 0x2000, false}, {0x40000, true, true, 0x4000, true},
  };
  for (const auto& r : rows) {
    image_options o = scan_options(r.size);
    o.boot_block_flag = r.flag;
    o.marker = r.marker;
    o.boot_block_word = r.word;
    // With the marker at the very start of the boot block, the word alone places it in the last 64
    // KB: 0x4000 is the first offset searched, 0x2000 lies below it.
    o.marker_at = 0;
    EXPECT_EQ(read_boot_block_flag(write_image("F.BIN", build_image(sample_f000_image(), o))), r.answer)
        << r.size << " " << r.word;
  }
  // Files too short to have a last 64 KB, and files that can't be opened, answer false here.
  // scan_image differs: it ends the program when the image can't be opened.
  EXPECT_FALSE(read_boot_block_flag(write_image("TINY.BIN", {'*', 'B', 'B', 'S', 'S', '*'})));
  EXPECT_FALSE(read_boot_block_flag(directory + "MISSING.BIN"));
}

TEST_F(SCAN_TEST, KindOneLayout) {
  std::string refusal;
  ASSERT_TRUE(scan(build_image(sample_f000_image(), scan_options(0x20000)), refusal));
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(image_layout.module_offset, 0u);
  EXPECT_EQ(image_layout.module_span, stored_module_span(300));
  EXPECT_EQ(image_layout.others_length, default_others);
  // 341 for the system module plus 76 + 100 for the two others puts the chain's end at 517.
  EXPECT_EQ(image_layout.chain_end, stored_module_span(300) + default_others);
  // The boot block's word counts from the start of the last 64 KB: 0x10000 + 0xE000 = 0x1E000. Its
  // length is whatever remains of the file, 0x20000 - 0x1E000 = 0x2000.
  EXPECT_EQ(image_layout.boot_block_offset, 0x1E000u);
  EXPECT_EQ(image_layout.boot_block_length, 0x2000u);
  EXPECT_TRUE(image_layout.boot_block_flag);
}

TEST_F(SCAN_TEST, KindTwoModuleOffsetFollowsTheFlag) {
  for (const bool flag : {true, false}) {
    image_options o = scan_options(0x40000);
    o.boot_block_flag = flag;
    o.boot_block_word = 0xC000;
    std::string refusal;
    ASSERT_TRUE(scan(build_image(sample_f000_image(), o), refusal)) << flag;
    EXPECT_EQ(image_layout.boot_block_flag, flag);
    EXPECT_EQ(image_layout.module_offset, flag ? 0u : 0x20000u);
    // The same value is expected for both flags, since chain_end counts from module_offset and not
    // from the start of the file.
    EXPECT_EQ(image_layout.chain_end, stored_module_span(300) + default_others);
    EXPECT_EQ(image_layout.boot_block_offset, 0x3C000u);
    EXPECT_EQ(image_layout.boot_block_length, 0x4000u);
  }
}

TEST_F(SCAN_TEST, KindFourTakesTheFirstBoundaryWithSegment5000) {
  image_options o = scan_options(0x80000);
  o.module_offset = 0x40000;
  o.decoy = true;
  std::string refusal;
  ASSERT_TRUE(scan(build_image(sample_f000_image(), o), refusal));
  EXPECT_EQ(image_layout.module_offset, 0x40000u);
  EXPECT_EQ(image_layout.boot_block_offset, 0x7E000u);

  // Only the decoy (segment 0x4000) left: no system module anywhere.
  o.load_segment = 0x4000;
  EXPECT_FALSE(scan(build_image(sample_f000_image(), o), refusal));
  EXPECT_EQ(refusal, "!! Not compressed Zarel binary code !!");
}

TEST_F(SCAN_TEST, MemberTestRefusesAnotherMethod) {
  image_options o = scan_options(0x20000);
  o.method = "-zz5-";
  std::string refusal;
  EXPECT_FALSE(scan(build_image(sample_f000_image(), o), refusal));
  EXPECT_EQ(refusal, "!! Not compressed Zarel binary code !!");
  // A 200,000-byte file is examined up to the member test, then refused without a text.
  image_options odd = scan_options(0x20000);
  byte_vector bytes = build_image(sample_f000_image(), odd);
  // The padding is erased space, so the chain is unchanged and only the size is wrong: 200000
  // bytes give kind 0.
  bytes.resize(200000, 0xFF);
  EXPECT_FALSE(scan(bytes, refusal));
  // The string still held the first scan's message, so this also checks that a scan clears an old
  // refusal.
  EXPECT_EQ(refusal, "");
  EXPECT_EQ(image_layout.module_span, stored_module_span(300));
  // Byte 3 is the letter after the first dash of the method name, which starts at byte 2. The
  // failed member test now gives its text, although the size would be refused as well.
  bytes[3] = 'x';
  EXPECT_FALSE(scan(bytes, refusal));
  EXPECT_EQ(refusal, "!! Not compressed Zarel binary code !!");
}

TEST_F(SCAN_TEST, SizesAreUnsigned) {
  struct row { std::optional<std::uint8_t> header; std::optional<std::uint32_t> size; std::uint32_t span; };
  // Each value has a high bit that a signed read would turn negative. A header of 0x90 read as a
  // signed byte is -112, giving a span of 192 instead of 144 + 4 + 300 = 448. The two large sizes
  // have bit 15 set, which catches a sign-extended low word.
  const row rows[] = {
      {std::nullopt, 0x0001B234u, 37 + 4 + 0x1B234},
      {0x90, std::nullopt, 0x90 + 4 + 300},
      {0xFF, 0x00018080u, 0xFF + 4 + 0x18080},
  };
  for (const auto& r : rows) {
    image_options o = scan_options(0x40000);
    o.other_modules = 0;
    o.header_size = r.header;
    o.compressed_size = r.size;
    std::string refusal;
    ASSERT_TRUE(scan(build_image(sample_f000_image(), o), refusal));
    EXPECT_EQ(image_layout.module_span, r.span);
    EXPECT_EQ(image_layout.chain_end, r.span);  // erased space right after it
    EXPECT_EQ(image_layout.others_length, 0u);
  }
}

TEST_F(SCAN_TEST, MarkerFoundAfterStarsAndAtEveryAlignment) {
  // The marker itself begins with a star, so after "**" the search must take the second star as a
  // possible new start instead of skipping it. Six successive positions cover every alignment of a
  // six-byte window.
  for (int stars : {0, 1, 2, 5, 7}) {
    for (std::uint16_t at = 0x100; at < 0x106; ++at) {
      image_options o = scan_options(0x20000);
      o.stars_before_marker = stars;
      o.marker_at = at;
      std::string refusal;
      ASSERT_TRUE(scan(build_image(sample_f000_image(), o), refusal)) << stars << " " << at;
      EXPECT_EQ(image_layout.boot_block_offset, 0x1E000u) << stars << " " << at;
      EXPECT_TRUE(image_layout.boot_block_flag);
    }
  }
}

TEST_F(SCAN_TEST, MarkerRightAtTheEndIsFound) {
  // The last possible window (file size - 6) is still searched.
  image_options o = scan_options(0x20000);
  o.marker = false;
  // The builder's own marker is off, so this patch is the only one the search can find.
  o.patches.push_back({0x20000 - 6, {'*', 'B', 'B', 'S', 'S', '*'}});
  std::string refusal;
  ASSERT_TRUE(scan(build_image(sample_f000_image(), o), refusal));
  // Bytes +10 and +11 lie past the end and read 0xFF: the boot block is the last byte.
  EXPECT_EQ(image_layout.boot_block_offset, 0x1FFFFu);
  // The word reads as 0xFFFF, so the block starts at 0x10000 + 0xFFFF = 0x1FFFF, one byte before
  // the end.
  EXPECT_EQ(image_layout.boot_block_length, 1u);
}

TEST_F(SCAN_TEST, NoMarkerEndsTheProgram) {
  image_options o = scan_options(0x20000);
  o.marker = false;
  const byte_vector bytes = build_image(sample_f000_image(), o);
  std::string refusal;
  // The scan runs in the death test's child process, so the exit doesn't stop the test run. The
  // streams must be joined before the scan prints its message.
  EXPECT_EXIT((stdout_to_stderr(), scan(bytes, refusal)), ::testing::ExitedWithCode(1), "^Boot Block not found !\n$");
}

TEST_F(SCAN_TEST, DamagedChainsEndWithoutHanging) {
  // Entries whose 32-bit span is 0 or wraps, and a module whose size runs past the end.
  struct row { std::vector<std::pair<std::uint32_t, byte_vector>> patches; std::optional<std::uint32_t> size; };
  std::vector<row> rows;
  const std::uint32_t after = stored_module_span(300);
  // A header byte of 0 plus 3 plus 0xFFFFFFFD is 0x100000000, which is 0 in 32 bits: a walk that
  // trusted it would stay on this entry forever.
  rows.push_back({{{after, {0x00, 0x00, '-', 'l', 'h', '0', '-', 0xFD, 0xFF, 0xFF, 0xFF}}}, std::nullopt});
  // Here 0xFF + 3 + 0xFFFFFFFF wraps to 0x101, a small step that looks valid.
  rows.push_back({{{after, {0xFF, 0x00, '-', 'l', 'h', '0', '-', 0xFF, 0xFF, 0xFF, 0xFF}}}, std::nullopt});
  rows.push_back({{}, 0xFFFFFFFFu});
  for (const auto& r : rows) {
    image_options o = scan_options(0x20000);
    o.other_modules = 0;
    o.patches = r.patches;
    o.compressed_size = r.size;
    const byte_vector bytes = build_image(sample_f000_image(), o);
    std::string refusal;
    EXPECT_EXIT((stdout_to_stderr(), scan(bytes, refusal)), ::testing::ExitedWithCode(1), "^Boot Block not found !\n$");
  }
}

TEST_F(SCAN_TEST, UnreadableImageEndsTheProgram) {
  // Set by hand because the scan helper, which normally does it, would also create the file.
  image_layout.size_kind = 1;
  std::string refusal;
  const std::string path = directory + "GONE.BIN";
  EXPECT_EXIT((stdout_to_stderr(), scan_image(path, refusal)), ::testing::ExitedWithCode(1),
              "^File .*GONE.BIN open error !\n$");
}

namespace {
long progress_steps = 0;
void count_step() { ++progress_steps; }
}  // namespace

TEST_F(SCAN_TEST, ProgressStepsTurnDuringTheMarkerSearch) {
  image_options o = scan_options(0x80000);
  o.module_offset = 0x10000;
  std::string refusal;
  progress_steps = 0;
  load_progress_step = count_step;
  const bool found = scan(build_image(sample_f000_image(), o), refusal);
  // The hook is cleared before the assertion, which leaves the test at once on failure and would
  // otherwise keep count_step installed for later tests.
  load_progress_step = nullptr;
  ASSERT_TRUE(found);
  // At least one step per six-byte window between the chain's end and the marker.
  const long windows = static_cast<long>(image_layout.boot_block_offset + 0x100 - image_layout.chain_end - 0x10000) / 6;
  EXPECT_GE(progress_steps, windows);
}
