// Tests of SHADOW_BLOCK: geometry of frame, title and shadow, the dimming under the shadow,
// hide and show restoring the screen, pressing and raising, and the monochrome colours.
#include "ui/shadow_block.h"

#include <gtest/gtest.h>

#include "tests/ui/ui_test_support.h"

using SHADOW_BLOCK_TEST = UI_FIXTURE;

TEST_F(SHADOW_BLOCK_TEST, BoxGeometryFrameTitleAndShadow) {
  fill_pattern();
  const screen_array before = screen_copy();
  SHADOW_BLOCK box(" TOOL ", 10, 5, 30, 10, 1, 15, 14);
  EXPECT_EQ(box.background_buffer.size(), 22u * 7u * 2u);
  EXPECT_EQ(box.contents_buffer.size(), 22u * 7u * 2u);
  box.show(0);
  EXPECT_EQ(char_at(10, 5), 218);
  EXPECT_EQ(char_at(30, 5), 191);
  EXPECT_EQ(char_at(10, 10), 192);
  EXPECT_EQ(char_at(30, 10), 217);
  EXPECT_EQ(char_at(11, 5), 196);
  EXPECT_EQ(char_at(29, 10), 196);
  EXPECT_EQ(char_at(10, 7), 179);
  EXPECT_EQ(char_at(30, 7), 179);
  EXPECT_EQ(attr_at(10, 5), 0x1F);
  EXPECT_EQ(attr_at(30, 7), 0x1F);
  EXPECT_EQ(text_at(12, 5, 6), " TOOL ");
  EXPECT_EQ(attr_at(13, 5), 0x1E);
  EXPECT_EQ(char_at(18, 5), 196);
  EXPECT_EQ(char_at(20, 7), ' ');
  EXPECT_EQ(attr_at(20, 7), 0x11);
  // Shadow: column 31 rows 6..10 and row 11 columns 11..31, characters kept, black background.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      const bool in_box = x >= 10 && x <= 30 && y >= 5 && y <= 10;
      const bool in_shadow = (x == 31 && y >= 6 && y <= 11) || (y == 11 && x >= 11 && x <= 31);
      if (in_shadow) {
        EXPECT_EQ(char_at(x, y), before[cell_offset(x, y)]);
        EXPECT_EQ(attr_at(x, y) & 0xF0, 0) << x << "," << y;
      } else if (!in_box) {
        EXPECT_EQ(char_at(x, y), before[cell_offset(x, y)]) << x << "," << y;
        EXPECT_EQ(attr_at(x, y), before[cell_offset(x, y) + 1]) << x << "," << y;
      }
    }
  EXPECT_EQ(box.raised, 1);
  EXPECT_EQ(box.background_saved, 1);
}

TEST_F(SHADOW_BLOCK_TEST, ShadowDimsForegroundsOnBlack) {
  struct case_row {
    std::uint8_t before, after;
  };
  const case_row cases[] = {{0x1F, 0x07}, {0x17, 0x08}, {0x78, 0x00}, {0x4E, 0x06}, {0x93, 0x03}, {0x20, 0x00}};
  for (const auto& c : cases) {
    colour_screen.fill(0);
    set_cell(31, 7, 'k', c.before);  // right shadow column
    set_cell(20, 11, 'm', c.before); // bottom shadow row
    SHADOW_BLOCK box("", 10, 5, 30, 10, 1, 15, 14);
    box.show(0);
    EXPECT_EQ(attr_at(31, 7), c.after) << int(c.before);
    EXPECT_EQ(attr_at(20, 11), c.after) << int(c.before);
    EXPECT_EQ(char_at(31, 7), 'k');
    EXPECT_EQ(char_at(20, 11), 'm');
    box.hide();
  }
}

TEST_F(SHADOW_BLOCK_TEST, EmptyTitleLeavesTheTopLineWhole) {
  SHADOW_BLOCK box("", 10, 5, 30, 10, 1, 15, 14);
  box.show(0);
  for (int x = 11; x <= 29; ++x) EXPECT_EQ(char_at(x, 5), 196);
}

TEST_F(SHADOW_BLOCK_TEST, HideRestoresTheScreenAndShowPutsTheImageBack) {
  fill_pattern();
  const screen_array before = screen_copy();
  SHADOW_BLOCK box("Box", 10, 5, 30, 10, 1, 15, 14);
  box.hide();  // never shown: nothing changes
  EXPECT_EQ(screen_copy(), before);
  box.show(0);
  box.show(0);  // second show: draws again, but the background is saved once
  put_string_at(14, 12, 7, "inside");  // the owner's drawing is part of the image
  const screen_array shown = screen_copy();
  box.hide();
  EXPECT_EQ(screen_copy(), before);
  EXPECT_EQ(box.contents_saved, 1);
  EXPECT_EQ(box.background_saved, 0);
  box.show(0);
  EXPECT_EQ(screen_copy(), shown);
  box.hide();
  EXPECT_EQ(screen_copy(), before);
  box.show(1);  // a fresh, empty box
  EXPECT_EQ(char_at(12, 7), ' ');
  EXPECT_EQ(char_at(10, 5), 218);
  box.hide();
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(SHADOW_BLOCK_TEST, DeactivateMovesTheImageAndActivateMovesItBack) {
  fill_pattern();
  const screen_array before = screen_copy();
  SHADOW_BLOCK box("Box", 10, 5, 30, 10, 1, 0, 0);
  box.show(0);
  put_string_at(14, 12, 7, "body");
  const screen_array shown = screen_copy();
  box.deactivate();
  EXPECT_EQ(box.raised, 0);
  // The image moved one cell right and down; its former top row and left column show
  // the background again, and no shadow is left.
  for (int y = 5; y <= 10; ++y)
    for (int x = 10; x <= 30; ++x) {
      EXPECT_EQ(char_at(x + 1, y + 1), shown[cell_offset(x, y)]);
      EXPECT_EQ(attr_at(x + 1, y + 1), shown[cell_offset(x, y) + 1]);
    }
  for (int x = 10; x <= 31; ++x) EXPECT_EQ(attr_at(x, 5), before[cell_offset(x, 5) + 1]);
  for (int y = 5; y <= 11; ++y) EXPECT_EQ(char_at(10, y), before[cell_offset(10, y)]);
  box.deactivate();  // already pressed: stays where it is
  EXPECT_EQ(char_at(11, 6), 218);
  box.activate();
  EXPECT_EQ(box.raised, 1);
  EXPECT_EQ(screen_copy(), shown);
  box.hide();
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(SHADOW_BLOCK_TEST, PressedFrameIsDimmedAndRaisedFrameRestored) {
  SHADOW_BLOCK box("Title", 10, 5, 30, 10, 1, 15, 15);
  box.show(0);
  box.deactivate();
  EXPECT_EQ(attr_at(11, 6), 0x17);   // corner, now at (11, 6)
  EXPECT_EQ(attr_at(13, 6), 0x17);   // title
  EXPECT_EQ(attr_at(31, 11), 0x17);  // bottom-right corner
  EXPECT_EQ(attr_at(20, 8), 0x11);   // interior unchanged
  box.activate();
  EXPECT_EQ(attr_at(10, 5), 0x1F);
  EXPECT_EQ(attr_at(12, 5), 0x1F);
  EXPECT_EQ(attr_at(30, 10), 0x1F);
  EXPECT_EQ(char_at(12, 5), 'T');
}

TEST_F(SHADOW_BLOCK_TEST, PressingABoxThatIsNotOnTheScreenTouchesNoCell) {
  fill_pattern();
  const screen_array before = screen_copy();
  SHADOW_BLOCK never_shown("X", 10, 5, 30, 10, 1, 15, 15);
  never_shown.deactivate();
  never_shown.activate();
  EXPECT_EQ(screen_copy(), before);
  SHADOW_BLOCK hidden("Y", 10, 5, 30, 10, 1, 15, 15);
  hidden.show(0);
  hidden.hide();
  hidden.deactivate();
  hidden.activate();
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(SHADOW_BLOCK_TEST, MonochromeDisplayTakesItsOwnColours) {
  use_monochrome();
  SHADOW_BLOCK box("Mono", 10, 5, 30, 10, 1, 4, 2);
  EXPECT_EQ(box.background, 0);
  EXPECT_EQ(box.frame_colour, 15);
  EXPECT_EQ(box.text_colour, 15);
  box.show(0);
  EXPECT_EQ(monochrome_screen[cell_offset(10, 5) + 1], 0x0F);
  EXPECT_EQ(monochrome_screen[cell_offset(20, 7) + 1], 0x00);
}

TEST_F(SHADOW_BLOCK_TEST, BoxAtTheScreenEdgeStaysInBounds) {
  fill_pattern();
  const screen_array before = screen_copy();
  SHADOW_BLOCK box("EdgeTitleThatIsFarTooLongForTheBox", 60, 20, 80, 25, 1, 15, 15);
  box.show(0);
  EXPECT_EQ(char_at(80, 20), 'T');  // the title is not clipped to the box, only to the screen
  EXPECT_EQ(char_at(60, 20), 218);
  EXPECT_EQ(char_at(80, 25), 217);
  box.deactivate();
  box.activate();
  box.hide();
  EXPECT_EQ(screen_copy(), before);
}
