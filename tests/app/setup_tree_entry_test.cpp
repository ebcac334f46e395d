// "Edit Setup Screen " from the main loop: the tree drawn once after a load and kept in the
// tree window, the tree hint, and what the editor's answers do to the main loop.
#include <gtest/gtest.h>

#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/image_loading.h"
#include "app/windows.h"
#include "fixtures/f000_builder.h"
#include "image/f000_image.h"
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

}  // namespace
