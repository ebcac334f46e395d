// Tests of the screen primitives: cell colours, rectangles, off-screen cells, the display
// choice, cursor shapes, the hint line, the key forwarding and the out-of-memory exit.
#include "ui/screen.h"

#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "tests/ui/ui_test_support.h"

using SCREEN_TEST = UI_FIXTURE;

// The result is the old high nibble plus the whole colour in 8 bits, not a merge of two nibbles:
// 0x70 with colour 20 gives 0x70 + 0x14 = 0x84, and 0xF0 + 0x10 is 0x100, which leaves 0x00.
TEST_F(SCREEN_TEST, PutCharAtAddsTheColourToTheClearedForeground) {
  struct case_row {
    std::uint8_t before, colour, after;
  };
  const case_row cases[] = {
      {0x71, 4, 0x74},   // foreground replaced, background kept
      {0x70, 20, 0x84},  // 16 or more carries into the background bits
      {0xCF, 1, 0xC1},   // blink and background survive
      {0xF0, 16, 0x00},  // the 8-bit sum wraps
  };
  for (const auto& c : cases) {
    set_cell(12, 7, 'x', c.before);
    put_char_at(c.colour, 12, 7, 'A');
    EXPECT_EQ(char_at(12, 7), 'A');
    EXPECT_EQ(attr_at(12, 7), c.after) << "before " << int(c.before) << " colour " << int(c.colour);
  }
}

TEST_F(SCREEN_TEST, ForegroundAndBackgroundSettersKeepTheCharacter) {
  set_cell(3, 4, 'q', 0x9F);
  set_background_at(0, 3, 4);
  EXPECT_EQ(attr_at(3, 4), 0x0F);  // the blink bit went with the old background
  EXPECT_EQ(char_at(3, 4), 'q');
  set_background_at(6, 3, 4);
  EXPECT_EQ(attr_at(3, 4), 0x6F);
  set_foreground_at(2, 3, 4);
  EXPECT_EQ(attr_at(3, 4), 0x62);
  EXPECT_EQ(get_foreground_at(3, 4), 2);
  EXPECT_EQ(char_at(3, 4), 'q');
}

TEST_F(SCREEN_TEST, ClearRectLeavesSameColourBlanksOnlyInsideTheRectangle) {
  fill_pattern();
  const screen_array before = screen_copy();
  // The arguments are colour, left, top, right and bottom, with both corners included. Colour 1
  // goes into both nibbles, hence 0x11 inside.
  clear_rect(1, 5, 3, 9, 6);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      const bool inside = x >= 5 && x <= 9 && y >= 3 && y <= 6;
      if (inside) {
        EXPECT_EQ(char_at(x, y), ' ');
        EXPECT_EQ(attr_at(x, y), 0x11);
      } else {
        EXPECT_EQ(char_at(x, y), before[cell_offset(x, y)]);
        EXPECT_EQ(attr_at(x, y), before[cell_offset(x, y) + 1]);
      }
    }
}

TEST_F(SCREEN_TEST, FillOperationsAndClearRowCoverTheirCells) {
  fill_pattern();
  // This cell lies inside the rectangle (1, 1)-(3, 2), so it tracks the fills: 0x35 becomes 0x39
  // with foreground 9, 0x49 with background 4, and 0x4E when fill_screen sets foreground 14.
  set_cell(2, 2, 'z', 0x35);
  fill_foreground(9, 1, 1, 3, 2);
  EXPECT_EQ(attr_at(2, 2), 0x39);
  fill_background(4, 1, 1, 3, 2);
  EXPECT_EQ(attr_at(2, 2), 0x49);
  EXPECT_EQ(char_at(2, 2), 'z');
  clear_row(2, 9);
  for (int x = 1; x <= 80; ++x) {
    EXPECT_EQ(char_at(x, 9), ' ');
    EXPECT_EQ(attr_at(x, 9), 0x22);
  }
  fill_screen(14, static_cast<char>(176));
  EXPECT_EQ(char_at(80, 25), 176);
  EXPECT_EQ(attr_at(2, 2), 0x4E);  // background kept
  EXPECT_EQ(attr_at(40, 9), 0x2E);
}

TEST_F(SCREEN_TEST, CellsOffTheScreenAreSkipped) {
  fill_pattern();
  const screen_array before = screen_copy();
  put_char_at(4, 0, 5, 'X');
  put_char_at(4, 81, 5, 'X');
  put_char_at(4, 10, 0, 'X');
  put_char_at(4, 10, 26, 'X');
  put_char_at(4, 255, 255, 'X');
  set_foreground_at(4, 81, 25);
  set_background_at(4, 1, 26);
  // 255 is the largest 8-bit coordinate; as a right or bottom edge it would keep a loop with an
  // 8-bit counter from ever ending.
  fill_background(3, 81, 1, 255, 255);
  clear_rect(3, 1, 26, 80, 255);
  EXPECT_EQ(get_foreground_at(0, 0), 0);
  EXPECT_EQ(screen_copy(), before);

  // A text that runs past column 80 stops there and does not wrap onto the next row.
  put_string_at(7, 78, 3, "ABCDEF");
  EXPECT_EQ(text_at(78, 3, 3), "ABC");
  EXPECT_EQ(char_at(1, 4), before[cell_offset(1, 4)]);
  put_string_at(7, 250, 3, "ABCDEFGHIJ");  // would wrap to column 4 in 8 bits
  EXPECT_EQ(char_at(4, 3), before[cell_offset(4, 3)]);
}

TEST_F(SCREEN_TEST, StartScreenChoosesTheScreenByVideoMode) {
  headless_monochrome = false;
  ASSERT_TRUE(start_screen());
  EXPECT_EQ(video_memory, colour_screen.data());
  EXPECT_FALSE(monochrome_display());
  headless_monochrome = true;
  // Dirt for start_screen to clear: without it the check below could pass on a buffer that was
  // already empty before the call.
  line_buffer[0] = 'x';
  ASSERT_TRUE(start_screen());
  EXPECT_EQ(video_memory, monochrome_screen.data());
  EXPECT_TRUE(monochrome_display());
  EXPECT_EQ(line_buffer[0], '\0');
}

TEST_F(SCREEN_TEST, CursorShapesUseTheirScanLines) {
  hide_cursor();
  EXPECT_EQ(current_cursor_shape().start_line, 12);
  EXPECT_EQ(current_cursor_shape().end_line, 0);
  insert_cursor();
  EXPECT_EQ(current_cursor_shape().start_line, 7);
  EXPECT_EQ(current_cursor_shape().end_line, 12);
  normal_cursor();
  EXPECT_EQ(current_cursor_shape().start_line, 11);
  EXPECT_EQ(current_cursor_shape().end_line, 12);
}

TEST_F(SCREEN_TEST, HintLineColoursArrowsAndTexts) {
  fill_pattern();
  // Byte 0x07 switches the colour to 7 and takes no cell, so the arrows stand in columns 2 and 3
  // and the dash in column 4. A hex escape swallows any hex digits after it; the dash ends this
  // one.
  show_hint_line(15, "\x18\x19\x07-Move");
  EXPECT_EQ(char_at(1, 25), ' ');
  EXPECT_EQ(attr_at(1, 25), 0x00);
  EXPECT_EQ(char_at(2, 25), 24);
  EXPECT_EQ(attr_at(2, 25), 15);
  EXPECT_EQ(char_at(3, 25), 25);
  EXPECT_EQ(attr_at(3, 25), 15);
  EXPECT_EQ(text_at(4, 25, 5), "-Move");
  for (int x = 4; x <= 8; ++x) EXPECT_EQ(attr_at(x, 25), 7);
  for (int x = 9; x <= 80; ++x) {
    EXPECT_EQ(char_at(x, 25), ' ');
    EXPECT_EQ(attr_at(x, 25), 0x00);
  }
  EXPECT_EQ(char_at(1, 24), 'A' + (cell_offset(1, 24) / 2) % 26);  // row 24 untouched
}

TEST_F(SCREEN_TEST, HintLineOfTheProgramAndAnOverlongOne) {
  // The colour codes 0x0F and 0x07 take no column: the four arrows stand in 2 to 5, "-Move Cursor
  // " in 6 to 18, " ESC" in 19 to 22, "-Abort " in 23 to 29, " ENTER" in 30 to 35, and "-Accept"
  // starts at 36.
  const std::string hint = std::string("\x18\x19\x1A\x1B\x07-Move Cursor \x0F ESC\x07-Abort \x0F ENTER\x07-Accept");
  show_hint_line(15, hint.c_str());
  EXPECT_EQ(char_at(5, 25), 27);
  EXPECT_EQ(text_at(6, 25, 13), "-Move Cursor ");
  EXPECT_EQ(text_at(19, 25, 4), " ESC");
  EXPECT_EQ(attr_at(20, 25), 15);
  EXPECT_EQ(attr_at(23, 25), 7);
  EXPECT_EQ(text_at(36, 25, 7), "-Accept");

  // From column 2 on, 79 of the 100 characters fit. Row 25 is the last, so a text that ran on
  // would leave the screen memory.
  const std::string long_hint(100, 'w');
  show_hint_line(7, long_hint.c_str());
  EXPECT_EQ(char_at(80, 25), 'w');
  EXPECT_EQ(char_at(1, 25), ' ');
}

TEST_F(SCREEN_TEST, ReadKeyForwardsTheKeyStream) {
  EXPECT_FALSE(key_is_waiting());
  // The explicit length keeps the zero byte, which would otherwise end the string. An extended key
  // arrives as 0 and then its scan code, here 'H' = 72, Up.
  push_key_bytes(std::string("a\0H", 3));
  EXPECT_TRUE(key_is_waiting());
  EXPECT_EQ(read_key(), 'a');
  EXPECT_EQ(read_key(), 0);
  EXPECT_EQ(read_key(), 72);
  EXPECT_FALSE(key_is_waiting());
}

TEST_F(SCREEN_TEST, OutOfMemoryExitClearsTheScreenAndExitsWithTheCode) {
  auto run = [] {
    video_memory = colour_screen.data();
    fill_pattern();
    insert_cursor();
    exit_out_of_memory(1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(1), "");
}

// The screen state at the exit, seen through an exit hook of the dying process.
TEST_F(SCREEN_TEST, OutOfMemoryExitLeavesBlankAttributeSevenAndNormalCursor) {
  auto run = [] {
    video_memory = colour_screen.data();
    fill_pattern();
    insert_cursor();
    // The hook runs inside std::exit and replaces code 1 by 3 or 4 through std::_Exit, which ends
    // the process at once. If the hook never ran, code 1 would remain and the test would fail too.
    std::atexit([] {
      bool blank = true;
      for (int i = 0; i < screen_bytes; i += 2) blank = blank && video_memory[i] == ' ' && video_memory[i + 1] == 7;
      const bool normal = current_cursor_shape().start_line == 11 && current_cursor_shape().end_line == 12;
      std::_Exit(blank && normal ? 3 : 4);
    });
    exit_out_of_memory(1);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(3), "");
}
