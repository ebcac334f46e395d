// The main loop's keys: Ctrl+A, Esc and Alt+X with the QUIT box, the pages following
// the main list, the menus, F1, F2 and F4 saving, Enter on the entries, and F3.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>

#include "app/image_loading.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/stand_ins.h"
#include "app/windows.h"
#include "image/f000_texts.h"
#include "tests/app/app_test_support.h"

namespace {

using MAIN_LOOP_TEST = MAIN_PAGE_BASE;

}  // namespace

TEST_F(MAIN_LOOP_TEST, CtrlAEndsAtOnceWithoutAsking) {
  push_key_byte(1);
  push_key_byte('y');
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(pending_key_bytes(), 1u);
}

TEST_F(MAIN_LOOP_TEST, EscAndAltXAskBeforeLeaving) {
  push_key_byte(27);
  push_key_byte('y');
  EXPECT_EQ(main_loop(), 2);
  push_extended_key(scan::alt_x);
  push_key_byte('Y');
  EXPECT_EQ(main_loop(), 2);
}

TEST_F(MAIN_LOOP_TEST, AnyOtherAnswerStaysOnTheMainScreen) {
  const screen_array before = colour_screen;
  push_key_byte(27);
  push_key_byte('n');
  push_extended_key(scan::alt_x);
  push_key_byte(13);
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(colour_screen, before);
}

TEST_F(MAIN_LOOP_TEST, PageFollowsTheHighlight) {
  push_extended_key(scan::down);
  push_extended_key(scan::down);
  push_key_byte(1);
  main_loop();
  EXPECT_EQ(main_list.current(), 2);
  EXPECT_EQ(screen_text(32, 6, 45), "  This option allows you to edit BIOS kernel ");
  push_extended_key(scan::end);
  push_key_byte(1);
  main_loop();
  EXPECT_EQ(main_list.current(), 7);
  EXPECT_EQ(screen_text(32, 6, 38), "  Plug in Zarel Software utilities for");
  push_extended_key(scan::home);
  push_key_byte(1);
  main_loop();
  EXPECT_EQ(screen_text(32, 6, 44), "  Save or load ZarelBIOS version 6.0 binary ");
}

TEST_F(MAIN_LOOP_TEST, PlugInUtilityIsDisabled) {
  push_extended_key(scan::end);
  push_key_byte(13);
  EXPECT_THROW(main_loop(), key_script_exhausted);
  EXPECT_TRUE(screen_shows("!! Function disabled !!"));
  EXPECT_EQ(main_list.raised, 0);  // pressed while the message is up
}

TEST_F(MAIN_LOOP_TEST, EnterLeavesThePageAsItWas) {
  push_extended_key(scan::end);
  push_key_byte(13);
  push_key_byte(' ');
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(main_list.raised, 1);
  EXPECT_EQ(info_panel.raised, 1);
  EXPECT_EQ(screen_text(32, 6, 38), "  Plug in Zarel Software utilities for");
}

TEST_F(MAIN_LOOP_TEST, F2SavesOverTheImageAndEndsF4AsksForAName) {
  const byte_vector old_image = read_file(write_sample_image("IMAGE.BIN", 0x20000));
  push_key_byte(13);
  load_image();
  draw_main_page();
  std::snprintf(bios_message.data(), bios_message.size(), "%s", "Saved by the main loop");

  // F4 and Esc in the "Save as" box: nothing written, the loop goes on.
  const screen_array before = colour_screen;
  push_extended_key(scan::f4);
  push_key_byte(27);
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(colour_screen, before);
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  EXPECT_FALSE(file_exists(directory + "BACKUP.BIN"));

  // F4 with a new name writes it and ends; F2 writes over the image and ends.
  clear_key_bytes();
  push_extended_key(scan::f4);
  push_key_bytes(std::string(9, '\b') + "NEW.BIN\r");  // the loaded name rubbed out first
  EXPECT_EXIT(main_loop(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  ASSERT_TRUE(file_exists(directory + "NEW.BIN"));
  clear_key_bytes();
  push_extended_key(scan::f2);
  EXPECT_EXIT(main_loop(), ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  const byte_vector saved = read_file(directory + "IMAGE.BIN");
  EXPECT_NE(saved, old_image);
  EXPECT_EQ(saved, read_file(directory + "NEW.BIN"));  // the same edits, the same bytes
}

TEST_F(MAIN_LOOP_TEST, F2ThatOverflowsStaysOnTheMainScreenWithTheEdits) {
  // A 128 KB image with a 64 KB boot block: little erased space after the chain.
  image_options options;
  options.image_size = 0x20000;
  options.boot_block_word = 0x0000;
  const byte_vector old_image = build_image(sample_f000_image(), options);
  write_image("IMAGE.BIN", old_image);
  push_key_byte(13);
  load_image();
  draw_main_page();
  // 64 KB that do not compress: the module no longer fits.
  std::uint32_t noise = 12345;
  for (auto& b : f000_image) {
    noise = noise * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(noise >> 16);
  }
  const f000_array edited = f000_image;

  // F2, the overflow box (a key closes it), then Ctrl+A: the loop went on after the save.
  push_extended_key(scan::f2);
  push_key_byte(' ');
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(pending_key_bytes(), 0u);
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  // The edits stay for another try (below 0x1000 lies no setup text the save rewrites).
  EXPECT_TRUE(std::equal(edited.begin(), edited.begin() + 0x1000, f000_image.begin()));
}

TEST_F(MAIN_LOOP_TEST, F1ShowsHelpAndTheMainScreenComesBack) {
  const screen_array before = colour_screen;
  push_extended_key(scan::f1);
  push_extended_key(scan::end);
  push_key_byte(27);
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(colour_screen, before);
}

TEST_F(MAIN_LOOP_TEST, MenuExitLeavesAndEscReturns) {
  push_extended_key(scan::alt_f);
  push_key_byte(27);
  push_extended_key(scan::alt_f);
  push_key_byte('x');
  EXPECT_EQ(main_loop(), 2);
  EXPECT_EQ(info_panel.raised, 0);  // the program ends from inside the menu
}

TEST_F(MAIN_LOOP_TEST, MenuEscReactivatesListAndPanelWithTheMainHint) {
  push_extended_key(scan::alt_t);
  push_key_byte(27);
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(main_list.raised, 1);
  EXPECT_EQ(info_panel.raised, 1);
  EXPECT_EQ(screen_text(2, 25, 17), "\x18\x19\x1A\x1B-Move Cursor ");
  EXPECT_EQ(cell_foreground(6, 25), 7);
}
