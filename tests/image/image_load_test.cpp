// Loading whole images without the screen: the 2MBIOS.BIN window, the F000 image taken
// from original.bin, the version check, the derived values and the complete load.
#include <gtest/gtest.h>

#include <algorithm>

#include "image/f000_image.h"
#include "image/image_loader.h"
#include "tests/image/image_test_support.h"

namespace {
// Checks the steps of an image load one by one, then the whole load through load_image_at. The
// steps hand their results on through globals (image_layout, f000_image, the table indexes), so a
// test that calls one step directly first sets the globals that step reads. The fixture supplies a
// work directory in which images are written and the resulting work files read back. A refused
// load is judged by its stop value and refusal text, while failures that end the program are run
// in a child process.
class LOAD_TEST : public IMAGE_TEST_BASE {};

// The range is half open, so to itself is not examined and may equal the size; a larger value
// would run past the vector. An empty range counts as erased.
bool all_erased(const byte_vector& bytes, std::size_t from, std::size_t to) {
  return std::all_of(bytes.begin() + from, bytes.begin() + to, [](std::uint8_t c) { return c == 0xFF; });
}
}  // namespace

TEST_F(LOAD_TEST, WindowHoldsTheUpperHalfOfA2MImage) {
  image_options o;
  o.image_size = 0x40000;
  o.boot_block_flag = false;
  o.stored = true;
  o.original_length = 500;
  const byte_vector image = build_image(sample_f000_image(), o);
  const std::string path = write_image("2M.BIN", image);
  // No scan runs here, and the call below receives only the two paths, so the module's place has
  // to be put into the layout by hand.
  image_layout.module_offset = 0x20000;
  copy_module_window(path, directory + "2MBIOS.BIN");
  const byte_vector window = read_file(directory + "2MBIOS.BIN");
  ASSERT_EQ(window.size(), 0x20000u);
  EXPECT_TRUE(std::equal(window.begin(), window.end(), image.begin() + 0x20000));
}

TEST_F(LOAD_TEST, WindowPastTheEndIsErased) {
  image_options o;
  o.image_size = 0x80000;
  // The window is 0x20000 long, so from 0x70000 it would reach 0x90000, which is 0x10000 past the
  // end of a 512 KB image. Only its first half can come from the file.
  o.module_offset = 0x70000;
  o.stored = true;
  o.original_length = 500;
  const byte_vector image = build_image(sample_f000_image(), o);
  const std::string path = write_image("4M.BIN", image);
  image_layout.module_offset = 0x70000;
  copy_module_window(path, directory + "2MBIOS.BIN");
  const byte_vector window = read_file(directory + "2MBIOS.BIN");
  ASSERT_EQ(window.size(), 0x20000u);
  EXPECT_TRUE(std::equal(window.begin(), window.begin() + 0x10000, image.begin() + 0x70000));
  EXPECT_TRUE(all_erased(window, 0x10000, 0x20000));
}

TEST_F(LOAD_TEST, WindowOpenFailuresEndTheProgram) {
  // This image exists and is large enough, so the first failure below can come only from the
  // window's path, whose directory is missing.
  const std::string image = write_image("A.BIN", byte_vector(0x40000, 0xFF));
  const std::string bad_window = directory + "no/such/dir/2MBIOS.BIN";
  // The exit happens in a child process, so the test itself goes on. Death tests match only
  // stderr, hence the redirection before the call. The two messages differ: the one for the window
  // has a space before the exclamation mark, the one for the image has none.
  EXPECT_EXIT((stdout_to_stderr(), copy_module_window(image, bad_window)), ::testing::ExitedWithCode(1),
              "^Can't open file .*no/such/dir/2MBIOS.BIN !\n$");
  const std::string missing = directory + "MISSING.BIN";
  const std::string window = directory + "2MBIOS.BIN";
  EXPECT_EXIT((stdout_to_stderr(), copy_module_window(missing, window)), ::testing::ExitedWithCode(1),
              "^Can't open file .*MISSING.BIN!\n$");
}

TEST_F(LOAD_TEST, ShortOriginalFillsTheF000ImageWithFF) {
  struct row { std::size_t length; std::size_t kept; };
  // The F000 image is taken from offset 0x10000 of the original, at most 0x10000 bytes. A length
  // of 0x18000 therefore keeps 0x8000 bytes, 0x10000 keeps none, and what lies past 0x20000 is
  // ignored.
  const row rows[] = {{0x20000, 0x10000}, {0x18000, 0x8000}, {0x10001, 1}, {0x10000, 0}, {100, 0}, {0x30000, 0x10000}};
  for (const auto& r : rows) {
    byte_vector original(r.length);
    // The low byte of k * 7 repeats every 256 bytes, so k >> 16 is added to tell the 64 KB blocks
    // apart: byte 0 gives 0, byte 0x10000 gives 1. Reading from the wrong block would show.
    for (std::size_t k = 0; k < original.size(); ++k) original[k] = static_cast<std::uint8_t>(k * 7 + (k >> 16));
    write_file(directory + "original.bin", original);
    // Cleared to zero so that each expected 0xFF must be written by this call and cannot be left
    // from the row before.
    f000_image.fill(0);
    fill_f000_image(directory + "original.bin");
    for (std::size_t k = 0; k < f000_image.size(); ++k) {
      const std::uint8_t expected = k < r.kept ? original[0x10000 + k] : 0xFF;
      if (f000_image[k] != expected) {
        // One report per row is enough; without the break a wrong offset could report up to 65536
        // bytes.
        ADD_FAILURE() << "length " << r.length << " byte " << k;
        break;
      }
    }
  }
  const std::string missing = directory + "none.bin";
  EXPECT_EXIT((stdout_to_stderr(), fill_f000_image(missing)), ::testing::ExitedWithCode(1),
              "^\nFile ORIGINAL.TMP can't open$");
}

TEST(VERSION_CHECK_TEST, SixOrDotSuffices) {
  struct row { std::uint8_t e075, e076; bool pass; };
  // Either '6' at 0xE075 or '.' at 0xE076 is enough, and a refusal needs both to be missing. The
  // last row is what an erased F000 image presents.
  const row rows[] = {{'6', '.', true}, {'6', 'x', true}, {'6', 0, true}, {'5', '.', true},
                      {0, '.', true},   {'5', '0', false}, {'5', 0xFF, false}, {0xFF, 0xFF, false}};
  for (const auto& r : rows) {
    f000_image[0xE075] = r.e075;
    f000_image[0xE076] = r.e076;
    // The marker text shows that a pass leaves the caller's string alone and that a refusal
    // replaces it.
    std::string refusal = "old";
    EXPECT_EQ(check_bios_version(refusal), r.pass) << int(r.e075) << " " << int(r.e076);
    EXPECT_EQ(refusal, r.pass ? "old" : "!! BIOS version not 6.0 !!");
  }
}

TEST(DERIVED_VALUES_TEST, SixteenBitSubtractionAndSignedDivision) {
  struct row { std::uint16_t low, high; std::uint8_t index; };
  // The index keeps only the low byte of the quotient, so -3 is stored as 0xFD and 0xC801 as 0x01.
  const row rows[] = {
      {0x1234, 0x1290, 44},    // (0x5C - 3) / 2
      {0x1234, 0x1237, 0},     // 0 / 2
      {0x1234, 0x1238, 0},     // 1 / 2
      {0x1234, 0x1230, 0xFD},  // -7 / 2 = -3 (toward zero, not -4)
      {0x0000, 0x9004, 0x01},  // 0x9001 is negative in 16 bits: -28671 / 2 = -14335 = 0xC801
      {0xFFF0, 0x0010, 0x0E},  // the subtraction wraps in 16 bits: 0x1D / 2
  };
  for (const auto& r : rows) {
    f000_image.fill(0);
    // Both tables get the same pair of words, so one expected index serves for both results.
    set_f000_word(0xFE74, r.low);
    set_f000_word(0xFE76, r.high);
    set_f000_word(0xF863, r.low);
    set_f000_word(0xF865, r.high);
    // The exclusive or differs from row to row, so a value kept from an earlier row would not
    // match.
    set_f000_word(0x0018, static_cast<std::uint16_t>(r.low ^ r.high));
    compute_derived_values();
    EXPECT_EQ(pm_table_index, r.index) << r.low << " " << r.high;
    EXPECT_EQ(auto_table_index, r.index) << r.low << " " << r.high;
    EXPECT_EQ(image_word_0018, static_cast<std::uint16_t>(r.low ^ r.high));
  }
}

TEST_F(LOAD_TEST, LoadsEveryKind) {
  struct row { std::uint32_t size; bool flag; std::uint32_t module; bool window; };
  // Columns are file size, boot block flag, module offset and whether 2MBIOS.BIN is expected. Only
  // the 128 KB images go without a window; for the larger ones the flag decides where the module
  // lies.
  const row rows[] = {
      {0x20000, true, 0, false},     {0x20000, false, 0, false},   {0x40000, true, 0, true},
      {0x40000, false, 0x20000, true}, {0x80000, true, 0x40000, true}, {0x80000, false, 0x70000, true},
  };
  const f000_bytes f000 = sample_f000_image();
  for (const auto& r : rows) {
    image_options o;
    o.image_size = r.size;
    o.boot_block_flag = r.flag;
    o.module_offset = r.module;
    o.decoy = r.size == 0x80000;
    const byte_vector image = build_image(f000, o);
    write_image("IMAGE.BIN", image);
    // A window left by an earlier row would make the existence check below meaningless for this
    // one.
    std::filesystem::remove(dir / "2MBIOS.BIN");
    // Every row carries the same F000 bytes, so without clearing, the comparison could pass on the
    // previous row's copy.
    f000_image.fill(0);
    const load_result result = load_image_at(directory + "IMAGE.BIN", directory);
    ASSERT_EQ(result.stop, load_stop::accepted) << r.size << " " << result.refusal;
    EXPECT_EQ(result.refusal, "");
    EXPECT_EQ(image_file_name, "IMAGE.BIN");
    EXPECT_EQ(image_layout.size_kind, size_kind_for(r.size));
    EXPECT_EQ(image_layout.boot_block_flag, r.flag);
    EXPECT_EQ(image_layout.module_offset, r.module);
    // The span is the header size byte, plus 4, plus the little-endian compressed size at offset
    // 7. The 4 covers two leading header bytes the size byte leaves out and two bytes after the
    // data: 37 + 4 + 300 = 341. The cast keeps the top byte's shift out of signed arithmetic.
    EXPECT_EQ(image_layout.module_span, image[r.module] + 4 +
                                            (image[r.module + 7] | image[r.module + 8] << 8 | image[r.module + 9] << 16 |
                                             static_cast<std::uint32_t>(image[r.module + 10]) << 24));
    EXPECT_EQ(image_layout.boot_block_offset, r.size - 0x2000);
    EXPECT_TRUE(std::equal(f000_image.begin(), f000_image.end(), f000.begin())) << r.size;
    EXPECT_EQ(read_file(directory + "original.bin"), module_original(f000));
    EXPECT_EQ(std::filesystem::exists(dir / "2MBIOS.BIN"), r.window);
    EXPECT_EQ(pm_table_index, 44);
    EXPECT_EQ(auto_table_index, 3);
    EXPECT_EQ(image_word_0018, 0xC0DE);
  }
}

TEST_F(LOAD_TEST, OddSizeIsRefusedAndA2MImageLoadsAfterIt) {
  const f000_bytes f000 = sample_f000_image();
  byte_vector odd = build_image(f000);
  // Only the length is made wrong; the bytes of the valid image stay in front, so the refusal must
  // come from the size alone.
  odd.resize(200000, 0xFF);
  write_image("ODD.BIN", odd);
  const load_result odd_result = load_image_at(directory + "ODD.BIN", directory);
  EXPECT_EQ(odd_result.stop, load_stop::size);
  EXPECT_EQ(odd_result.refusal, "!! Not a 128, 256 or 512 KB image !!");
  EXPECT_EQ(image_layout.size_kind, 0);
  EXPECT_FALSE(std::filesystem::exists(dir / "original.bin"));

  image_options o;
  o.image_size = 0x40000;
  write_image("GOOD.BIN", build_image(f000, o));
  // Loading in the same process shows that the refused attempt leaves nothing in the globals that
  // hinders the next one.
  const load_result good_result = load_image_at(directory + "GOOD.BIN", directory);
  ASSERT_EQ(good_result.stop, load_stop::accepted) << good_result.refusal;
  EXPECT_EQ(image_layout.size_kind, 2);
}

TEST_F(LOAD_TEST, DerivedValuesAreTakenAfreshAtEveryLoad) {
  f000_bytes f000 = sample_f000_image();
  write_image("A.BIN", build_image(f000));
  // Only the high words change between the two images. The distances become 23 and 5, which give
  // (23 - 3) / 2 = 10 and (5 - 3) / 2 = 1.
  put_word(f000, 0xFE76, 0x1234 + 3 + 20);
  put_word(f000, 0xF865, 0x2000 + 3 + 2);
  write_image("B.BIN", build_image(f000));
  ASSERT_EQ(load_image_at(directory + "A.BIN", directory).stop, load_stop::accepted);
  EXPECT_EQ(pm_table_index, 44);
  ASSERT_EQ(load_image_at(directory + "B.BIN", directory).stop, load_stop::accepted);
  EXPECT_EQ(pm_table_index, 10);
  EXPECT_EQ(auto_table_index, 1);
}

TEST_F(LOAD_TEST, VersionRefusal) {
  f000_bytes f000 = sample_f000_image();
  // Both bytes have to be spoiled, since either a '6' or a '.' left in place would pass the check.
  f000[0xE075] = '5';
  f000[0xE076] = '0';
  write_image("OLD.BIN", build_image(f000));
  const load_result result = load_image_at(directory + "OLD.BIN", directory);
  EXPECT_EQ(result.stop, load_stop::version);
  EXPECT_EQ(result.refusal, "!! BIOS version not 6.0 !!");
}

TEST_F(LOAD_TEST, ModulesTheCodecCannotReadAreRefusedByTheVersionCheck) {
  // An unknown method and an end mark where the member should be leave original.bin
  // empty; the F000 image is then erased and fails the version check.
  // (With header size 0 the compressed size is set so that the span still ends where
  // the member's bytes do: 0 + 4 + 337 = 39 + 300 + 2.)
  struct row { std::optional<std::string> method; std::optional<std::uint8_t> header; std::optional<std::uint32_t> size; };
  const row rows[] = {{std::string("-lh6-"), std::nullopt, std::nullopt}, {std::nullopt, std::uint8_t{0}, 337u}};
  for (const auto& r : rows) {
    image_options o;
    o.stored = true;
    o.original_length = 300;
    o.method = r.method;
    o.header_size = r.header;
    o.compressed_size = r.size;
    write_image("BAD.BIN", build_image(sample_f000_image(), o));
    // This older file would pass the version check, so a load that failed to empty it would be
    // accepted by mistake.
    write_file(directory + "original.bin", module_original(sample_f000_image()));  // a stale one
    const load_result result = load_image_at(directory + "BAD.BIN", directory);
    EXPECT_EQ(result.stop, load_stop::version);
    EXPECT_EQ(result.refusal, "!! BIOS version not 6.0 !!");
    EXPECT_TRUE(read_file(directory + "original.bin").empty());
    EXPECT_EQ(f000_image[0xE075], 0xFF);
  }
}

TEST_F(LOAD_TEST, HeaderSumErrorEndsTheProgramWithCode1) {
  image_options o;
  o.bad_header_sum = true;
  write_image("SUM.BIN", build_image(sample_f000_image(), o));
  const std::string dir_copy = directory;
  // A bad header sum gives no load_result: the program ends inside the load. The pattern is not
  // tied to the start of the output, so other text may come before the message.
  EXPECT_EXIT((stdout_to_stderr(), load_image_at(dir_copy + "SUM.BIN", dir_copy)), ::testing::ExitedWithCode(1),
              "Header sum error\n$");
}

TEST_F(LOAD_TEST, ImpossibleOriginalSizeIsRefusedBeforeAnythingIsWritten) {
  // A header claiming 4 GB of module would have the decoder write that much on zero bits.
  image_options o;
  // The four bytes at offset 11 are the original size, low byte first, here 0xFFFFFFF0.
  o.patches = {{11, byte_vector{0xF0, 0xFF, 0xFF, 0xFF}}};
  write_image("HUGE.BIN", build_image(sample_f000_image(), o));
  // Three marker bytes show whether original.bin was opened for writing: even an extraction that
  // failed at once would have truncated them.
  write_file(directory + "original.bin", byte_vector{1, 2, 3});
  const load_result result = load_image_at(directory + "HUGE.BIN", directory);
  EXPECT_EQ(result.stop, load_stop::before_extraction);
  EXPECT_EQ(result.refusal, "!! Not compressed Zarel binary code !!");
  EXPECT_EQ(read_file(directory + "original.bin"), (byte_vector{1, 2, 3}));
  // One megabyte is still taken as a module size.
  o.patches = {{11, byte_vector{0x00, 0x00, 0x10, 0x00}}};
  write_image("MEG.BIN", build_image(sample_f000_image(), o));
  // The check is called directly, without the scan that would set the module's offset. Nothing is
  // decoded, so the false size of 0x100000 does no harm here.
  image_layout.module_offset = 0;
  std::string refusal;
  EXPECT_TRUE(check_before_extraction(directory + "MEG.BIN", directory, refusal)) << refusal;
}

TEST_F(LOAD_TEST, ImageThatIsAWorkFileIsRefusedUntouched) {
  const byte_vector image = build_image(sample_f000_image());
  // The image stands under the name that extraction writes to, so going on would overwrite the
  // input while it is still needed. The final comparison covers the whole file.
  write_file(directory + "original.bin", image);
  const load_result result = load_image_at(directory + "original.bin", directory);
  EXPECT_EQ(result.stop, load_stop::before_extraction);
  EXPECT_EQ(result.refusal, "!! Work file can't be loaded !!");
  EXPECT_EQ(read_file(directory + "original.bin"), image);
}
