// The console model on the cell array and the headless key stream.
#include <gtest/gtest.h>

#include "platform/keyboard.h"
#include "platform/screen.h"

// Drives the console calls on a cell array in memory and the key calls on a scripted queue, so no
// terminal is needed. The cursor, attribute, video_memory and queue outlive a test, so each case
// first sets what it relies on. Here 'b' fills column 80, the last, and the cursor moves on at
// once to column 1 of row 4.
TEST(CONSOLE_TEST, PrintWritesCellsInCurrentAttributeAndAdvances) {
  video_memory = colour_screen.data();
  console_set_attribute(0x1E);
  console_goto(79, 3);
  console_print("ab");
  EXPECT_EQ(video_memory[cell_offset(79, 3)], 'a');
  EXPECT_EQ(video_memory[cell_offset(79, 3) + 1], 0x1E);
  EXPECT_EQ(video_memory[cell_offset(80, 3)], 'b');
  EXPECT_EQ(console_x(), 1);
  EXPECT_EQ(console_y(), 4);
}

TEST(CONSOLE_TEST, ForegroundAndBackgroundReplaceTheirBits) {
  console_set_attribute(0x47);
  // Bits 0 to 3 and 7 are replaced and background 4 stays, giving 0xCE; background 0x0B & 7 = 3
  // then gives 0xBE.
  console_set_foreground(0x8E);  // colour 14 with blink
  EXPECT_EQ(console_attribute(), 0xCE);
  console_set_background(0x0B);  // only the low three bits count
  EXPECT_EQ(console_attribute(), 0xBE);
}

TEST(CONSOLE_TEST, SaveAndPutRectangleRoundTripAndSkipOffScreenCells) {
  video_memory = colour_screen.data();
  console_set_attribute(0x07);
  console_clear();
  console_goto(79, 25);
  console_print("XY");
  // Sized for the whole rectangle, off-screen column 81 included.
  std::array<std::uint8_t, 3 * 1 * 2> saved{};
  console_save_rect(79, 25, 81, 25, saved.data());
  EXPECT_EQ(saved[0], 'X');
  EXPECT_EQ(saved[2], 'Y');
  // Wipes the text so that the 'Y' found below can only come from the saved cells.
  console_clear();
  console_put_rect(79, 25, 81, 25, saved.data());
  EXPECT_EQ(video_memory[cell_offset(80, 25)], 'Y');
}

TEST(KEY_STREAM_TEST, ScriptedBytesComeBackInOrderAndWaitingLosesNothing) {
  clear_key_bytes();
  EXPECT_FALSE(key_waiting());
  push_key_byte('a');
  push_extended_key(scan::up);
  EXPECT_TRUE(key_waiting());
  EXPECT_EQ(read_key_byte(), 'a');
  EXPECT_TRUE(key_waiting());
  // An extended key is read as two bytes, 0 and then its scan code.
  EXPECT_EQ(read_key_byte(), 0);
  EXPECT_EQ(read_key_byte(), scan::up);
  EXPECT_THROW(read_key_byte(), key_script_exhausted);
}
