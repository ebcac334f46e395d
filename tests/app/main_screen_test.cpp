// The main screen's cells: title line, desktop, menu bar colours, the descriptive pages,
// the pull-down menus with their hot keys and wrapping, and the small menu boxes.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "app/image_loading.h"
#include "app/main_screen.h"
#include "app/program_name.h"
#include "app/stand_ins.h"
#include "app/windows.h"
#include "fixtures/f000_builder.h"
#include "tests/app/app_test_support.h"
#include "ui/mouse.h"

namespace {

using MAIN_SCREEN_TEST = MAIN_PAGE_BASE;

// Runs the pull-down menus until the key script runs out inside whatever they opened.
void run_menu_until_script_ends(std::uint8_t scan_code) {
  // A menu that returns normally fails here. The exception passes straight through the menu, so
  // what was open stays drawn for the caller to look at.
  EXPECT_THROW(pull_down_menu(scan_code), key_script_exhausted);
}

}  // namespace

TEST_F(MAIN_SCREEN_TEST, TitleLineHoldsNameVersionDateAndNotice) {
  EXPECT_EQ(screen_text(2, 1, 7), "KorVax6");
  EXPECT_EQ(screen_text(10, 1, 8), "Beta 2.0");
  EXPECT_EQ(screen_text(19, 1, 7), "(02/09)");
  EXPECT_EQ(screen_text(28, 1, static_cast<int>(std::strlen(maker_notice))), maker_notice);
  EXPECT_EQ(cell_attribute(2, 1), 0x0F);
  EXPECT_EQ(cell_attribute(19, 1), 0x0F);
  EXPECT_EQ(cell_attribute(28, 1), 0x07);
  EXPECT_EQ(cell_attribute(1, 1), 0x00);
}

TEST_F(MAIN_SCREEN_TEST, DesktopIsLightShadeInDarkGreyAroundListAndPanel) {
  // The points are the screen's outer columns, the rows just under the bar and above the hint row,
  // the gap in column 29 between list and panel, and column 79 right of the panel's frame.
  for (auto [x, y] : std::vector<std::pair<int, int>>{{1, 3}, {80, 3}, {1, 24}, {80, 24}, {29, 10}, {79, 4}}) {
    EXPECT_EQ(cell_char(x, y), 0xB0) << x << "," << y;
    EXPECT_EQ(cell_foreground(x, y), 8) << x << "," << y;
  }
  EXPECT_EQ(cell_background(40, 2), 7);
  EXPECT_EQ(cell_char(2, 4), 218);    // main list frame corner
  EXPECT_EQ(cell_char(30, 4), 218);   // info panel frame corner
  EXPECT_EQ(screen_text(4, 5, 5), "File ");
  EXPECT_EQ(screen_text(4, 12, 16), "Plug in Utility ");
}

TEST_F(MAIN_SCREEN_TEST, PagesFollowTheirColourRules) {
  struct page_case {
    int page, row;
    std::string text;
    int colour;
  };
  // Headings are 11, body text 15 and the [ENTER] prompt 14. Page 5's prompt runs on to a second
  // line, which must keep 14 although it does not begin with the prompt's words.
  const std::vector<page_case> cases = {
      {0, 5, "Function:", 11},
      {0, 6, "  Save or load ZarelBIOS version 6.0 binary ", 15},
      {0, 15, " Press [ENTER] to open option box...", 14},
      {0, 17, "Option:", 11},
      {3, 21, "  Pre-defined PM Time-out Setting", 15},
      {5, 13, " Press [ENTER] to open setup screen stucture", 14},
      {5, 14, " tree...", 14},
      {7, 10, "  * Sorvend: Zarel flash writer utility. ", 15},
  };
  for (const auto& c : cases) {
    show_page(c.page);
    EXPECT_EQ(screen_text(32, c.row, static_cast<int>(c.text.size())), c.text) << c.page << "/" << c.row;
    EXPECT_EQ(cell_foreground(32, c.row), c.colour) << c.page << "/" << c.row;
    EXPECT_EQ(cell_background(32, c.row), 1);
  }
}

TEST_F(MAIN_SCREEN_TEST, PageLineCountsAndPanelWidth) {
  const int counts[page_count] = {15, 5, 15, 17, 4, 10, 14, 12};
  for (int p = 0; p < page_count; ++p) {
    int n = 0;
    // page_line answers null past the last line, which ends the count.
    while (const char* line = page_line(p, n)) {
      EXPECT_LE(std::strlen(line), 46u) << p << "/" << n;  // up to column 77
      ++n;
    }
    EXPECT_EQ(n, counts[p]) << p;
  }
}

TEST_F(MAIN_SCREEN_TEST, ShortPageClearsWhatALongerPageLeft) {
  show_page(3);
  ASSERT_NE(screen_row(21).find("Pre-defined PM"), std::string::npos);
  // Page 4 has 4 lines and ends on row 8, so row 21 is blank only if show_page clears the
  // interior, columns 31 to 77, below the rows it writes as well.
  show_page(4);
  EXPECT_EQ(screen_text(31, 21, 47), std::string(47, ' '));
  EXPECT_EQ(cell_foreground(31, 21), 15);
  EXPECT_EQ(cell_char(30, 21), 179);  // the panel frame stays
  EXPECT_EQ(cell_char(78, 21), 179);
}

TEST_F(MAIN_SCREEN_TEST, WidestPageLineLeavesNothingBehind) {
  // Page 7's widest line reaches column 77, the panel's last interior column.
  show_page(7);
  // Guards the test: if the text no longer reached column 77, the blank found there later would
  // prove nothing.
  ASSERT_EQ(cell_char(77, 9), 'S');
  show_page(0);
  EXPECT_EQ(cell_char(77, 9), ' ');
  EXPECT_EQ(cell_char(78, 9), 179);
}

TEST_F(MAIN_SCREEN_TEST, MenuBarColoursNormalAndGreyed) {
  struct bar_case {
    bool mono, normal;
    int first, other, background;
  };
  for (const auto& c : std::vector<bar_case>{{false, true, 4, 0, 7},
                                             {false, false, 8, 8, 7},
                                             {true, true, 15, 7, 0},
                                             {true, false, 7, 7, 0}}) {
    // A colour case and a monochrome case differ only in the array that video_memory points to, so
    // that pointer decides which set of colours is used.
    video_memory = c.mono ? monochrome_screen.data() : colour_screen.data();
    clear_row(7, 2);
    draw_menu_bar(c.normal);
    for (int i = 0; i < 3; ++i) {
      const int x = 5 + 10 * i;
      // The titles start at columns 5, 15 and 25. Only the normal bar sets off the first letter;
      // when greyed, both colours are equal.
      EXPECT_EQ(cell_foreground(x, 2), c.first) << c.mono << c.normal << i;
      EXPECT_EQ(cell_foreground(x + 1, 2), c.other) << c.mono << c.normal << i;
      EXPECT_EQ(cell_background(x + 3, 2), c.background) << c.mono << c.normal << i;
    }
    EXPECT_EQ(screen_text(5, 2, 24), "File      Tool      Help");
  }
}

TEST_F(MAIN_SCREEN_TEST, HighlightedTitleColours) {
  struct title_case {
    bool mono, on;
    int first, other, background;
  };
  // Highlighting drops the separate first-letter colour: 15 on 0 in colour, 0 on 7 in monochrome.
  // Switching it off must give exactly the normal bar's colours, or a title would look different
  // after its menu closed.
  for (const auto& c : std::vector<title_case>{{false, true, 15, 15, 0},
                                               {false, false, 4, 0, 7},
                                               {true, true, 0, 0, 7},
                                               {true, false, 15, 7, 0}}) {
    video_memory = c.mono ? monochrome_screen.data() : colour_screen.data();
    highlight_menu_title(1, c.on);
    EXPECT_EQ(cell_foreground(15, 2), c.first);
    EXPECT_EQ(cell_foreground(18, 2), c.other);
    EXPECT_EQ(cell_background(15, 2), c.background);
    EXPECT_EQ(cell_background(18, 2), c.background);
    EXPECT_EQ(screen_text(15, 2, 4), "Tool");
  }
}

TEST_F(MAIN_SCREEN_TEST, EscClosesTheMenuAndPutsTheScreenBack) {
  const screen_array before = colour_screen;
  push_key_byte(27);
  EXPECT_EQ(pull_down_menu(scan::alt_f), menu_result::nothing);
  // The whole screen is compared, so the menu must put back its title's colours as well as the
  // cells under its box.
  EXPECT_EQ(colour_screen, before);
}

TEST_F(MAIN_SCREEN_TEST, AltTThenIRunsInstallOptionNeverBiosInformation) {
  push_key_byte('i');
  run_menu_until_script_ends(scan::alt_t);
  EXPECT_TRUE(screen_shows("Change Install Options"));
  EXPECT_FALSE(screen_shows(under_construction_text));
  EXPECT_EQ(tool_menu.current, 2);
  EXPECT_FALSE(screen_shows("TOOL"));  // the menu closed before the box opened
  // BIOS Information is reached with the arrows and Enter.
  clear_key_bytes();
  draw_main_screen();
  // Eight Downs end on index 8, so the highlight starts from 0 here although the run before left
  // it at 2.
  for (int i = 0; i < 8; ++i) push_extended_key(scan::down);
  push_key_byte(13);
  run_menu_until_script_ends(scan::alt_t);
  EXPECT_EQ(tool_menu.current, 8);
  EXPECT_TRUE(screen_shows(under_construction_text));
}

TEST_F(MAIN_SCREEN_TEST, ToolEntriesAnswerOneAfterTheirBox) {
  f000_image = build_f000(f000_layout{}).image;  // with a PM table
  push_key_bytes("p");
  push_key_byte(27);  // leaves the PM table box
  EXPECT_EQ(pull_down_menu(scan::alt_t), menu_result::tool_ran);
  EXPECT_EQ(tool_menu.current, 5);
  EXPECT_EQ(pending_key_bytes(), 0u);
  // Upper-case P moves the highlight down and runs nothing.
  push_key_bytes("PP");
  push_key_byte(27);
  EXPECT_EQ(pull_down_menu(scan::alt_t), menu_result::nothing);
  EXPECT_EQ(tool_menu.current, 2);
}

TEST_F(MAIN_SCREEN_TEST, LowerHOpensHelpUpperHMovesUp) {
  push_key_byte('h');
  run_menu_until_script_ends(scan::alt_h);
  EXPECT_TRUE(screen_shows(" Help Content "));
  clear_key_bytes();
  draw_main_screen();
  // H is 0x48, the scan code of the Up arrow, so it moves the highlight where the lower-case
  // letter opens the help.
  push_key_byte('H');
  push_key_byte(27);
  EXPECT_EQ(pull_down_menu(scan::alt_h), menu_result::nothing);
  EXPECT_EQ(help_menu.current, 1);  // Up from the first entry wraps to the last
  EXPECT_FALSE(screen_shows(" Help Content "));
}

TEST_F(MAIN_SCREEN_TEST, HelpEntriesAnswerFiveAndSix) {
  push_key_byte('h');
  push_key_byte(27);
  EXPECT_EQ(pull_down_menu(scan::alt_h), menu_result::help_shown);
  push_key_byte('a');
  // One key closes the version box; the empty queue checked below shows that this one was taken.
  push_key_byte('x');
  EXPECT_EQ(pull_down_menu(scan::alt_h), menu_result::version_shown);
  EXPECT_EQ(pending_key_bytes(), 0u);
}

TEST_F(MAIN_SCREEN_TEST, FileEntriesLoadExitAndSave) {
  push_key_byte('l');
  // The menu only reports the choice: with no further key queued, a load or a QUIT question
  // started from inside it would run out of keys.
  EXPECT_EQ(pull_down_menu(scan::alt_f), menu_result::load);
  push_key_byte('x');
  EXPECT_EQ(pull_down_menu(scan::alt_f), menu_result::leave);
  // Save as cancelled: nothing written, the menu answers nothing.
  push_key_byte('a');
  push_key_byte(27);
  EXPECT_EQ(pull_down_menu(scan::alt_f), menu_result::nothing);
  EXPECT_EQ(cell_background(5, 2), 7);  // File title back to normal
  EXPECT_EQ(cell_foreground(5, 2), 4);

  // With an image loaded, Save writes it and the menu answers leave.
  const byte_vector old_image = read_file(write_sample_image("IMAGE.BIN", 0x20000));
  // This Enter is for the LOAD list that load_image opens; the bytes read beforehand are what
  // BACKUP.BIN must hold after the save.
  push_key_byte(13);
  load_image();
  push_key_byte('s');
  EXPECT_EQ(pull_down_menu(scan::alt_f), menu_result::leave);
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
  EXPECT_TRUE(file_exists(directory + "bios.rom"));
  EXPECT_EQ(cell_background(5, 2), 7);
}

// Left from File, the first menu, goes to Help, the last, and Right from Help comes back to File.
// The old box must close and its title return to normal at each step.
TEST_F(MAIN_SCREEN_TEST, LeftAndRightWrapAroundTheThreeMenus) {
  push_extended_key(scan::left);
  EXPECT_THROW(pull_down_menu(scan::alt_f), key_script_exhausted);
  EXPECT_EQ(screen_text(27, 3, 4), "HELP");
  EXPECT_NE(screen_text(7, 3, 4), "FILE");
  EXPECT_EQ(cell_background(25, 2), 0);  // Help highlighted
  EXPECT_EQ(cell_foreground(25, 2), 15);
  EXPECT_EQ(cell_background(5, 2), 7);   // File normal again
  EXPECT_EQ(cell_foreground(5, 2), 4);
  // The exception left Help open and highlighted, so both are undone by hand before the next run.
  help_menu.hide();
  highlight_menu_title(2, false);

  push_extended_key(scan::right);
  EXPECT_THROW(pull_down_menu(scan::alt_h), key_script_exhausted);
  EXPECT_EQ(screen_text(7, 3, 4), "FILE");
  EXPECT_NE(screen_text(27, 3, 4), "HELP");
  file_menu.hide();
  highlight_menu_title(0, false);
}

TEST_F(MAIN_SCREEN_TEST, FileBoxAnswersThreeForLoadAndZeroForEsc) {
  push_extended_key(scan::down);
  push_key_byte(13);
  EXPECT_EQ(run_file_box(), 3);
  push_key_bytes("l");  // letters do nothing in the small boxes
  push_key_byte(27);
  EXPECT_EQ(run_file_box(), 0);
  EXPECT_FALSE(screen_shows(" FILE "));
}

TEST_F(MAIN_SCREEN_TEST, FileBoxSaveBiosReturnsToTheBox) {
  const byte_vector old_image = read_file(write_sample_image("IMAGE.BIN", 0x20000));
  push_key_byte(13);
  load_image();
  draw_main_screen();
  // Save BIOS, a new name, Enter: the file is written and the box is open again; a second
  // Save BIOS cancelled with Esc, then Esc leaves the box.
  push_key_byte(13);
  // Nine backspaces rub out IMAGE.BIN, the nine-character name the field starts with, before the
  // new name is typed.
  push_key_bytes(std::string(9, '\b') + "COPY.BIN\r");
  push_key_byte(13);
  push_key_byte(27);
  push_key_byte(27);
  EXPECT_EQ(run_file_box(), 0);
  EXPECT_EQ(pending_key_bytes(), 0u);
  // Saving under a new name makes it the current image name, while the file that was loaded stays
  // as it was.
  EXPECT_EQ(image_file_name, "COPY.BIN");
  EXPECT_EQ(read_file(directory + "IMAGE.BIN"), old_image);
  EXPECT_EQ(read_file(directory + "COPY.BIN").size(), old_image.size());
  EXPECT_FALSE(screen_shows(" FILE "));
}

TEST_F(MAIN_SCREEN_TEST, SmallMenuBoxesShowTheirEntries) {
  struct box_case {
    void (*run)();
    const char* title;
    const char* entry;
  };
  for (const auto& c : std::vector<box_case>{{run_bios_option_menu, " BIOS OPTION ", "Install Option"},
                                             {run_chipset_menu, " Chipset/OEM ", "Predefined PM Time-out Setting"},
                                             {run_cpu_menu, " CPU ", "Cyrix CPU"}}) {
    clear_key_bytes();
    push_extended_key(scan::up);
    EXPECT_THROW(c.run(), key_script_exhausted);
    EXPECT_TRUE(screen_shows(c.title)) << c.title;
    EXPECT_TRUE(screen_shows(c.entry)) << c.title;
    // Each run ends by the exception with its box still up; the redraw keeps it from satisfying
    // the next case's checks.
    draw_main_screen();
  }
}

TEST_F(MAIN_SCREEN_TEST, MouseIsStartedOnlyWhenADriverAnswers) {
  mouse_driver_set_available(false);
  // The count is compared with itself and not with 0, so calls made before this point do not
  // matter; without a driver the redraw must add none.
  const int calls = mouse_driver_calls();
  draw_main_screen();
  EXPECT_EQ(mouse_present, 0);
  EXPECT_EQ(mouse_driver_calls(), calls);
  mouse_driver_set_available(true);
  draw_main_screen();
  EXPECT_EQ(mouse_present, 1);
  EXPECT_TRUE(mouse_driver_visible());
  // Leaves no driver behind for a test that runs after this one.
  mouse_driver_set_available(false);
}
