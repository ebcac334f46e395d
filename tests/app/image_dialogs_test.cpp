// The LOAD list and the working-directory dialog on real temporary directories: their
// answers, the masks, the messages, long names, the list limit, Tab and the mouse.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>

#include "app/image_dialogs.h"
#include "app/main_screen.h"
#include "app/windows.h"
#include "platform/backend.h"
#include "tests/app/app_test_support.h"
#include "ui/mouse.h"

namespace {

// Drives the LOAD list and the directory dialog with queued key bytes on real files, and reads the
// outcome from their answers, the shared name, directory and mask globals, and the screen cells.
// Keys are queued before the call, since a dialog runs to its end inside it. A dialog that wants a
// key after the last one leaves by key_script_exhausted with its box still drawn, which is how
// tests inspect an open box. The mouse test swaps in its own fill_keys, whose hook feeds clicks
// and keys poll by poll.
class DIALOG_TEST : public MAIN_SCREEN_BASE {
 protected:
  // The bar starts in its normal colours, so the colour at column 5 of row 2 tells a test whether
  // the list left it greyed (8) or gave it back (4).
  void SetUp() override {
    MAIN_SCREEN_BASE::SetUp();
    draw_menu_bar(true);
  }
  void TearDown() override {
    active_backend.fill_keys = nullptr;
    poll_hook = nullptr;
    mouse_present = 0;
    MAIN_SCREEN_BASE::TearDown();
  }

  void touch(const std::string& name, std::size_t size = 16) { write_file(directory + name, byte_vector(size, 0)); }

  // Types a text into the field of the directory dialog, first clearing what it holds.
  static void type_entry(const std::string& text) {
    for (int i = 0; i < 80; ++i) push_key_byte(8);
    push_key_bytes(text);
    push_key_byte(13);
  }

  // A stand-in for the terminal backend: called on every poll of the key stream.
  static inline std::function<void(int)> poll_hook;
  static inline int polls = 0;
  // The hook runs before the queue is looked at, so a key it pushes is reported by the same poll.
  // A waiting call with nothing queued throws, because no further key can come and the test would
  // hang.
  static bool fill_keys(bool wait) {
    if (!wait && poll_hook) poll_hook(++polls);
    if (wait && pending_key_bytes() == 0) throw key_script_exhausted();
    return pending_key_bytes() > 0;
  }
};

}  // namespace

TEST_F(DIALOG_TEST, NoMatchingFileAnswersMinusOneWithoutABox) {
  touch("notes.txt");
  EXPECT_EQ(choose_image_file(), -1);
  EXPECT_FALSE(screen_shows("LOAD"));
  EXPECT_EQ(cell_foreground(5, 2), 8);  // the menu bar stays greyed
}

TEST_F(DIALOG_TEST, ListsImagesOfEitherCaseAndAnswersTheChosenName) {
  touch("A.BIN");
  touch("b.bin");
  touch("c.txt");
  std::filesystem::create_directory(dir / "D.BIN");
  // No key is queued: the list draws itself, asks for one and throws, leaving the box up for the
  // checks below.
  EXPECT_THROW(choose_image_file(), key_script_exhausted);
  EXPECT_EQ(screen_text(33, 4, 4), "LOAD");
  EXPECT_EQ(screen_text(33, 5, 5), "A.BIN");
  EXPECT_EQ(screen_text(33, 6, 5), "b.bin");
  // The third row is empty because c.txt fails the mask and D.BIN, though it matches, is a
  // directory.
  EXPECT_EQ(screen_text(33, 7, 5), "     ");
  EXPECT_EQ(screen_text(38, 22, 7), "001/002");
  EXPECT_EQ(screen_text(2, 25, 4), "\x18\x19\x1A\x1B");
  EXPECT_NE(screen_row(25).find("-Change Output Directory And File"), std::string::npos);

  clear_key_bytes();
  // The exception left the LOAD box on the screen, so it is drawn over before the next run.
  draw_main_screen();
  push_extended_key(scan::down);
  push_key_byte(13);
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(image_file_name, "b.bin");
  EXPECT_FALSE(screen_shows("LOAD"));
  EXPECT_EQ(cell_foreground(5, 2), 4);  // the menu bar is back
}

TEST_F(DIALOG_TEST, WithoutAMouseOnlyTheKeysAreRead) {
  touch("A.BIN");
  mouse_present = 0;
  const int calls = mouse_driver_calls();
  push_extended_key(scan::down);
  push_key_byte(13);
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(mouse_driver_calls(), calls);
}

TEST_F(DIALOG_TEST, EscInTheListEndsTheProgram) {
  touch("A.BIN");
  push_key_byte(27);
  EXPECT_EXIT(choose_image_file(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DIALOG_TEST, LongNamesShowCutAndLoadWhole) {
  const std::string name = "a_very_long_image_file_name_that_goes_on.BIN";
  touch(name);
  push_key_byte(13);
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(image_file_name, name);
  clear_key_bytes();
  draw_main_screen();
  EXPECT_THROW(choose_image_file(), key_script_exhausted);
  // Columns 33 to 44 show the first 12 characters. Uncut, the 44-character name would run to
  // column 76, across the scroll bar at column 46.
  EXPECT_EQ(screen_text(33, 5, 12), name.substr(0, 12));
  EXPECT_EQ(cell_char(46, 5), 30);  // the scroll bar is untouched
}

TEST_F(DIALOG_TEST, ListKeepsAtMostTwoThousandNames) {
  // These are 2003 files, F10000 to F12002, all with five digits so that name order is number
  // order. The list stops at 2000 names, so End lands on number 10000 + 1999 = 11999.
  for (int i = 0; i < 2003; ++i) touch("F" + std::to_string(10000 + i) + ".BIN", 0);
  push_extended_key(scan::end);
  push_key_byte(13);
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(image_file_name, "F11999.BIN");
}

TEST_F(DIALOG_TEST, TabChangesToAnotherDirectoryAndMask) {
  touch("A.BIN");
  std::filesystem::create_directory(dir / "roms");
  write_file(directory + "roms/X.ROM", byte_vector(4, 0));
  write_file(directory + "roms/Y.BIN", byte_vector(4, 0));
  // Tab swaps the list for the directory dialog. type_entry sends its own Enter, so the one queued
  // after it goes to the new list, where the mask leaves X.ROM as the only row.
  push_key_byte(9);
  type_entry("roms/*.ROM");
  push_key_byte(13);
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(image_file_name, "X.ROM");
  EXPECT_EQ(working_directory, directory + "roms/");
  EXPECT_EQ(file_mask, "*.ROM");
  // working_directory keeps the path as it was put together, while the process directory may come
  // back with links resolved, hence the canonical form here.
  EXPECT_EQ(current_directory(), std::filesystem::canonical(dir / "roms").string() + "/");
}

TEST_F(DIALOG_TEST, TabThenEscEndsTheProgram) {
  touch("A.BIN");
  push_key_byte(9);
  push_key_byte(27);
  EXPECT_EXIT(choose_image_file(), ::testing::ExitedWithCode(0), "");
}

TEST_F(DIALOG_TEST, TwoClicksChooseOneClickOnlyHighlights) {
  touch("A.BIN");
  touch("B.BIN");
  touch("C.BIN");
  mouse_driver_set_available(true);
  mouse_present = 1;
  active_backend.fill_keys = fill_keys;
  polls = 0;
  // One click on the third row; Enter much later chooses what it highlighted.
  poll_hook = [](int poll) {
    // Row 5 holds the first name, so row 7 is C.BIN. Enter at the fifth poll would choose A.BIN if
    // the click had not moved the highlight.
    if (poll == 1) {
      mouse_driver_press(0, 34, 7);
      mouse_driver_release(0, 34, 7);
    }
    if (poll == 5) push_key_byte(13);
  };
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(image_file_name, "C.BIN");
  EXPECT_GE(polls, 5);

  // A click made before the list was shown does not count as the first of two.
  draw_main_screen();
  polls = 0;
  mouse_driver_press(0, 35, 6);
  mouse_driver_release(0, 35, 6);
  poll_hook = [](int poll) {
    // If the earlier click counted, this one would complete the pair and the list would answer;
    // the Esc two polls later ends the program only when the list is still open.
    if (poll == 3) {
      mouse_driver_press(0, 35, 6);
      mouse_driver_release(0, 35, 6);
    }
    if (poll == 5) push_key_byte(27);
  };
  EXPECT_EXIT(choose_image_file(), ::testing::ExitedWithCode(0), "");

  // Two clicks on the second row choose it without a key.
  draw_main_screen();
  polls = 0;
  poll_hook = [](int poll) {
    if (poll == 1 || poll == 3) {
      mouse_driver_press(0, 35, 6);
      mouse_driver_release(0, 35, 6);
    }
  };
  EXPECT_EQ(choose_image_file(), 1);
  EXPECT_EQ(image_file_name, "B.BIN");
  EXPECT_EQ(polls, 3);
}

TEST_F(DIALOG_TEST, DirectoryDialogAnswers) {
  std::filesystem::create_directory(dir / "roms");
  write_file(directory + "roms/X.BIN", byte_vector(4, 0));
  write_file(directory + "roms/NEW.BIN", byte_vector(4, 0));
  write_file(directory + "roms/Z.ROM", byte_vector(4, 0));
  struct entry_case {
    std::string typed;
    int answer;
    std::string mask;
  };
  // A pattern or a plain file name after the last slash becomes the mask; a bare directory, with
  // or without the slash, gets *.BIN.
  for (const auto& c : std::vector<entry_case>{{"roms", 1, "*.BIN"},
                                               {"roms/", 1, "*.BIN"},
                                               {"roms/*.ROM", 1, "*.ROM"},
                                               {"roms/NEW.BIN", 1, "NEW.BIN"},
                                               {"nothere/x.bin", -1, ""}}) {
    // Entries are relative and an accepted one changes the process directory, so without this
    // reset the second case would look for roms inside roms.
    change_directory(directory);
    working_directory = directory;
    file_mask.clear();
    clear_key_bytes();
    type_entry(c.typed);
    EXPECT_EQ(change_working_directory(""), c.answer) << c.typed;
    EXPECT_EQ(working_directory.back(), '/') << c.typed;
    if (c.answer == 1) {
      EXPECT_EQ(working_directory, directory + "roms/") << c.typed;
      EXPECT_EQ(file_mask, c.mask) << c.typed;
      EXPECT_EQ(current_directory(), std::filesystem::canonical(dir / "roms").string() + "/") << c.typed;
    }
  }
  change_directory(directory);
  push_key_byte(27);
  EXPECT_EQ(change_working_directory("roms/"), -1);
  type_entry("");
  EXPECT_EQ(change_working_directory("roms/"), -1);  // an empty entry aborts
  EXPECT_FALSE(screen_shows("Change Working Directory"));
}

TEST_F(DIALOG_TEST, EnterOnAnUnchangedFullFieldAsksAgain) {
  push_extended_key(scan::home);
  push_key_byte(13);
  // Two keys are enough: the answer 0 comes without a message that waits for a third, unlike the
  // missing directory below.
  EXPECT_EQ(change_working_directory(std::string(66, 'x')), 0);
}

TEST_F(DIALOG_TEST, MissingDirectoryShowsItsMessageAndAsksAgain) {
  type_entry("nothere");
  EXPECT_THROW(change_working_directory(""), key_script_exhausted);
  EXPECT_TRUE(screen_shows("!! Directory not found !!"));
  clear_key_bytes();
  draw_main_screen();
  type_entry("nothere");
  push_key_byte(' ');
  EXPECT_EQ(change_working_directory(""), 0);
  EXPECT_EQ(current_directory(), std::filesystem::canonical(dir).string() + "/");
}

TEST_F(DIALOG_TEST, DirectoryWithoutMatchesShowsNotFoundAndTheBoxAgain) {
  std::filesystem::create_directory(dir / "empty");
  type_entry("empty");
  EXPECT_THROW(change_working_directory(""), key_script_exhausted);
  EXPECT_TRUE(screen_shows("!!Not found *.BIN in "));
  EXPECT_TRUE(screen_shows("Press any key to continue ...."));
  clear_key_bytes();
  draw_main_screen();
  change_directory(directory);  // the dialog entered "empty" before it complained
  type_entry("empty");
  push_key_byte(' ');
  // Here the dialog opens its own box again instead of answering 0, so the script runs out even
  // though the space closed the message.
  EXPECT_THROW(change_working_directory(""), key_script_exhausted);
  EXPECT_TRUE(screen_shows("Change Working Directory"));
  EXPECT_FALSE(screen_shows("!!Not found"));
  EXPECT_NE(screen_row(25).find("-Confirm"), std::string::npos);
}

TEST(NOT_FOUND_MESSAGE_TEST, FitsTheScreenAndKeepsTheDirectoryEnd) {
  EXPECT_EQ(not_found_message("*.BIN", "/roms/"), "!!Not found *.BIN in /roms/ !!");
  const std::string deep = "/home/user/" + std::string(120, 'd') + "/images/";
  const std::string text = not_found_message("*.BIN", deep);
  // The fixed head takes 21 characters and the tail 3, leaving at most 51 of the 75 for the
  // directory, whose 139 are cut at the front.
  EXPECT_LE(text.size(), 75u);
  EXPECT_EQ(text.substr(0, 21), "!!Not found *.BIN in ");
  EXPECT_EQ(text.substr(text.size() - 11), "/images/ !!");
  const std::string long_mask = not_found_message(std::string(90, 'm') + ".BIN", "/roms/");
  EXPECT_LE(long_mask.size(), 75u);
  EXPECT_EQ(long_mask.substr(long_mask.size() - 13), " in /roms/ !!");
}

TEST_F(DIALOG_TEST, LongCurrentDirectoryStartsTheFieldRelative) {
  std::string deep = directory;
  for (int i = 0; i < 4; ++i) {
    // create_directory makes one level only, so the path grows step by step. Four names of 20
    // letters, each with a slash, add 84 characters, enough alone to pass the 66 checked below.
    deep += std::string(20, static_cast<char>('a' + i)) + "/";
    std::filesystem::create_directory(deep);
  }
  write_file(deep + "L.BIN", byte_vector(4, 0));
  change_directory(deep);
  working_directory = deep;
  ASSERT_GT((deep + "*.BIN").size(), 66u);
  // Enter on the starting text takes the same directory and mask.
  push_key_byte(13);
  EXPECT_EQ(change_working_directory(deep + "*.BIN"), 1);
  EXPECT_EQ(file_mask, "*.BIN");
  EXPECT_EQ(current_directory(), std::filesystem::canonical(deep).string() + "/");
  EXPECT_EQ(working_directory, deep);
  EXPECT_THROW(change_working_directory(deep + "*.BIN"), key_script_exhausted);
  // The full path does not fit, so the field names the current directory as ./ before the mask.
  EXPECT_EQ(screen_text(8, 12, 7), "./*.BIN");
}
