// Tests of MENU_BOX: the entry table, drawing with hot keys and the bar, the key codes
// (hot keys, wrapping navigation), the query code 7 and the monochrome colours.
#include "ui/menu_box.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/ui_test_support.h"

namespace {
const char* const tool_entries =
    "BIOS ~Message\\~BIOS Option\\~Install Option\\BIOS ~timing table\\Chipset ~Regs. Default\\"
    "~PM Time-out Setting\\~Auto Table\\~Cyrix CPU\\BIOS ~Information\\Plugins ~Utility";

// The Tool menu: interior rows 3..12 (ten entries), text from column 22, 23 columns wide.
MENU_BOX make_tool_menu() { return MENU_BOX(" Tool ", 20, 2, 46, 13, 7, 0, 0, 0, 4, 15); }
}  // namespace

using MENU_BOX_TEST = UI_FIXTURE;

TEST_F(MENU_BOX_TEST, SetItemsCountsEntriesAndKeepsCurrent) {
  MENU_BOX menu(" File ", 1, 2, 20, 7, 7, 0, 0, 0, 4, 15);
  ASSERT_EQ(menu.set_items("~Load      F3\\~Save      F2\\Save ~as   F4\\E~xit   Alt+X"), 1);
  EXPECT_EQ(menu.count, 4);
  EXPECT_EQ(menu.entry_starts, (std::vector<std::size_t>{0, 14, 28, 42}));
  menu.current = 2;
  ASSERT_EQ(menu.set_items("one\\two"), 1);
  EXPECT_EQ(menu.count, 2);
  EXPECT_EQ(menu.entries, "one\\two");
  EXPECT_EQ(menu.current, 2);
  ASSERT_EQ(menu.set_items(""), 1);
  EXPECT_EQ(menu.count, 1);
}

TEST_F(MENU_BOX_TEST, ShowDrawsEntriesHotKeysAndTheBarOnTheFirstEntry) {
  MENU_BOX menu = make_tool_menu();
  ASSERT_EQ(menu.set_items(tool_entries), 1);
  menu.current = 4;
  menu.show(0);
  EXPECT_EQ(menu.current, 0);
  EXPECT_EQ(text_at(22, 3, 12), "BIOS Message");  // the tilde takes no column
  EXPECT_EQ(text_at(22, 4, 11), "BIOS Option");
  EXPECT_EQ(text_at(22, 12, 15), "Plugins Utility");
  // The bar: columns 21..45, highlight foreground 15 on highlight background 0.
  EXPECT_EQ(attr_at(21, 3), 0x0F);
  EXPECT_EQ(attr_at(45, 3), 0x0F);
  EXPECT_EQ(attr_at(22, 3), 0x0F);
  EXPECT_EQ(attr_at(27, 3), 0x0C);  // hot key M on the bar: colour 4 + 8
  EXPECT_EQ(attr_at(46, 3), 0x70);  // the frame keeps its colour
  // Other rows: text colour 0 on 7, hot key in colour 4.
  EXPECT_EQ(attr_at(22, 4), 0x74);  // B of ~BIOS Option
  EXPECT_EQ(attr_at(23, 4), 0x70);
  EXPECT_EQ(attr_at(27, 6), 0x74);  // t of BIOS ~timing table
  EXPECT_EQ(char_at(27, 6), 't');
}

TEST_F(MENU_BOX_TEST, HotKeysOfTheToolMenu) {
  MENU_BOX menu = make_tool_menu();
  ASSERT_EQ(menu.set_items(tool_entries), 1);
  menu.show(0);
  struct case_row {
    int code;
    int result;
    int current_after;
  };
  // Each row starts from entry 0.
  const case_row cases[] = {
      {'i', 2, 2}, {'I', 2, 2},  // first of two entries with the hot key I
      {'t', 3, 3}, {'T', 3, 3},  {'p', 5, 5},  {'c', 7, 7},   {'u', 9, 9},
      {'P', -1, 1},              // 80 is Down, not the hot key P
      {'H', -1, 9},              // 72 is Up: from the first entry to the last
      {'O', -1, 9},              // 79 is End
      {'z', -1, 0},              // no entry has the hot key Z
  };
  for (const auto& c : cases) {
    menu.handle_key(71);
    EXPECT_EQ(menu.handle_key(c.code), c.result) << "code " << c.code;
    EXPECT_EQ(menu.current, c.current_after) << "code " << c.code;
    // The bar follows the current entry.
    EXPECT_EQ(attr_at(21, 3 + c.current_after) & 0xF0, 0x00) << "code " << c.code;
  }
}

TEST_F(MENU_BOX_TEST, NavigationWrapsAndTheOldRowGetsItsColoursBack) {
  MENU_BOX menu = make_tool_menu();
  ASSERT_EQ(menu.set_items(tool_entries), 1);
  menu.show(0);
  EXPECT_EQ(menu.handle_key(72), -1);  // Up from the first entry
  EXPECT_EQ(menu.current, 9);
  EXPECT_EQ(attr_at(21, 3), 0x70);
  EXPECT_EQ(attr_at(27, 3), 0x74);  // hot key M in its dark colour again
  EXPECT_EQ(attr_at(21, 12), 0x0F);
  EXPECT_EQ(attr_at(30, 12), 0x0C);  // U of Plugins ~Utility on the bar
  EXPECT_EQ(menu.handle_key(80), -1);  // Down from the last entry
  EXPECT_EQ(menu.current, 0);
  EXPECT_EQ(attr_at(21, 12), 0x70);
  menu.handle_key(80);
  EXPECT_EQ(menu.current, 1);
  menu.handle_key(79);
  EXPECT_EQ(menu.current, 9);
  menu.handle_key(71);
  EXPECT_EQ(menu.current, 0);
  menu.select(6);
  EXPECT_EQ(menu.current, 6);
  EXPECT_EQ(attr_at(22, 9), 0x0C);  // A of ~Auto Table on the bar
  EXPECT_EQ(attr_at(21, 3), 0x70);
}

TEST_F(MENU_BOX_TEST, QueryCopiesTheEntryWithTildesAndOtherCodesEmptyItemText) {
  MENU_BOX menu = make_tool_menu();
  ASSERT_EQ(menu.set_items(tool_entries), 1);
  menu.show(0);
  menu.handle_key(80);
  menu.handle_key(80);
  EXPECT_EQ(menu.handle_key(7), 2);
  EXPECT_STREQ(item_text.data(), "~Install Option");
  menu.handle_key(79);
  EXPECT_STREQ(item_text.data(), "");
  EXPECT_EQ(menu.handle_key(7), 9);
  EXPECT_STREQ(item_text.data(), "Plugins ~Utility");  // the last entry ends at the text's end
}

TEST_F(MENU_BOX_TEST, LongEntriesAreCutOnScreenAndInItemText) {
  MENU_BOX menu(" M ", 10, 5, 20, 8, 7, 0, 0, 0, 4, 15);  // 7 text columns
  const std::string long_entry = std::string(60, 'a') + "~" + std::string(60, 'b');
  ASSERT_EQ(menu.set_items(("short\\" + long_entry).c_str()), 1);
  menu.show(0);
  EXPECT_EQ(text_at(12, 7, 7), "aaaaaaa");
  EXPECT_EQ(char_at(19, 7), ' ');     // past the width limit nothing more ...
  EXPECT_EQ(char_at(20, 7), 179);     // ... and the frame stays
  menu.handle_key(80);
  EXPECT_EQ(menu.handle_key(7), 1);
  EXPECT_EQ(std::string(item_text.data()), long_entry.substr(0, 80));
  EXPECT_EQ(item_text[80], '\0');
}

TEST_F(MENU_BOX_TEST, OnlyEntriesThatFitInTheBoxAreSearched) {
  MENU_BOX menu(" M ", 10, 5, 30, 8, 7, 0, 0, 0, 4, 15);  // two interior rows
  ASSERT_EQ(menu.set_items("~one\\~two\\~xtra"), 1);
  menu.show(0);
  EXPECT_EQ(char_at(12, 8), 196);  // the third entry is not drawn over the bottom frame
  EXPECT_EQ(menu.handle_key('t'), 1);
  EXPECT_EQ(menu.handle_key('x'), -1);
  EXPECT_EQ(menu.current, 1);
}

TEST_F(MENU_BOX_TEST, OddEntryTextsDoNotBreakTheBox) {
  MENU_BOX empty(" E ", 10, 5, 30, 9, 7, 0, 0, 0, 4, 15);
  EXPECT_EQ(empty.handle_key(72), -1);  // no entries yet
  EXPECT_EQ(empty.handle_key(7), 0);
  EXPECT_STREQ(item_text.data(), "");
  MENU_BOX odd(" O ", 10, 5, 30, 9, 7, 0, 0, 0, 4, 15);
  ASSERT_EQ(odd.set_items("end~\\~\\\\x~"), 1);
  odd.show(0);
  EXPECT_EQ(odd.handle_key('x'), -1);
  EXPECT_EQ(odd.handle_key(7), 0);
  EXPECT_STREQ(item_text.data(), "end~");
}

TEST_F(MENU_BOX_TEST, MonochromeColours) {
  use_monochrome();
  MENU_BOX menu = make_tool_menu();
  EXPECT_EQ(menu.highlight_background, 7);
  EXPECT_EQ(menu.hot_key_colour, 12);
  EXPECT_EQ(menu.highlight_foreground, 0);
  ASSERT_EQ(menu.set_items(tool_entries), 1);
  menu.show(0);
  EXPECT_EQ(attr_at(21, 3), 0x70);
  EXPECT_EQ(attr_at(27, 3), 0x84);  // 12 + 8 = 20 carries: blinking colour 4 on black
  EXPECT_EQ(attr_at(22, 4), 0x0C);
  EXPECT_EQ(attr_at(23, 4), 0x0F);
  // The rest of each row and its first interior cell are blanks in the text colour.
  EXPECT_EQ(attr_at(45, 4), 0x0F);
  EXPECT_EQ(attr_at(21, 4), 0x0F);
  EXPECT_EQ(char_at(45, 4), ' ');
  EXPECT_EQ(attr_at(46, 4) & 0x0F, 15);  // frame colour 15
}

TEST_F(MENU_BOX_TEST, HideShowAndPressingKeepTheScreen) {
  fill_pattern();
  const screen_array before = screen_copy();
  MENU_BOX menu = make_tool_menu();
  ASSERT_EQ(menu.set_items(tool_entries), 1);
  menu.show(0);
  const screen_array first_shown = screen_copy();
  menu.handle_key('c');
  menu.deactivate();
  EXPECT_EQ(text_at(23, 4, 12), "BIOS Message");  // pressed: one cell right and down
  menu.activate();
  EXPECT_EQ(attr_at(21, 10), 0x0F);  // the bar still on ~Cyrix CPU
  menu.hide();
  EXPECT_EQ(screen_copy(), before);
  menu.show(0);  // the saved image comes back, and the bar goes to the first entry
  EXPECT_EQ(menu.current, 0);
  // Same characters everywhere; the blanks of the row that held the bar now carry the
  // text colour as foreground (0x70) instead of the box colour (0x77), which looks the same.
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      EXPECT_EQ(char_at(x, y), first_shown[cell_offset(x, y)]) << x << "," << y;
      if (y != 10 || char_at(x, y) != ' ') {
        EXPECT_EQ(attr_at(x, y), first_shown[cell_offset(x, y) + 1]) << x << "," << y;
      }
    }
  menu.hide();
  EXPECT_EQ(screen_copy(), before);
}
