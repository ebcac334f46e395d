// "Edit Setup Screen " from the main loop: the tree drawn once after a load and kept in the
// tree window, the tree hint, and what the editor's answers do to the main loop.
#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/image_loading.h"
#include "app/windows.h"
#include "fixtures/f000_builder.h"
#include "fixtures/image_builder.h"
#include "image/f000_image.h"
#include "setup/image_and_setup_load.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/tree_grid.h"
#include "setup/tree_keys.h"
#include "setup/tree_view.h"
#include "tests/app/app_test_support.h"

namespace {

class SETUP_TREE_ENTRY_TEST : public APP_TEST {
 protected:
  void SetUp() override {
    APP_TEST::SetUp();
    match_windows_to_display();
    f000_image = make_demo_f000();
    reset_setup_state();
    placement_row = 0;
    reload_stage = 0;
    read_setup_screen();
    build_item_tree();
    tree_loaded = 0;
    cursor_column = cursor_row = window_top = 0;
    draw_main_screen();
    draw_menu_bar(true);
    main_list.show(1);
    info_panel.show(1);
    show_page(0);
    show_hint_line(15, main_hint);
  }
  void TearDown() override {
    tree_window.hide();
    info_panel.hide();
    main_list.hide();
    APP_TEST::TearDown();
  }
  static void open_tree_entry() {
    for (int k = 0; k < 5; ++k) push_extended_key(scan::down);
    push_key_byte(13);
  }
};

TEST_F(SETUP_TREE_ENTRY_TEST, EscReturnsToTheMainScreenAndTheTreeKeepsItsPicture) {
  open_tree_entry();
  push_extended_key(scan::down);  // Main -> Advanced in the tree
  push_key_byte(27);
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(tree_loaded, 1);
  EXPECT_FALSE(screen_shows("Setup Screen Structure Tree"));
  EXPECT_TRUE(screen_shows("-Accept"));  // the main hint is back
  EXPECT_EQ(main_list.raised, 1);
  EXPECT_EQ(info_panel.raised, 1);
  // Opened again, the tree shows as it was left, with the bar on Advanced.
  clear_key_bytes();
  push_key_byte(13);
  push_key_byte(1);  // Ctrl+A is no key of the tree: the script runs out inside it
  EXPECT_THROW(main_loop(), key_script_exhausted);
  EXPECT_TRUE(screen_shows("Setup Screen Structure Tree"));
  EXPECT_TRUE(screen_shows("-Prev Locate"));
  EXPECT_EQ(screen_text(4, 5 + cursor_row, 8), "Advanced");
  EXPECT_EQ(cell_background(4, 5 + cursor_row), 6);
}

TEST_F(SETUP_TREE_ENTRY_TEST, QuitInsideTheTreeEndsTheLoop) {
  open_tree_entry();
  push_extended_key(scan::alt_x);
  push_key_byte('y');
  EXPECT_EQ(main_loop(), 2);
}

TEST_F(SETUP_TREE_ENTRY_TEST, ExitFromTheFileMenuInsideTheTreeEndsTheLoop) {
  open_tree_entry();
  push_extended_key(scan::alt_f);
  push_extended_key(scan::up);  // E~xit, the last entry
  push_key_byte(13);
  EXPECT_EQ(main_loop(), 2);
}

TEST_F(SETUP_TREE_ENTRY_TEST, MenuLeftWithEscReturnsToTheTree) {
  open_tree_entry();
  push_extended_key(scan::alt_h);
  push_key_byte(27);
  push_extended_key(scan::down);
  EXPECT_THROW(main_loop(), key_script_exhausted);
  EXPECT_EQ(tree_window.raised, 1);
  EXPECT_TRUE(screen_shows("-Prev Locate"));
  EXPECT_EQ(screen_text(4, 5 + cursor_row, 8), "Advanced");
}

TEST_F(SETUP_TREE_ENTRY_TEST, F2InsideTheTreeSavesTheTreesEditAndEnds) {
  const std::string image = write_image("IMAGE.BIN", build_image(make_demo_f000()));
  const byte_vector old_image = read_file(image);
  push_key_byte(13);  // IMAGE.BIN, the only file of the LOAD list
  reload_bios_image();
  ASSERT_EQ(tree_loaded, 0);
  show_page(0);
  // In the tree: Right to Date (show only), "+" makes it disabled, F2.
  open_tree_entry();
  push_extended_key(scan::right);
  push_key_bytes("+");
  push_extended_key(scan::f2);
  EXPECT_EXIT(main_loop(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  ASSERT_NE(read_file(image), old_image);
  // The saved image loaded again: Date disabled, its show-only bit kept ("+" from show only).
  ASSERT_EQ(load_image_and_setup_screen(image, directory, nullptr).stop, load_stop::accepted);
  int date = 0;
  for (int i = 1; i < record_count && date == 0; ++i) {
    item_store->get_name(i);
    if (std::string(item_store->name_buffer.data()) == "Date") date = i;
  }
  ASSERT_NE(date, 0);
  EXPECT_EQ(item_store->get_flags(date) & 0x000C, 0x000C);
}

}  // namespace
