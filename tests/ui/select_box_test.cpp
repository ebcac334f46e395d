// Tests of SELECT_BOX: layout, paging and the counter, the thumb, the query code 7,
// mouse clicks, replacing the list, bad input (empty, long, many entries), monochrome.
#include "ui/select_box.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/ui/ui_test_support.h"

namespace {
// Code 1 stands between entries and not after the last, so n entries need n - 1 separators. For n
// = 0 the text is empty, which set_items still counts as one empty entry.
std::string list_of(int n) {
  std::string text;
  for (int i = 0; i < n; ++i) {
    if (i > 0) text.push_back('\x01');
    text += "entry " + std::to_string(i);
  }
  return text;
}

// (10, 3)-(40, 21): 17 interior rows 4..20, text columns 12..37 (26), bar column 39,
// track rows 5..19 (15 cells), counter from column 31 of row 21.
SELECT_BOX make_list() { return SELECT_BOX(" List ", 10, 3, 40, 21, 1, 15, 15); }

std::string counter_text() { return text_at(31, 21, 7); }

// Answers the screen row of the thumb, 5 to 19, 0 when the track shows none, or -1 for several.
int thumb_row() {
  int found = 0;
  for (int y = 5; y <= 19; ++y)
    if (char_at(39, y) == 8) {
      if (found != 0) return -1;  // more than one thumb
      found = y;
    }
  return found;
}
}  // namespace

using SELECT_BOX_TEST = UI_FIXTURE;

TEST_F(SELECT_BOX_TEST, LayoutOfAShownList) {
  SELECT_BOX list = make_list();
  EXPECT_EQ(list.track_length, 15);
  // The literals are split because a hex escape takes every hex digit that follows: "\x01beta"
  // would read 'b' and 'e' as part of the code.
  ASSERT_EQ(list.set_items("alpha\x01" "beta\x01" "gamma"), 1);
  EXPECT_EQ(list.count, 3);
  list.show(0);
  EXPECT_EQ(char_at(39, 4), 30);
  EXPECT_EQ(char_at(39, 5), 8);
  EXPECT_EQ(char_at(39, 6), ' ');
  EXPECT_EQ(char_at(39, 20), 31);
  EXPECT_EQ(attr_at(39, 4), 0x0F);  // black background, text colour
  EXPECT_EQ(attr_at(39, 12), 0x0F);
  EXPECT_EQ(text_at(12, 4, 5), "alpha");
  EXPECT_EQ(text_at(12, 6, 5), "gamma");
  EXPECT_EQ(attr_at(12, 4), 0x6E);  // bar: 14 on 6
  EXPECT_EQ(attr_at(37, 4), 0x6E);
  EXPECT_EQ(attr_at(11, 4), 0x11);
  EXPECT_EQ(attr_at(38, 4), 0x11);
  EXPECT_EQ(attr_at(12, 5), 0x1F);
  EXPECT_EQ(counter_text(), "001/003");
  EXPECT_EQ(attr_at(31, 21), 0x1F);
}

TEST_F(SELECT_BOX_TEST, ShortListEndAndPageDownGoToTheLastEntry) {
  for (int code : {79, 81}) {
    SELECT_BOX list = make_list();
    ASSERT_EQ(list.set_items("alpha\x01" "beta\x01" "gamma"), 1);
    list.show(0);
    EXPECT_EQ(list.handle_key(code), -1);
    EXPECT_EQ(list.cursor_row, 2) << code;
    EXPECT_EQ(list.top_entry, 0) << code;
    EXPECT_EQ(counter_text(), "003/003");
    // The proportional rule of longer lists would give cell 2 / 3 x 15 = 10, row 15; the last
    // entry goes to the end of the track instead.
    EXPECT_EQ(thumb_row(), 19);  // the last track cell
    EXPECT_EQ(attr_at(12, 6), 0x6E);
    EXPECT_EQ(attr_at(12, 4), 0x1F);  // the old bar is gone
    list.hide();
  }
}

TEST_F(SELECT_BOX_TEST, PagingFortyEntries) {
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(40).c_str()), 1);
  list.show(0);
  struct step {
    int code, top, row;
    const char* counter;
    int thumb;
  };
  // The steps run on one box, each from where the last one stopped. With 17 rows the highest top
  // is 40 - 17 = 23. The second Page Down aims at entry 17 + 17 = 34, so top stops at 23 and the
  // row becomes 34 - 23 = 11; the third would pass the end and lands on entry 39. Page Up from top
  // 6, row 16 goes to entry 22 - 17 = 5 with top 0. Thumb fractions are cut off, and the counter
  // is top + row + 1.
  const step steps[] = {
      {81, 17, 0, "018/040", 5 + 6},    // 17 / 40 x 15 = 6.4
      {81, 23, 11, "035/040", 5 + 12},  // 34 / 40 x 15 = 12.8
      {81, 23, 16, "040/040", 19},      // the last entry: the last track cell
      {73, 6, 16, "023/040", 5 + 8},    // 22 / 40 x 15 = 8.3
      {73, 0, 5, "006/040", 5 + 1},     // T < R: C := A - R
      {73, 0, 0, "001/040", 5},
      {72, 0, 0, "001/040", 5},         // Up on the first entry stays
      {79, 23, 16, "040/040", 19},
      {80, 23, 16, "040/040", 19},      // Down on the last entry stays
      {71, 0, 0, "001/040", 5},
  };
  for (const auto& s : steps) {
    EXPECT_EQ(list.handle_key(s.code), -1);
    EXPECT_EQ(list.top_entry, s.top) << s.counter;
    EXPECT_EQ(list.cursor_row, s.row) << s.counter;
    EXPECT_EQ(counter_text(), s.counter);
    EXPECT_EQ(thumb_row(), s.thumb) << s.counter;
    const std::string first = "entry " + std::to_string(s.top);
    EXPECT_EQ(text_at(12, 4, static_cast<int>(first.size()) + 1), first + " ");
    for (int y = 4; y <= 20; ++y) EXPECT_EQ(attr_at(12, y), y == 4 + s.row ? 0x6E : 0x1F) << s.counter;
  }
}

TEST_F(SELECT_BOX_TEST, DownScrollsFromTheLastRowAndUpFromTheFirst) {
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(20).c_str()), 1);
  list.show(0);
  // Sixteen steps take the bar from row 0 to row 16 without scrolling; the next one moves the list
  // instead, so row 20 shows entry 1 + 16 = 17.
  for (int i = 0; i < 16; ++i) list.handle_key(80);
  EXPECT_EQ(list.cursor_row, 16);
  EXPECT_EQ(list.top_entry, 0);
  list.handle_key(80);
  EXPECT_EQ(list.cursor_row, 16);
  EXPECT_EQ(list.top_entry, 1);
  EXPECT_EQ(text_at(12, 20, 9), "entry 17 ");
  EXPECT_EQ(counter_text(), "018/020");
  for (int i = 0; i < 16; ++i) list.handle_key(72);
  EXPECT_EQ(list.cursor_row, 0);
  list.handle_key(72);
  EXPECT_EQ(list.top_entry, 0);
  EXPECT_EQ(text_at(12, 4, 8), "entry 0 ");  // the longer "entry 1" text left no trace
  list.handle_key(0x3B);                     // an unknown code only redraws
  EXPECT_EQ(list.current(), 0);
}

TEST_F(SELECT_BOX_TEST, QueryCopiesTheHighlightedEntryAndReturnsItsIndex) {
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(40).c_str()), 1);
  list.show(0);
  list.handle_key(81);
  list.handle_key(80);
  EXPECT_EQ(list.handle_key(7), 18);
  EXPECT_STREQ(item_text.data(), "entry 18");
  // A scroll key empties item_text, so a caller has to read the queried text before it passes on
  // the next key.
  list.handle_key(79);
  EXPECT_STREQ(item_text.data(), "");
  EXPECT_EQ(list.handle_key(7), 39);
  EXPECT_STREQ(item_text.data(), "entry 39");
}

TEST_F(SELECT_BOX_TEST, EmptyListAndOverlongEntries) {
  SELECT_BOX empty = make_list();
  ASSERT_EQ(empty.set_items(""), 1);
  EXPECT_EQ(empty.count, 1);
  empty.show(0);
  EXPECT_EQ(counter_text(), "001/001");
  EXPECT_EQ(empty.handle_key(81), -1);
  // The single entry is both first and last; here the start of the track wins over the rule that
  // puts the last entry at its end.
  EXPECT_EQ(thumb_row(), 5);  // one entry: the thumb at the top
  EXPECT_EQ(empty.handle_key(7), 0);
  EXPECT_STREQ(item_text.data(), "");
  empty.hide();

  SELECT_BOX list = make_list();
  const std::string long_entry(200, 'L');
  ASSERT_EQ(list.set_items(("short\x01" + long_entry).c_str()), 1);
  list.show(0);
  EXPECT_EQ(text_at(12, 5, 26), std::string(26, 'L'));
  EXPECT_EQ(char_at(38, 5), ' ');  // cut to the text columns
  list.handle_key(80);
  EXPECT_EQ(text_at(12, 5, 26), std::string(26, 'L'));
  EXPECT_EQ(char_at(38, 5), ' ');
  EXPECT_EQ(list.handle_key(7), 1);
  // Two limits apply to the 200 characters: the box draws 26, its text width, while the query
  // hands out 80.
  EXPECT_EQ(std::string(item_text.data()), long_entry.substr(0, 80));
}

TEST_F(SELECT_BOX_TEST, ABoxWithoutEntriesIgnoresKeysAndClicks) {
  SELECT_BOX list = make_list();
  EXPECT_EQ(list.handle_key(80), -1);
  EXPECT_EQ(list.handle_key(7), 0);
  EXPECT_EQ(list.handle_click(20, 4, 1), 0);
  // In a filled list a second click on the same row would answer 1; here the first one must not
  // have armed anything.
  EXPECT_EQ(list.handle_click(20, 4, 1), 0);
  EXPECT_STREQ(item_text.data(), "");
}

TEST_F(SELECT_BOX_TEST, CountsAboveNineHundredNinetyNine) {
  SELECT_BOX list(" Big ", 40, 3, 79, 21, 1, 15, 15);  // counter from column 70
  ASSERT_EQ(list.set_items(list_of(1200).c_str()), 1);
  list.show(0);
  EXPECT_EQ(text_at(70, 21, 8), "001/1200");
  list.handle_key(79);
  EXPECT_EQ(text_at(70, 21, 9), "1200/1200");
  EXPECT_EQ(list.handle_key(7), 1199);

  SELECT_BOX huge(" Huge ", 40, 3, 79, 21, 1, 15, 15);
  fill_pattern();
  const screen_array before = screen_copy();
  ASSERT_EQ(huge.set_items(list_of(12000).c_str()), 1);
  huge.show(0);
  huge.handle_key(79);
  // The counter pads to three digits and grows beyond that. These eleven characters from column 70
  // end exactly in column 80, the last of the row.
  EXPECT_EQ(text_at(70, 21, 11), "12000/12000");
  EXPECT_EQ(char_at(1, 22), before[cell_offset(1, 22)]);  // nothing wrapped onto the next row
  EXPECT_EQ(char_at(2, 22), before[cell_offset(2, 22)]);
}

TEST_F(SELECT_BOX_TEST, TwoClicksOnARowChooseIt) {
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(40).c_str()), 1);
  list.show(0);
  // A press on a row moves the bar there and arms it, and a second press on that row answers 1
  // with the text in item_text. Choosing disarms the row, so the third press answers 0 again. An
  // event with 0 as its last argument neither chooses nor disarms.
  EXPECT_EQ(list.handle_click(20, 7, 1), 0);  // row 3: highlighted and armed
  EXPECT_EQ(list.cursor_row, 3);
  EXPECT_EQ(attr_at(12, 7), 0x6E);
  EXPECT_EQ(list.handle_click(20, 7, 0), 0);  // not a press
  EXPECT_EQ(list.handle_click(20, 7, 1), 1);
  EXPECT_STREQ(item_text.data(), "entry 3");
  EXPECT_EQ(list.handle_click(20, 7, 1), 0);  // armed again
  EXPECT_EQ(list.handle_click(20, 7, 1), 1);
  EXPECT_EQ(list.handle_click(25, 9, 1), 0);  // another row only moves the bar
  EXPECT_EQ(list.cursor_row, 5);
  EXPECT_EQ(attr_at(12, 7), 0x1F);
  list.handle_key(80);  // the keyboard moved the bar: a click on the row selects it first
  EXPECT_EQ(list.handle_click(25, 9, 1), 0);
  EXPECT_EQ(list.cursor_row, 5);
  EXPECT_EQ(list.handle_click(25, 9, 1), 1);
  EXPECT_STREQ(item_text.data(), "entry 5");
}

TEST_F(SELECT_BOX_TEST, ArrowClicksScrollAndOtherCellsDoNothing) {
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(40).c_str()), 1);
  list.show(0);
  EXPECT_EQ(list.handle_click(39, 20, 1), 0);  // down arrow
  EXPECT_EQ(list.cursor_row, 1);
  // Page Down keeps row 1 and sets top to 17, so the first click on the up arrow moves just the
  // bar and the second has to scroll to top 16.
  list.handle_key(81);
  const int top_before = list.top_entry;
  EXPECT_EQ(list.handle_click(39, 4, 1), 0);  // up arrow: like Up
  EXPECT_EQ(list.cursor_row, 0);
  EXPECT_EQ(list.top_entry, top_before);
  EXPECT_EQ(list.handle_click(39, 4, 1), 0);
  EXPECT_EQ(list.top_entry, top_before - 1);
  EXPECT_EQ(counter_text(), "017/040");
  const screen_array before = screen_copy();
  // In order: the track, the counter, the blank columns left and right of the text, and the top
  // and bottom frame.
  for (auto [x, y] : {std::pair{39, 10}, {35, 21}, {11, 10}, {38, 10}, {20, 3}, {20, 21}})
    EXPECT_EQ(list.handle_click(x, y, 1), 0);
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(SELECT_BOX_TEST, ClickBelowTheLastEntryOfAShortListDoesNothing) {
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items("alpha\x01" "beta\x01" "gamma"), 1);
  list.show(0);
  // The bar leaves row 0 first, so a click that wrongly moved it to the first or last entry would
  // show.
  list.handle_key(80);
  const screen_array before = screen_copy();
  EXPECT_EQ(list.handle_click(20, 7, 1), 0);  // row 3 of a three-entry list
  EXPECT_EQ(list.handle_click(20, 7, 1), 0);
  EXPECT_EQ(list.cursor_row, 1);
  EXPECT_EQ(screen_copy(), before);
  EXPECT_EQ(list.handle_click(20, 6, 1), 0);  // gamma: still selectable
  EXPECT_EQ(list.handle_click(20, 6, 1), 1);
  EXPECT_STREQ(item_text.data(), "gamma");
}

TEST_F(SELECT_BOX_TEST, NewItemsOnAShownBoxRestartAtTheFirstEntry) {
  fill_pattern();
  const screen_array before = screen_copy();
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(40).c_str()), 1);
  list.show(0);
  list.handle_key(81);
  list.handle_click(20, 8, 1);
  // The page and the click above leave top 17 and row 4 behind, so the reset has something to
  // undo. The new entries appear on the screen with the next show, not here.
  ASSERT_EQ(list.set_items("new one\x01" "new two"), 1);
  EXPECT_EQ(list.top_entry, 0);
  EXPECT_EQ(list.cursor_row, 0);
  EXPECT_EQ(list.clicked_row, 0);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(text_at(12, 4, 8), "entry 0 ");  // redrawn afresh with the old entries
  EXPECT_EQ(text_at(12, 5, 8), "entry 1 ");
  list.show(0);
  EXPECT_EQ(text_at(12, 4, 8), "new one ");
  EXPECT_EQ(text_at(12, 5, 8), "new two ");
  EXPECT_EQ(text_at(12, 6, 8), std::string(8, ' '));
  EXPECT_EQ(counter_text(), "001/002");
  // The second show ran on a box already on the screen; it must not have saved the box itself as
  // the background, or hide would bring that back.
  list.hide();
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(SELECT_BOX_TEST, BarColoursAvoidTheTextAndBackgroundColours) {
  SELECT_BOX list(" L ", 10, 3, 40, 21, 6, 14, 14);
  ASSERT_EQ(list.set_items("a\x01" "b"), 1);
  list.show(0);
  EXPECT_EQ(attr_at(12, 4), 0x0F);  // 15 on 0
  list.handle_key(80);
  // 0x6E is the plain entry colour of this box, 14 on 6, which is also the bar colour elsewhere;
  // the bar therefore changes to 15 on 0.
  EXPECT_EQ(attr_at(12, 4), 0x6E);  // back to 14 on 6
  EXPECT_EQ(attr_at(12, 5), 0x0F);
}

TEST_F(SELECT_BOX_TEST, MonochromeColours) {
  use_monochrome();
  SELECT_BOX list = make_list();
  ASSERT_EQ(list.set_items(list_of(5).c_str()), 1);
  list.show(0);
  EXPECT_EQ(attr_at(12, 4), 0x70);
  list.handle_key(80);
  EXPECT_EQ(attr_at(12, 4), 0x0F);
  EXPECT_EQ(attr_at(12, 5), 0x70);
  EXPECT_EQ(attr_at(31, 21), 0x0F);
  // Reads the monochrome memory directly, to show that the box drew there and not into
  // colour_screen.
  EXPECT_EQ(monochrome_screen[cell_offset(12, 5) + 1], 0x70);
}
