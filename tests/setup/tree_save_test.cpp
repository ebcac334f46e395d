// F2 and F4 in the structure tree editor: the real save of its moves, statuses and names read
// back by lhasa, the end after a written file, the tree going on when nothing was written.
#include <algorithm>
#include <set>

#include "setup/tree_edit.h"
#include "setup/tree_keys.h"
#include "setup/tree_view.h"
#include "tests/setup/save_test_support.h"

namespace {

class TREE_SAVE_TEST : public SAVE_TEST {
 protected:
  void SetUp() override {
    SAVE_TEST::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    // A wait for a key after the script ran out is answered with Esc, which closes a box
    // or leaves the tree: a save that does not end the program returns from the editor.
    active_backend.fill_keys = [](bool) {
      screens_at_key_waits.push_back(screen_characters());
      push_key_byte(27);
      return true;
    };
    colour_screen.fill(0);
    mark_item(0, 0, true);
    cursor_column = cursor_row = window_top = 0;
    previous_cursor = {};
    locate_ring.fill({});
    locate_index = locate_full = locate_used = 0;
  }
  void TearDown() override {
    mark_item(0, 0, true);
    SAVE_TEST::TearDown();
  }
  void open_tree(const byte_vector& image) {
    write_image("IMAGE.BIN", image);
    load("IMAGE.BIN");
    draw_tree_screen();
  }
  std::pair<int, int> at(const std::string& text) {
    const int item = find(text);
    return {find_grid_row(item), find_grid_column(item)};
  }
  void cursor_to(const std::string& text) {
    const auto [r, c] = at(text);
    window_top = static_cast<std::int16_t>(r);
    cursor_row = 0;
    cursor_column = static_cast<std::int16_t>(c);
  }
  // The demo tree edited as in the terminal test: Date and Time marked and moved before
  // Boot Sector Guard of the Advanced page, Fast Memory Test disabled with Del, Diskette A
  // renamed with Alt+E.
  void edit_demo_tree() {
    for (const char* name : {"Date", "Time"}) {
      const auto [r, c] = at(name);
      ASSERT_TRUE(mark_item(r, c, false)) << name;
    }
    auto [r, c] = at("Boot Sector Guard");
    ASSERT_TRUE(insert_marked(r, c, false));
    std::tie(r, c) = at("Fast Memory Test");
    ASSERT_TRUE(toggle_disabled(r, c));
    cursor_to("Diskette A");
    push_key_bytes(std::string(10, '\b') + "Floppy A\r");
    handle_tree_key(scan::alt_e);
    ASSERT_NE(find("Floppy A"), 0);
  }
};

// The bytes of the F000 image where `a` and `b` differ.
std::set<std::size_t> differing(const f000_array& a, const f000_array& b) {
  std::set<std::size_t> out;
  for (std::size_t k = 0; k < a.size(); ++k)
    if (a[k] != b[k]) out.insert(k);
  return out;
}

TEST_F(TREE_SAVE_TEST, F2WritesTheTreeEditsAndEndsTheProgram) {
  const byte_vector old_image = build_image(make_demo_f000(), options_for(0x20000, true));
  open_tree(old_image);
  edit_demo_tree();
  const int date = find("Date"), time = find("Time"), guard = find("Boot Sector Guard"), fast = find("Fast Memory Test");
  const int floppy = find("Floppy A");
  const std::uint8_t advanced = store->get_group(guard);
  ASSERT_EQ(store->get_group(date), advanced);

  push_extended_key(scan::f2);
  EXPECT_EXIT(run_tree_editor(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  const byte_vector saved = read_file(directory + "IMAGE.BIN");
  ASSERT_NE(saved, old_image);

  // The saved module is the loaded F000 image with the records written back into it.
  write_setup_screen();
  write_bios_message();
  const f000_array decoded = lhasa_f000(saved, loaded_layout.module_offset);
  EXPECT_EQ(differing(decoded, f000_image), std::set<std::size_t>{});
  // Against the loaded image only tree words, the disabled item's flag word and the new
  // name's bytes differ; of the tree words only those of the moved items change their group.
  std::set<std::size_t> allowed;
  for (int i = 1; i < record_count - menu_entry_count; ++i) {
    const std::uint16_t entry = store->get_entry_offset(i);
    allowed.insert({static_cast<std::uint16_t>(entry + 17), static_cast<std::uint16_t>(entry + 18)});
    const unsigned old_word = loaded_f000[static_cast<std::uint16_t>(entry + 17)] |
                              loaded_f000[static_cast<std::uint16_t>(entry + 18)] << 8;
    const unsigned new_word = decoded[static_cast<std::uint16_t>(entry + 17)] |
                              decoded[static_cast<std::uint16_t>(entry + 18)] << 8;
    store->get_name(i);
    SCOPED_TRACE(store->name_buffer.data());
    EXPECT_EQ(new_word >> 11, old_word >> 11);  // the opened group stays
    if (i == date || i == time) {
      EXPECT_EQ(new_word & 31u, advanced);
    } else {
      EXPECT_EQ(new_word & 31u, old_word & 31u);
    }
  }
  const std::uint16_t fast_entry = store->get_entry_offset(fast);
  allowed.insert({fast_entry, static_cast<std::uint16_t>(fast_entry + 1)});
  const std::uint16_t name_at = store->get_name_offset(floppy);
  for (int k = 0; k < store->get_name_length(floppy); ++k) allowed.insert(static_cast<std::uint16_t>(name_at + k));
  const std::set<std::size_t> changed = differing(decoded, loaded_f000);
  EXPECT_TRUE(std::includes(allowed.begin(), allowed.end(), changed.begin(), changed.end()));
  EXPECT_EQ(decoded[fast_entry] & 0x08, 0x08);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(decoded.data()) + name_at, 10), "Floppy A  ");

  // The saved image loaded again shows the moved items before Boot Sector Guard, the
  // disabled item and the new name.
  placement_row = 0;
  load("IMAGE.BIN");
  const auto [gr, gc] = at("Boot Sector Guard");
  EXPECT_EQ(at("Date"), std::make_pair(gr - 2, gc));
  EXPECT_EQ(at("Time"), std::make_pair(gr - 1, gc));
  EXPECT_EQ(store->get_order(find("Date")) + 1, store->get_order(find("Time")));
  const auto [fr, fc] = at("Fast Memory Test");
  EXPECT_EQ(tree_grid[static_cast<std::size_t>(fr)][static_cast<std::size_t>(fc)].status, 8);
  EXPECT_NE(find("Floppy A  "), 0);  // the name padded with blanks to its room
}

TEST_F(TREE_SAVE_TEST, F4WritesTheNamedFileAndEndsCancelledItStaysInTheTree) {
  const byte_vector old_image = build_image(make_demo_f000(), options_for(0x20000, true));
  open_tree(old_image);
  edit_demo_tree();
  // F4 and Esc in the "Save as" box: nothing is written, the tree takes the next key.
  push_extended_key(scan::f4);
  push_key_byte(27);
  push_key_byte(27);
  EXPECT_EQ(run_tree_editor(), -1);
  EXPECT_EQ(pending_key_bytes(), 0u);
  EXPECT_FALSE(file_exists(directory + "BACKUP.BIN"));
  EXPECT_FALSE(screen_shows_text("Save as"));
  EXPECT_TRUE(screen_shows_text("Setup Screen Structure Tree"));
  // F4 with a new name writes that file, not the image, and ends.
  clear_key_bytes();
  push_extended_key(scan::f4);
  push_key_bytes(std::string(9, '\b') + "NEW.BIN\r");
  EXPECT_EXIT(run_tree_editor(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  ASSERT_TRUE(file_exists(directory + "NEW.BIN"));
  const byte_vector saved = read_file(directory + "NEW.BIN");
  write_setup_screen();
  const f000_array decoded = lhasa_f000(saved, loaded_layout.module_offset);
  EXPECT_EQ(differing(decoded, f000_image), std::set<std::size_t>{});
}

TEST_F(TREE_SAVE_TEST, F2ThatOverflowsStaysInTheTreeWithItsEdits) {
  // A 128 KB image with a 64 KB boot block: little room after the chain.
  image_options options = options_for(0x20000, true);
  options.boot_block_word = 0x0000;
  const byte_vector old_image = build_image(make_demo_f000(), options);
  open_tree(old_image);
  edit_demo_tree();
  // 64 KB that do not compress: the module no longer fits.
  std::uint32_t noise = 12345;
  for (auto& b : f000_image) {
    noise = noise * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(noise >> 16);
  }
  // The first wait for a key (the overflow box) is answered with a blank, the next one
  // (the tree's) with Esc.
  active_backend.fill_keys = [](bool) {
    screens_at_key_waits.push_back(screen_characters());
    push_key_byte(screens_at_key_waits.size() == 1 ? ' ' : 27);
    return true;
  };
  push_extended_key(scan::f2);
  EXPECT_EQ(run_tree_editor(), -1);
  ASSERT_EQ(screens_at_key_waits.size(), 2u);
  EXPECT_NE(screens_at_key_waits[0].find("!! BIOS overflow by large code !!"), std::string::npos);
  EXPECT_NE(screens_at_key_waits[1].find("Setup Screen Structure Tree"), std::string::npos);
  EXPECT_EQ(screens_at_key_waits[1].find("BIOS overflow"), std::string::npos);
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  EXPECT_EQ(store->get_group(find("Date")), store->get_group(find("Boot Sector Guard")));
  const auto [r, c] = at("Fast Memory Test");
  EXPECT_EQ(tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].status, 8);
}

}  // namespace
