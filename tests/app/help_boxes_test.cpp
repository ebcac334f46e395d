// The help text and box, the version box and the QUIT confirmation.
#include <gtest/gtest.h>

#include <vector>

#include "app/help_boxes.h"
#include "app/main_screen.h"
#include "app/windows.h"
#include "tests/app/app_test_support.h"

namespace {

// The help text split at its line-break codes, with the colour codes taken out.
std::vector<std::string> visible_help_lines() {
  // Starts with one empty line for the text before the first break, so 50 breaks give 51 lines.
  std::vector<std::string> lines(1);
  const std::string& text = help_text();
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A backslash and the byte after it form one code: byte 1 starts a new line, other codes are
    // dropped. A backslash at the very end has no partner and stays as text.
    if (text[i] == '\\' && i + 1 < text.size()) {
      if (text[i + 1] == '\x01') lines.emplace_back();
      ++i;
      continue;
    }
    lines.back() += text[i];
  }
  return lines;
}

using HELP_TEST = MAIN_SCREEN_BASE;

}  // namespace

TEST(HELP_TEXT_TEST, HasFiftyOneLinesThatFitTheBox) {
  const auto lines = visible_help_lines();
  ASSERT_EQ(lines.size(), 51u);
  for (const auto& line : lines) EXPECT_LE(line.size(), 39u) << line;
  EXPECT_EQ(lines[0], " Keyboard Usage: \x10");
  EXPECT_EQ(lines[3], "    Alt+F  : Open File menu");
  EXPECT_EQ(lines[16], "");
  EXPECT_EQ(lines[41], " Utility \x10");
  EXPECT_EQ(lines[50], " every effort to improve it.");
}

// Checks the raw bytes that visible_help_lines strips, so a lost colour code shows up here
// although the visible lines still match.
TEST(HELP_TEXT_TEST, KeepsItsMarkupBytes) {
  const std::string& text = help_text();
  EXPECT_EQ(text.substr(0, 20), "\\5 Keyboard Usage: \x10");
  EXPECT_EQ(text.substr(20, 2), "\\\x01");
  EXPECT_NE(text.find("  \\1  Alt+V  : Open \\Bvalue-edit box \\\x01"), std::string::npos);
  EXPECT_EQ(text.substr(text.size() - 30), " \\1every effort to improve it.");
}

TEST_F(HELP_TEST, EndShowsTheLastLinesAndHomeTheFirst) {
  push_extended_key(scan::end);
  // The box keeps reading keys until Esc. Running out of scripted keys throws and leaves the box
  // on the screen, where the next checks read it.
  EXPECT_THROW(show_help_content(), key_script_exhausted);
  EXPECT_TRUE(screen_shows("every effort to improve it."));
  // Line 51 is the last: End puts it on the box's last interior row, with line 39 on
  // the first (13 rows), and nothing follows it.
  EXPECT_EQ(screen_text(20, 19, 28), " every effort to improve it.");
  EXPECT_EQ(screen_text(20, 18, 34), " using this product and will make ");
  EXPECT_EQ(screen_text(20, 7, 38), "             items you want to include");
  EXPECT_FALSE(screen_shows("Keyboard Usage:"));
  clear_key_bytes();
  // The first call was abandoned with its box still drawn, so the screen is drawn afresh before
  // the second.
  draw_main_screen();
  push_extended_key(scan::end);
  push_extended_key(scan::home);
  EXPECT_THROW(show_help_content(), key_script_exhausted);
  EXPECT_TRUE(screen_shows("Keyboard Usage:"));
  EXPECT_FALSE(screen_shows("every effort to improve it."));
}

TEST_F(HELP_TEST, OnlyEscClosesTheHelpBoxAndTheScreenComesBack) {
  const screen_array before = colour_screen;
  push_key_bytes("xq\r ");
  push_extended_key(scan::left);
  push_key_byte(27);
  show_help_content();
  // If an earlier key had closed the box, the bytes after it would still be pending.
  EXPECT_EQ(pending_key_bytes(), 0u);
  EXPECT_EQ(colour_screen, before);
}

TEST_F(HELP_TEST, VersionBoxShowsNameVersionAndClosesOnAnyKey) {
  EXPECT_THROW(show_version_box(), key_script_exhausted);
  EXPECT_EQ(screen_text(36, 9, 7), "KorVax6");
  EXPECT_EQ(cell_foreground(36, 9), 1);
  EXPECT_EQ(screen_text(33, 11, 16), "Version Beta 2.0");
  // The text starts at column 33 and "Version " takes eight cells, so column 41 is the first
  // character after the label, which has its own colour.
  EXPECT_EQ(cell_foreground(41, 11), 4);
  EXPECT_EQ(screen_text(26, 8, 9), " Version ");
  clear_key_bytes();
  draw_main_screen();
  const screen_array before = colour_screen;
  push_extended_key(scan::f1);  // an extended key is taken whole
  show_version_box();
  // An extended key is two bytes; a box that read just one would leave the scan code pending.
  EXPECT_EQ(pending_key_bytes(), 0u);
  EXPECT_EQ(colour_screen, before);
}

TEST_F(HELP_TEST, VersionBoxUsesMonochromeColours) {
  headless_monochrome = true;
  // SetUp has already started a colour screen, so the screen is started again once the flag is
  // set. TearDown clears the flag for the next test.
  start_screen();
  EXPECT_THROW(show_version_box(), key_script_exhausted);
  EXPECT_EQ(cell_foreground(36, 9), 15);
  EXPECT_EQ(cell_foreground(33, 11), 7);
  EXPECT_EQ(cell_foreground(41, 11), 15);
}

TEST_F(HELP_TEST, QuitBoxAnswersYesOnlyForY) {
  struct quit_case {
    std::uint8_t key;
    bool answer;
  };
  for (const auto& c : std::vector<quit_case>{{'Y', true}, {'y', true}, {'N', false}, {13, false}, {27, false}}) {
    push_key_byte(c.key);
    EXPECT_EQ(confirm_quit(), c.answer) << int{c.key};
  }
  // Each call above used up its single key, so this one finds the script empty and throws with the
  // box still showing.
  EXPECT_THROW(confirm_quit(), key_script_exhausted);
  EXPECT_TRUE(screen_shows("Abort and Quit ? (Y/N)"));
  EXPECT_TRUE(screen_shows("QUIT"));
}
