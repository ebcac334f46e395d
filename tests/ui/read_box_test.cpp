// READ_BOX: line counting with its markup, the first page and scroll bar, the scroll keys
// with the thumb, wrapping, dropped codes and the monochrome first page, on the help text.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/help_lines.h"
#include "tests/ui/ui_test_support.h"
#include "ui/read_box.h"

namespace {
// The keyboard summary of the help box, line by line, in the viewer's markup.
const std::vector<std::string> help_line_texts(help_lines.begin(), help_lines.end());

const std::string line_break = std::string("\\") + '\x01';

// The lines joined by line-break codes; with `break_after_last` the last one ends with one too.
std::string help_text(bool break_after_last = false) {
  std::string text;
  for (std::size_t i = 0; i < help_line_texts.size(); ++i) {
    text += help_line_texts[i];
    if (i + 1 < help_line_texts.size() || break_after_last) text += line_break;
  }
  return text;
}

// What a line shows: every backslash code removed.
std::string shown_text(const std::string& line) {
  std::string out;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '\\') {
      ++i;
      continue;
    }
    out += line[i];
  }
  return out;
}

std::string padded(std::string text, std::size_t width) {
  text.resize(width, ' ');
  return text;
}

// The help box: (18, 6)-(62, 20), R = 13 rows, W = 41, W' = 40 with the bar in column 61.
constexpr int text_left = 20, first_row = 7, rows = 13, bar_column = 61;
// Where "File" stands in the fourth line.
const int file_at = static_cast<int>(shown_text(help_line_texts[3]).find("File"));

class READ_BOX_TEST : public UI_FIXTURE {
 protected:
  READ_BOX help{" Help Content ", 18, 6, 62, 20, 3, 8, 0};

  void expect_page(int top) {
    for (int r = 0; r < rows; ++r)
      EXPECT_EQ(text_at(text_left, first_row + r, 40),
                padded(shown_text(help_line_texts[static_cast<std::size_t>(top + r)]), 40))
          << "row " << r << " of page " << top;
  }
  void expect_thumb(int cell) {
    for (int i = 0; i < 11; ++i) {
      EXPECT_EQ(char_at(bar_column, 8 + i), i == cell ? 8 : ' ') << "track cell " << i;
      EXPECT_EQ(attr_at(bar_column, 8 + i), 0x0F);
    }
    EXPECT_EQ(char_at(bar_column, 7), 30);
    EXPECT_EQ(char_at(bar_column, 19), 31);
  }
};

TEST_F(READ_BOX_TEST, HelpTextHasFiftyOneLinesAndAScrollBar) {
  for (const auto& line : help_line_texts) EXPECT_LE(shown_text(line).size(), 39u) << line;
  ASSERT_EQ(help.set_text(help_text().c_str()), 1);
  EXPECT_EQ(help.line_count, 51);
  EXPECT_EQ(help.scroll_bar, 1);
  EXPECT_EQ(help.track_length, 11);
  ASSERT_EQ(help.line_starts.size(), 51u);
  EXPECT_EQ(help.line_starts[0], 0u);
  EXPECT_EQ(help.line_starts[1], help_line_texts[0].size() + 2);
  // A line break after the last line makes one more, empty, display line.
  READ_BOX other{"", 18, 6, 62, 20, 3, 8, 0};
  other.set_text(help_text(true).c_str());
  EXPECT_EQ(other.line_count, 52);
}

TEST_F(READ_BOX_TEST, FirstPageWithScrollBarAndCodedColours) {
  help.set_text(help_text().c_str());
  help.show(0);
  expect_page(0);
  EXPECT_EQ(char_at(bar_column, 7), 30);
  EXPECT_EQ(char_at(bar_column, 8), 8);
  EXPECT_EQ(char_at(bar_column, 19), 31);
  for (int y = 9; y <= 18; ++y) EXPECT_EQ(char_at(bar_column, y), ' ');
  for (int y = 7; y <= 19; ++y) EXPECT_EQ(attr_at(bar_column, y), 0x0F);
  EXPECT_EQ(char_at(text_left + static_cast<int>(shown_text(help_line_texts[0]).size()) - 1, 7), 0x10);
  EXPECT_EQ(attr_at(text_left + 1, 7), 0x35);  // "\5": magenta on cyan
  // "  \1  Alt+F  : Open \BFile\1 menu" on row 10: "File" in colour 11, "menu" in 1.
  EXPECT_EQ(text_at(text_left + file_at, 10, 4), "File");
  EXPECT_EQ(attr_at(text_left + file_at, 10), 0x3B);
  EXPECT_EQ(attr_at(text_left + file_at + 5, 10), 0x31);
}

TEST_F(READ_BOX_TEST, EndShowsTheLastLinesWithTheThumbOnTheLastTrackCell) {
  help.set_text(help_text().c_str());
  help.show(0);
  EXPECT_EQ(help.handle_key(scan::end), -1);
  EXPECT_EQ(help.top_line, 38);
  expect_page(38);
  EXPECT_EQ(text_at(text_left, 19, 28), " every effort to improve it.");
  expect_thumb(10);
}

TEST_F(READ_BOX_TEST, PageDownFromTheTopShowsLines13To25WithTheThumbOnCell3) {
  help.set_text(help_text().c_str());
  help.show(0);
  help.handle_key(scan::page_down);
  EXPECT_EQ(help.top_line, 13);
  expect_page(13);
  expect_thumb(3);
  help.handle_key(scan::home);
  expect_page(0);
  expect_thumb(0);
}

TEST_F(READ_BOX_TEST, ScrollKeysFollowTheTable) {
  struct scroll_case {
    std::vector<int> keys;
    int top;
    int thumb;
  };
  const int down = scan::down, up = scan::up, pgdn = scan::page_down, pgup = scan::page_up, end = scan::end,
            home = scan::home;
  const std::vector<scroll_case> cases = {
      {{down}, 1, 0},
      {{up}, 0, 0},
      {{down, down, up}, 1, 0},
      {{pgdn, pgdn}, 26, 7},
      {{pgdn, pgdn, pgdn}, 38, 10},
      {{end, down}, 38, 10},
      {{end, up}, 37, 10},
      {{end, pgup}, 25, 7},
      {{pgdn, pgup}, 0, 0},
      {{down, down, down, down, down, pgup}, 0, 0},
      {{end, home}, 0, 0},
      {{0x3B}, 0, 0},
      {{pgdn, 0x50 + 100}, 13, 3},
  };
  for (const auto& c : cases) {
    help.set_text(help_text().c_str());
    help.show(1);
    for (int key : c.keys) help.handle_key(key);
    EXPECT_EQ(help.top_line, c.top) << c.keys.size() << " keys, first " << c.keys[0];
    if (c.keys.size() > 0) {
      expect_page(c.top);
      expect_thumb(c.thumb);
    }
    help.hide();
  }
}

TEST_F(READ_BOX_TEST, ShortTextHasNoScrollBarUsesTheFullWidthAndIgnoresScrollKeys) {
  READ_BOX box{"", 10, 5, 40, 12, 1, 15, 7};  // R = 6, W = 27
  const std::string long_line(27, 'a');
  box.set_text((long_line + "b" + line_break + "second").c_str());
  EXPECT_EQ(box.scroll_bar, 0);
  EXPECT_EQ(box.line_count, 3);
  box.show(0);
  EXPECT_EQ(text_at(12, 6, 27), long_line);
  EXPECT_EQ(text_at(12, 7, 2), "b ");
  EXPECT_EQ(text_at(12, 8, 6), "second");
  for (int y = 6; y <= 11; ++y) EXPECT_EQ(char_at(39, y), ' ');
  const screen_array before = screen_copy();
  for (int key : {71, 72, 73, 79, 80, 81}) {
    EXPECT_EQ(box.handle_key(key), -1);
    EXPECT_EQ(box.top_line, 0);
  }
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(READ_BOX_TEST, LongLinesWrapAtTheNarrowerWidthWhenTheBarIsOn) {
  READ_BOX box{"", 10, 5, 20, 9, 1, 15, 7};  // R = 3, W = 7, W' = 6
  box.set_text("abcdefghijklmnopqrstuvwxyz");
  EXPECT_EQ(box.scroll_bar, 1);
  EXPECT_EQ(box.line_count, 5);
  EXPECT_EQ(box.line_starts, (std::vector<std::size_t>{0, 6, 12, 18, 24}));
  box.show(0);
  EXPECT_EQ(text_at(12, 6, 6), "abcdef");
  EXPECT_EQ(text_at(12, 7, 6), "ghijkl");
  EXPECT_EQ(text_at(12, 8, 6), "mnopqr");
  EXPECT_EQ(char_at(19, 6), 30);
  EXPECT_EQ(char_at(19, 8), 31);
  box.handle_key(scan::end);
  EXPECT_EQ(box.top_line, 2);
  EXPECT_EQ(text_at(12, 6, 6), "mnopqr");
  EXPECT_EQ(text_at(12, 7, 6), "stuvwx");
  EXPECT_EQ(text_at(12, 8, 6), "yz    ");  // the end of the text blanks the rest of its row
  EXPECT_EQ(char_at(19, 7), 8);           // one track cell, the thumb on it
}

TEST_F(READ_BOX_TEST, UnknownCodesAreDroppedWithTheirByte) {
  READ_BOX box{"", 10, 5, 40, 12, 1, 15, 7};
  box.set_text("a\\Zb\\ac\\\\d\\Be\\");
  EXPECT_EQ(box.line_count, 1);
  box.show(0);
  EXPECT_EQ(text_at(12, 6, 6), "abcde ");
  EXPECT_EQ(attr_at(16, 6), 0x1B);
}

TEST_F(READ_BOX_TEST, MonochromeFirstPageUsesSevenAndFifteenThenCodedColours) {
  use_monochrome();
  READ_BOX box{" Help Content ", 18, 6, 62, 20, 3, 8, 0};
  box.set_text(help_text().c_str());
  box.show(0);
  EXPECT_EQ(attr_at(text_left + 1, 7), 0x07);    // "\5" shown as 7 on black
  EXPECT_EQ(attr_at(text_left + file_at, 10), 0x0F);  // "\B" shown as 15
  EXPECT_EQ(attr_at(text_left + file_at + 5, 10), 0x07);
  EXPECT_EQ(attr_at(text_left + 11, 8), 0x07);   // "Main", code 0
  box.handle_key(scan::down);
  // Line 3 is now on row 9, with its colours as coded.
  EXPECT_EQ(text_at(text_left + file_at, 9, 4), "File");
  EXPECT_EQ(attr_at(text_left + file_at, 9), 0x0B);
  EXPECT_EQ(attr_at(text_left + file_at + 5, 9), 0x01);
  EXPECT_EQ(text_at(text_left + 11, 7, 4), "Main");
  EXPECT_EQ(attr_at(text_left + 11, 7), 0x00);
}

TEST_F(READ_BOX_TEST, ShowAfterHidePutsBackTheScrolledPage) {
  help.set_text(help_text().c_str());
  help.show(0);
  help.handle_key(scan::end);
  help.hide();
  help.show(0);
  EXPECT_EQ(help.top_line, 38);
  expect_page(38);
  expect_thumb(10);
  help.handle_key(scan::up);
  expect_page(37);
  help.show(1);  // a fresh drawing starts at the first page
  EXPECT_EQ(help.top_line, 0);
  expect_page(0);
}
}  // namespace
