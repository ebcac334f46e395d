// The whole save on fixture images of every size kind and flag state: the rebuilt layout
// byte for byte, the module as lhasa decodes it, edits, the tighter packing of a module
// that does not fit otherwise, the overflow refusals, save as.
#include <random>

#include "editors/bios_options.h"
#include "image/image_rebuild.h"
#include "lzh/lzh.h"
#include "setup/loaded_image_save.h"

#include "tests/setup/save_test_support.h"

namespace {

std::uint8_t sum_of(const byte_vector& bytes) {
  unsigned sum = 0;
  for (const std::uint8_t b : bytes) sum += b;
  return static_cast<std::uint8_t>(sum);
}

class IMAGE_SAVE_TEST : public SAVE_TEST {
 protected:
  // The saved image against the layout table: module, checksum byte, the other modules,
  // erased space, and every other byte as it was.
  void expect_rebuilt(const byte_vector& old_image, const byte_vector& saved) {
    ASSERT_EQ(saved.size(), old_image.size());
    const image_layout_record& old = loaded_layout;
    const std::uint32_t n = image_layout.new_module_length;
    const byte_vector archive_file = read_file(directory + "bios.rom");
    ASSERT_GE(archive_file.size(), n);
    const byte_vector archive(archive_file.begin(), archive_file.begin() + n);
    const std::size_t module = old.module_offset;
    const std::size_t new_end = module + n + 1 + old.others_length;
    const bool front = (old.size_kind == 2 && old.boot_block_flag) || old.size_kind == 4;

    EXPECT_TRUE(std::equal(archive.begin(), archive.end(), saved.begin() + static_cast<std::ptrdiff_t>(module)));
    EXPECT_EQ(saved[module + n], sum_of(archive)) << "checksum byte";
    EXPECT_TRUE(std::equal(old_image.begin() + static_cast<std::ptrdiff_t>(module + old.module_span),
                           old_image.begin() + static_cast<std::ptrdiff_t>(module + old.module_span + old.others_length),
                           saved.begin() + static_cast<std::ptrdiff_t>(module + n + 1)))
        << "the other modules";
    // Kind 1 erases up to the boot block; the others up to where the old chain ended
    // (kinds 2 with the flag and 4 always write one 0xFF byte after the front part).
    std::size_t erase_to = std::max<std::size_t>(new_end + (front ? 1 : 0), module + old.chain_end);
    if (old.size_kind == 1) erase_to = old.boot_block_offset;
    for (std::size_t k = new_end; k < erase_to; ++k) ASSERT_EQ(saved[k], 0xFF) << "erased space at " << k;
    for (std::size_t k = 0; k < saved.size(); ++k) {
      if (k >= module && k < erase_to) continue;
      ASSERT_EQ(saved[k], old_image[k]) << "byte " << k << " outside the chain changed";
    }
    if (old.size_kind == 1) {
      // Kind 1 leaves the other modules appended to bios.rom.
      EXPECT_EQ(archive_file.size(), n + old.others_length);
    }
  }

  // The F000 image the saved module holds: the loaded one with every item's tree word as
  // its record says (orders renumbered) and the edits in `expected`.
  void expect_module_f000(const byte_vector& saved, f000_array expected) {
    for (int i = 1; i < record_count - menu_entry_count; ++i) {
      const std::uint16_t entry = store->get_entry_offset(i);
      const unsigned word = ((store->get_opened_group(i) * 64u) + store->get_order(i)) * 32u + store->get_group(i);
      expected[static_cast<std::uint16_t>(entry + 17)] = static_cast<std::uint8_t>(word & 0xFF);
      expected[static_cast<std::uint16_t>(entry + 18)] = static_cast<std::uint8_t>(word >> 8);
    }
    const f000_array decoded = lhasa_f000(saved, loaded_layout.module_offset);
    for (std::size_t k = 0; k < decoded.size(); ++k)
      ASSERT_EQ(decoded[k], expected[k]) << "F000:" << std::hex << k;
  }
};

TEST_F(IMAGE_SAVE_TEST, UnchangedImageOfEveryKindRebuildsByTheLayoutTableAndLoadsAgain) {
  struct kind_case {
    std::uint32_t size;
    bool flag;
    std::uint32_t module_offset;
    int others;
  };
  for (const auto& c : std::vector<kind_case>{{0x20000, true, 0, 2},
                                              {0x20000, false, 0, 0},
                                              {0x40000, true, 0, 2},
                                              {0x40000, true, 0, 0},
                                              {0x40000, false, 0, 2},
                                              {0x40000, false, 0, 0},
                                              {0x80000, true, 0x40000, 2},
                                              {0x80000, true, 0x10000, 0},
                                              {0x80000, false, 0, 2},
                                              {0x80000, true, 0x70000, 1}}) {
    SCOPED_TRACE(std::to_string(c.size) + (c.flag ? " flag" : " no flag") + " at " + std::to_string(c.module_offset) +
                 " others " + std::to_string(c.others));
    const image_options options = options_for(c.size, c.flag, c.module_offset, c.others);
    const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options));
    load("IMAGE.BIN");
    const int records = record_count;

    ASSERT_TRUE(save_image(""));
    const byte_vector saved = read_file(directory + "IMAGE.BIN");
    EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
    expect_rebuilt(old_image, saved);
    expect_module_f000(saved, loaded_f000);

    // The saved image loads again with the same layout around the new module.
    const image_layout_record before = loaded_layout;
    const std::uint32_t n = image_layout.new_module_length;
    load("IMAGE.BIN");
    EXPECT_EQ(image_layout.module_offset, before.module_offset);
    EXPECT_EQ(image_layout.module_span, n + 1);
    EXPECT_EQ(image_layout.others_length, before.others_length);
    EXPECT_EQ(image_layout.chain_end, n + 1 + before.others_length);
    EXPECT_EQ(image_layout.boot_block_offset, before.boot_block_offset);
    EXPECT_EQ(image_layout.boot_block_flag, before.boot_block_flag);
    EXPECT_EQ(record_count, records);
    for (const auto& entry : std::filesystem::directory_iterator(dir))
      if (entry.path().filename() != "korvax.tmp") std::filesystem::remove(entry.path());
  }
}

TEST_F(IMAGE_SAVE_TEST, GrownModuleMovesTheOtherModulesAndFitsAgain) {
  for (const auto& options : {options_for(0x20000, true, 0, 2), options_for(0x40000, true, 0, 2),
                              options_for(0x40000, false, 0, 2), options_for(0x80000, true, 0x40000, 2)}) {
    SCOPED_TRACE(std::to_string(options.image_size) + (options.boot_block_flag ? " flag" : " no flag"));
    const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options));
    load("IMAGE.BIN");
    // 16 KB of bytes that do not compress, where no setup text lies.
    std::mt19937 random(7);
    for (std::size_t k = 0x0100; k < 0x4100; ++k) f000_image[k] = static_cast<std::uint8_t>(random());
    f000_array expected = f000_image;
    ASSERT_TRUE(save_image(""));
    EXPECT_GT(image_layout.new_module_length + 1, loaded_layout.module_span);
    const byte_vector saved = read_file(directory + "IMAGE.BIN");
    expect_rebuilt(old_image, saved);
    expect_module_f000(saved, expected);

    // Saved again with the bytes as they were: the module shrinks, the other modules move
    // back and the space the longer chain took is erased again.
    loaded_layout = image_layout;
    f000_image = loaded_f000;
    ASSERT_TRUE(save_image(""));
    EXPECT_LT(image_layout.new_module_length + 1, loaded_layout.module_span);
    const byte_vector shrunk = read_file(directory + "IMAGE.BIN");
    expect_rebuilt(saved, shrunk);
    expect_module_f000(shrunk, loaded_f000);
    load("IMAGE.BIN");
    EXPECT_EQ(image_layout.others_length, loaded_layout.others_length);
  }
}

TEST_F(IMAGE_SAVE_TEST, EditsReachTheirBytesAndNothingElseChanges) {
  fixture_item boot = item_in(1, 0, "Boot Sequence");
  boot.value_names = value_strings({"A,C", "C,A", "Floppy"});
  boot.max_value = 2;
  fixture_item quick = item_in(1, 1, "Quick Power On Self Test");
  fixture_item video = item_in(1, 2, "Video");
  fixture_item other = item_in(2, 0, "Other Page Item");
  const built_f000 built = build_f000(layout_with({boot, quick, video, other}, {menu_entry(1, "Main"), menu_entry(2, "More")}));
  const byte_vector old_image = write_image("IMAGE.BIN", build_image(built.image, options_for(0x20000, true)));
  load("IMAGE.BIN");
  f000_array expected = f000_image;

  // The power-on message (bytes and length byte).
  std::snprintf(bios_message.data(), bios_message.size(), "%s", "New message");
  for (std::size_t k = 0; k < 11; ++k) expected[0xE0C1 + k] = static_cast<std::uint8_t>("New message"[k]);
  expected[0xE0C1 + 11] = 0;
  expected[0xE0C0] = 20;
  // An option toggled in the BIOS options box ("+" on its first row, bit 0 of F000:FFE2,
  // then Esc): the box writes the F000 image itself.
  push_key_bytes("+\x1b");
  edit_bios_options();
  ASSERT_EQ(pending_key_bytes(), 0u);
  expected[0xFFE2] ^= 0x01;
  // A renamed item: its new text padded with blanks to the old length, the end byte kept.
  const int quick_index = find("Quick Power On Self Test");
  ASSERT_NE(quick_index, 0);
  store->set_name(quick_index, "Quick Test");
  const std::uint16_t quick_text = store->get_name_offset(quick_index);
  const std::string padded = "Quick Test" + std::string(14, ' ');
  for (std::size_t k = 0; k < padded.size(); ++k) expected[quick_text + k] = static_cast<std::uint8_t>(padded[k]);
  // A disabled item: bit 0x0008 of its flag word; and moved into group 2 after the other.
  const int video_index = find("Video");
  const std::uint16_t video_entry = store->get_entry_offset(video_index);
  store->set_flags(video_index, store->get_flags(video_index) | flag_disabled);
  expected[video_entry] = static_cast<std::uint8_t>(expected[video_entry] | 0x08);
  store->set_group(video_index, 2);
  store->set_order(video_index, 1);
  // A value name made non-selectable: its ending byte becomes 1.
  const int boot_index = find("Boot Sequence");
  store->get_value_names(boot_index);
  ASSERT_EQ(store->value_names_buffer[7], 1);  // "A,C" 1 "C,A" 1 ...
  store->set_value_names_char(boot_index, 7, 2);
  expected[static_cast<std::uint16_t>(store->get_value_names_offset(boot_index) + 7)] = 1;

  ASSERT_TRUE(save_image(""));
  const byte_vector saved = read_file(directory + "IMAGE.BIN");
  expect_rebuilt(old_image, saved);
  expect_module_f000(saved, expected);
  EXPECT_EQ(tree_word(2, 1, 0), f000_word(static_cast<std::uint16_t>(video_entry + 17)));

  // The saved image reads back with the edits.
  load("IMAGE.BIN");
  EXPECT_EQ(std::string(bios_message.data()), "New message");
  EXPECT_NE(find(padded), 0);
}

TEST_F(IMAGE_SAVE_TEST, EmptyMessageIsAZeroByteWithLengthByteFE) {
  write_image("IMAGE.BIN", build_image(make_demo_f000(), options_for(0x20000, true)));
  load("IMAGE.BIN");
  bios_message.fill(0);
  ASSERT_TRUE(save_image(""));
  const f000_array decoded = lhasa_f000(read_file(directory + "IMAGE.BIN"), 0);
  EXPECT_EQ(decoded[0xE0C1], 0x00);
  EXPECT_EQ(decoded[0xE0C0], 0xFE);
}

TEST_F(IMAGE_SAVE_TEST, OverflowWritesNothingAndKeepsTheEdits) {
  struct overflow_case {
    const char* what;
    image_options options;
  };
  // Kind 1 with the boot block taking the upper 64 KB (a small 0xFF gap); kind 2 without the
  // flag whose half holds a 64 KB boot block; kind 4 whose front part would reach the boot
  // block (the exact bounds of every kind are in the rebuild's own tests).
  image_options kind1 = options_for(0x20000, true, 0, 2);
  kind1.boot_block_word = 0x0000;
  image_options kind2 = options_for(0x40000, false, 0, 0);
  kind2.boot_block_word = 0x0000;
  image_options kind4 = options_for(0x80000, true, 0x60000, 2);
  kind4.boot_block_word = 0x0000;
  for (const auto& c : std::vector<overflow_case>{{"kind 1", kind1}, {"kind 2", kind2}, {"kind 4", kind4}}) {
    SCOPED_TRACE(c.what);
    const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), c.options));
    load("IMAGE.BIN");
    // 64 KB that do not compress: the module no longer fits.
    std::mt19937 random(11);
    for (auto& b : f000_image) b = static_cast<std::uint8_t>(random());
    const f000_array edited = f000_image;
    screens_at_key_waits.clear();
    EXPECT_FALSE(save_image(""));
    ASSERT_EQ(screens_at_key_waits.size(), 1u);
    EXPECT_TRUE(some_wait_showed("!! BIOS overflow by large code !!"));
    EXPECT_FALSE(some_render_showed("packed tighter"));
    EXPECT_TRUE(some_render_showed("Saving BIOS, please wait.."));  // the SAVE box before it
    EXPECT_FALSE(screen_shows_text("Saving BIOS"));                // and gone afterwards
    EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
    EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
    // The edits stay for another try (below 0x1000 lies no setup text the save rewrites).
    EXPECT_TRUE(std::equal(edited.begin(), edited.begin() + 0x1000, f000_image.begin()));
    EXPECT_FALSE(file_exists(directory + "NEW.BIN"));
    EXPECT_FALSE(save_image("NEW.BIN"));
    EXPECT_FALSE(file_exists(directory + "NEW.BIN"));
  }
}

// A 256 KB image without the flag whose boot block takes the upper 64 KB of its half: the
// longest archive is 0x20000 - 0x10000 - 1 bytes. The edit is searched that makes the
// standard encoder's archive of the save exactly that long, or one byte longer.
class KIND_TWO_BOUND_TEST : public IMAGE_SAVE_TEST {
 protected:
  void SetUp() override {
    IMAGE_SAVE_TEST::SetUp();
    image_options options = options_for(0x40000, false, 0, 0);
    options.boot_block_word = 0x0000;
    // Six erased bytes at the boot block's start: a chain that ends right there still ends.
    options.patches.push_back({0x30000, byte_vector(6, 0xFF)});
    old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options));
    load("IMAGE.BIN");
    ASSERT_EQ(loaded_layout.boot_block_length, 0x10000u);
    longest = 0x20000 - loaded_layout.boot_block_length - 1;
    original = read_file(directory + "original.bin");
    std::filesystem::create_directories(directory + "probe/");
    std::mt19937 random(5);
    for (auto& b : noise) b = static_cast<std::uint8_t>(random());
  }

  // The first `count` bytes from F000:0100 replaced by bytes that do not compress (the last
  // one varied by `variant`), but for F000:E000-E0FF (while `keep_version`), whose version
  // text lets the saved image load again.
  void edit(std::size_t count, std::uint8_t variant) {
    f000_image = loaded_f000;
    for (std::size_t k = 0; k < count; ++k) f000_image[0x100 + k] = noise[k];
    if (count > 0) f000_image[0x100 + count - 1] ^= variant;
    if (keep_version)
      std::copy(loaded_f000.begin() + 0xE000, loaded_f000.begin() + 0xE100, f000_image.begin() + 0xE000);
  }
  // The length of the standard encoder's archive of the save after that edit: the save's own
  // steps, write-back and compression, on a copy of original.bin.
  std::uint32_t standard_length(std::size_t count, std::uint8_t variant) {
    edit(count, variant);
    write_setup_screen();
    write_bios_message();
    byte_vector probe = original;
    std::copy(f000_image.begin(), f000_image.end(), probe.begin() + 0x10000);
    // The member header's name field takes the input's name length: the same name as the save's.
    const std::string probe_directory = directory + "probe/";
    write_file(probe_directory + "original.bin", probe);
    EXPECT_TRUE(compress_module(probe_directory + "original.bin", image_file_name, probe_directory + "bios.rom"));
    return static_cast<std::uint32_t>(file_size(probe_directory + "bios.rom").value_or(0));
  }
  // Makes the edit whose standard archive has exactly `length` bytes: the shortest count
  // that reaches it (the length grows with the count), then the counts and last bytes
  // around it. False when there is none.
  bool edit_for(std::uint32_t length) {
    std::size_t low = 0, high = noise.size();
    while (low < high) {
      const std::size_t middle = (low + high) / 2;
      if (standard_length(middle, 0) < length) low = middle + 1;
      else high = middle;
    }
    for (std::size_t c = low > 16 ? low - 16 : 0; c <= low + 16 && c <= noise.size(); ++c)
      for (int v = 0; v < 8; ++v)
        if (standard_length(c, static_cast<std::uint8_t>(v)) == length) {
          edit(c, static_cast<std::uint8_t>(v));
          return true;
        }
    return false;
  }

  byte_vector old_image;
  byte_vector original;
  std::uint32_t longest = 0;
  std::vector<std::uint8_t> noise = std::vector<std::uint8_t>(0xFF00);  // up to the F000 image's end
  bool keep_version = true;
};

// The standard archive of exactly the longest length is saved as it is, and nothing says
// it was packed tighter.
TEST_F(KIND_TWO_BOUND_TEST, StandardArchiveAtTheExactBoundIsSavedAsItIs) {
  ASSERT_TRUE(edit_for(longest)) << "no edit gives an archive of " << longest;
  const byte_vector standard = read_file(directory + "probe/bios.rom");
  // The noise covers item entries and the message: what the save writes back over it is
  // what these two write (the save writes the same bytes again).
  write_setup_screen();
  write_bios_message();
  const f000_array expected = f000_image;
  ASSERT_TRUE(save_image(""));
  EXPECT_EQ(image_layout.new_module_length, longest);
  EXPECT_EQ(read_file(directory + "bios.rom"), standard);  // the standard encoder's bytes
  const byte_vector saved = read_file(directory + "IMAGE.BIN");
  expect_rebuilt(old_image, saved);
  expect_module_f000(saved, expected);
  EXPECT_EQ(image_layout.chain_end, longest + 1);  // the chain ends right at the boot block
  EXPECT_FALSE(screen_shows_text("packed tighter"));
  EXPECT_TRUE(screens_at_key_waits.empty());
}

// One byte more with the standard encoder: the module is packed again with the tighter
// packing, which fits, and the save says so on row 25 with the bytes left free. The saved
// image loads again through the editor's load, its module as lhasa decodes it the F000 image.
TEST_F(KIND_TWO_BOUND_TEST, StandardArchiveOneByteOverTheBoundIsPackedTighterAndSaved) {
  ASSERT_TRUE(edit_for(longest + 1)) << "no edit gives an archive of " << longest + 1;
  write_setup_screen();
  write_bios_message();
  const f000_array expected = f000_image;
  ASSERT_TRUE(save_image(""));
  EXPECT_TRUE(screens_at_key_waits.empty());  // no box waits for a key
  const std::uint32_t n = image_layout.new_module_length;
  ASSERT_LE(n, longest);
  EXPECT_EQ(file_size(directory + "bios.rom").value_or(0), n);
  const std::string told = "Module packed tighter to fit: " + std::to_string(longest - n) + " bytes free";
  const std::string characters = screen_characters();
  const std::size_t row_25 = characters.size() - static_cast<std::size_t>(screen_columns) - 1;
  EXPECT_EQ(characters.substr(row_25 + 1, told.size()), told);  // from column 2 of row 25
  EXPECT_FALSE(screen_shows_text("Saving BIOS"));

  const byte_vector saved = read_file(directory + "IMAGE.BIN");
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  expect_rebuilt(old_image, saved);
  expect_module_f000(saved, expected);
  EXPECT_EQ(image_layout.chain_end, n + 1);

  const f000_array decoded = lhasa_f000(saved, loaded_layout.module_offset);
  const image_layout_record before = loaded_layout;
  load("IMAGE.BIN");
  EXPECT_EQ(image_layout.module_offset, before.module_offset);
  EXPECT_EQ(image_layout.module_span, n + 1);
  EXPECT_EQ(image_layout.boot_block_offset, before.boot_block_offset);
  EXPECT_EQ(f000_image, decoded);
}
// A module that fits neither way: noise whose tighter archive is just longer than the bound
// (searched with the tighter packing itself). The save shows the overflow, writes no image
// and leaves the edits; bios.rom is the tighter archive that was tried.
TEST_F(KIND_TWO_BOUND_TEST, ModuleThatFitsNeitherWayIsRefusedAndNothingIsWritten) {
  keep_version = false;  // the image is not loaded again: the noise may cover it all
  const std::string probe_directory = directory + "probe/";
  const auto tighter_length = [&](std::size_t count) {
    standard_length(count, 0);
    EXPECT_TRUE(compress_module_tighter(probe_directory + "original.bin", image_file_name, probe_directory + "bios.rom"));
    return static_cast<std::uint32_t>(file_size(probe_directory + "bios.rom").value_or(0));
  };
  // A byte of noise more or less makes the archive about a byte longer or shorter: step the
  // count by the distance to just over the bound until the archive lands a few bytes past it.
  std::size_t low = noise.size();
  std::uint32_t length = tighter_length(low);
  ASSERT_GT(length, longest);
  for (int step = 0; step < 12 && (length <= longest || length > longest + 8); ++step) {
    const std::int64_t target = std::int64_t{longest} + 4;
    const std::int64_t next = static_cast<std::int64_t>(low) - (std::int64_t{length} - target);
    low = static_cast<std::size_t>(std::clamp<std::int64_t>(next, 0, static_cast<std::int64_t>(noise.size())));
    length = tighter_length(low);
  }
  ASSERT_GT(length, longest);
  ASSERT_LE(length, longest + 8) << "no noise gives a tighter archive just over the bound";
  const std::uint32_t tried = length;
  const byte_vector tighter = read_file(probe_directory + "bios.rom");
  ASSERT_GT(standard_length(low, 0), longest);
  std::filesystem::remove_all(probe_directory);
  edit(low, 0);
  const f000_array edited = f000_image;

  EXPECT_FALSE(save_image(""));
  ASSERT_EQ(screens_at_key_waits.size(), 1u);
  EXPECT_TRUE(some_wait_showed("!! BIOS overflow by large code !!"));
  EXPECT_FALSE(some_render_showed("packed tighter"));
  EXPECT_FALSE(screen_shows_text("packed tighter"));
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  EXPECT_EQ(read_file(directory + "bios.rom"), tighter);
  EXPECT_TRUE(std::equal(edited.begin(), edited.begin() + 0x100, f000_image.begin()));
  // Nothing but the work files of the save: no rebuilt image, no temporary file.
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"2MBIOS.BIN", "BACKUP.BIN", "IMAGE.BIN", "bios.rom", "korvax.tmp",
                                              "original.bin"}));

  const save_outcome headless = save_loaded_image("");
  EXPECT_EQ(headless.result, save_result::overflow);
  EXPECT_TRUE(headless.packed_tighter);
  EXPECT_EQ(headless.new_module_length, tried);
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
}

// The save without a screen, as a command-line tool would call it: it answers what
// happened and draws nothing, waits for no key and ends nothing.
TEST_F(IMAGE_SAVE_TEST, HeadlessSaveAnswersWhatHappenedAndDrawsNothing) {
  image_options options = options_for(0x20000, true, 0, 2);
  options.boot_block_word = 0x0000;  // a small 0xFF gap: the noise below overflows it
  const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options));
  load("IMAGE.BIN");
  const screen_array screen = colour_screen;

  const save_outcome refused = save_loaded_image("bios.rom");
  EXPECT_EQ(refused.result, save_result::work_file_name);
  EXPECT_EQ(refused.file, "bios.rom");

  std::mt19937 random(3);
  for (auto& b : f000_image) b = static_cast<std::uint8_t>(random());
  const save_outcome overflow = save_loaded_image("");
  EXPECT_EQ(overflow.result, save_result::overflow);
  EXPECT_TRUE(overflow.packed_tighter);  // tried when the standard archive did not fit
  EXPECT_EQ(overflow.new_module_length, file_size(directory + "bios.rom").value_or(0));
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);

  f000_image = loaded_f000;
  std::snprintf(bios_message.data(), bios_message.size(), "%s", "Headless");
  const save_outcome written = save_loaded_image("");
  ASSERT_EQ(written.result, save_result::written) << written.detail;
  EXPECT_FALSE(written.packed_tighter);
  EXPECT_EQ(written.new_module_length, image_layout.new_module_length);
  EXPECT_EQ(std::int64_t{written.free_bytes}, module_room(loaded_layout, written.new_module_length));
  expect_rebuilt(old_image, read_file(directory + "IMAGE.BIN"));

  EXPECT_EQ(colour_screen, screen);
  EXPECT_TRUE(screens_at_key_waits.empty());
  EXPECT_TRUE(screens_at_renders.empty());
}

TEST_F(IMAGE_SAVE_TEST, SaveAsANewNameLeavesTheLoadedFileAndTakesTheNewName) {
  const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options_for(0x40000, true)));
  load("IMAGE.BIN");
  std::snprintf(bios_message.data(), bios_message.size(), "%s", "Saved as");
  ASSERT_TRUE(save_image("NEW.BIN"));
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  EXPECT_FALSE(file_exists(directory + "BACKUP.BIN"));
  EXPECT_EQ(image_file_name, "NEW.BIN");
  const byte_vector saved = read_file(directory + "NEW.BIN");
  expect_rebuilt(old_image, saved);
  EXPECT_EQ(lhasa_f000(saved, 0)[0xE0C1], 'S');
  // A second save of the run (the File box stays open) starts from the written image.
  loaded_layout = image_layout;
  ASSERT_TRUE(save_image(""));
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), saved);
  const byte_vector again = read_file(directory + "NEW.BIN");
  expect_rebuilt(saved, again);
  EXPECT_EQ(lhasa_f000(again, 0), lhasa_f000(saved, 0));
}

TEST_F(IMAGE_SAVE_TEST, SaveAsTheLoadedNameGoesThroughTempBin) {
  const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options_for(0x80000, true)));
  load("IMAGE.BIN");
  std::snprintf(bios_message.data(), bios_message.size(), "%s", "Same name");
  ASSERT_TRUE(save_image("IMAGE.BIN"));
  EXPECT_EQ(read_file(directory + "TEMP.BIN"), old_image);
  EXPECT_EQ(image_file_name, "IMAGE.BIN");
  const byte_vector saved = read_file(directory + "IMAGE.BIN");
  expect_rebuilt(old_image, saved);
  EXPECT_EQ(lhasa_f000(saved, loaded_layout.module_offset)[0xE0C1], 'S');
}

TEST_F(IMAGE_SAVE_TEST, SaveAsTempBinOverAnImageLoadedAsTempBin) {
  const byte_vector old_image = write_image("TEMP.BIN", build_image(make_demo_f000(), options_for(0x20000, true)));
  load("TEMP.BIN");
  std::snprintf(bios_message.data(), bios_message.size(), "%s", "Own copy");
  ASSERT_TRUE(save_image("TEMP.BIN"));
  const byte_vector saved = read_file(directory + "TEMP.BIN");
  expect_rebuilt(old_image, saved);
  EXPECT_EQ(lhasa_f000(saved, 0)[0xE0C1], 'O');
}

TEST_F(IMAGE_SAVE_TEST, SaveAsAWorkFileIsRefused) {
  write_image("IMAGE.BIN", build_image(make_demo_f000(), options_for(0x20000, true)));
  load("IMAGE.BIN");
  const byte_vector original = read_file(directory + "original.bin");
  for (const char* name : {"original.bin", "bios.rom", "2MBIOS.BIN", "korvax.tmp"}) {
    EXPECT_FALSE(save_image(name)) << name;
    EXPECT_TRUE(some_wait_showed(std::string("!! ") + name + " is a work file")) << name;
  }
  EXPECT_EQ(read_file(directory + "original.bin"), original);
  EXPECT_FALSE(file_exists(directory + "bios.rom"));
}

TEST_F(IMAGE_SAVE_TEST, SaveAsDialogCancelledOrNamed) {
  const byte_vector old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options_for(0x20000, true)));
  load("IMAGE.BIN");
  push_key_byte(27);
  EXPECT_EQ(save_image_as(14, 11), 0);
  EXPECT_FALSE(screen_shows_text("Save as"));
  EXPECT_FALSE(file_exists(directory + "bios.rom"));
  push_key_bytes(std::string(9, '\b') + "OUT.BIN\r");
  EXPECT_EQ(save_image_as(14, 11), 1);
  EXPECT_EQ(image_file_name, "OUT.BIN");
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  expect_rebuilt(old_image, read_file(directory + "OUT.BIN"));
}

}  // namespace
