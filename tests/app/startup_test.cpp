// Start-up and shutdown: the clean-up step at any point, the display failure without a
// farewell line, whole runs that end with it, the static windows' colours and the store.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/main_screen.h"
#include "app/program_end.h"
#include "app/shell.h"
#include "app/windows.h"
#include "setup/item_store.h"
#include "tests/app/app_test_support.h"

namespace {

// Whole runs of run_korvax take place in death-test children, with the display start swapped for
// plain functions that succeed or fail at once. A test queues its keys and writes its images
// before EXPECT_EXIT; the child finds both there, and the parent judges it by exit code and
// error-stream text. The clean-up, colour and store tests work in the test process itself and
// check the shared globals directly.
bool headless_start() { return true; }
bool failing_start() { return false; }
const char* failure_reason() { return "The terminal must be at least 80 x 25."; }

class STARTUP_TEST : public APP_TEST {
 protected:
  // start_directory is a global that final_cleanup acts on, so it is emptied here to keep one
  // test's directory from reaching the next.
  void TearDown() override {
    start_directory.clear();
    APP_TEST::TearDown();
  }
  // Runs the whole program in a death-test child with its output on the error stream.
  static void run_program() {
    // EXPECT_EXIT matches its pattern against the error stream alone, so without this the messages
    // would not be seen.
    stdout_to_stderr();
    display_starter display;
    display.start = headless_start;
    // A death-test statement that merely returns counts as a failure, so the result of run_korvax
    // is turned into the exit code.
    std::exit(run_korvax(display));
  }
};

}  // namespace

TEST_F(STARTUP_TEST, CleanUpBeforeStartUpTouchesNoDirectory) {
  start_directory.clear();
  std::filesystem::create_directory(dir / "sub");
  change_directory(directory + "sub/");
  set_cursor_shape(12, 0);
  put_string_at(14, 10, 10, "leftover");
  final_cleanup();
  EXPECT_EQ(current_directory(), std::filesystem::canonical(dir / "sub").string() + "/");
  for (int y = 1; y <= screen_rows; ++y) EXPECT_EQ(screen_row(y), std::string(80, ' '));
  EXPECT_EQ(cell_attribute(10, 10), 0x07);
  EXPECT_EQ(current_cursor_shape().start_line, 11);
  EXPECT_EQ(current_cursor_shape().end_line, 12);
}

TEST_F(STARTUP_TEST, CleanUpGoesBackToTheStartDirectoryAndHidesTheMouse) {
  start_directory = directory;
  std::filesystem::create_directory(dir / "roms");
  change_directory(directory + "roms/");
  mouse_driver_set_available(true);
  mouse_driver_show();
  final_cleanup();
  EXPECT_EQ(current_directory(), std::filesystem::canonical(dir).string() + "/");
  EXPECT_FALSE(mouse_driver_visible());
}

TEST_F(STARTUP_TEST, DisplayFailureSaysWhatIsNeededWithoutFarewell) {
  // The pattern is anchored at both ends, so a farewell line after the reason would make it fail.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        display_starter display;
        display.start = failing_start;
        display.failure_reason = failure_reason;
        std::exit(run_korvax(display));
      },
      ::testing::ExitedWithCode(1), "^Video function can't install !\nThe terminal must be at least 80 x 25.\n$");
}

TEST_F(STARTUP_TEST, CtrlAEndsTheRunWithTheFarewellLine) {
  write_sample_image("BIOS.BIN", 0x20000);
  push_key_byte(13);
  push_key_byte(1);
  EXPECT_EXIT(run_program(), ::testing::ExitedWithCode(0), "^Thanks for using KorVax6 Beta 2.0\n$");
}

TEST_F(STARTUP_TEST, ConfirmedQuitAndEscInTheListEndWithTheFarewellLine) {
  write_sample_image("BIOS.BIN", 0x20000);
  push_key_byte(13);
  push_extended_key(scan::alt_x);
  push_key_byte('y');
  EXPECT_EXIT(run_program(), ::testing::ExitedWithCode(0), "^Thanks for using KorVax6 Beta 2.0\n$");
  // The first child used up its own copy of the queue; the parent still holds Enter, Alt+X and y,
  // which must go before Esc.
  clear_key_bytes();
  push_key_byte(27);
  EXPECT_EXIT(run_program(), ::testing::ExitedWithCode(0), "^Thanks for using KorVax6 Beta 2.0\n$");
}

TEST_F(STARTUP_TEST, FatalLoadFailureEndsWithItsMessageThenTheFarewell) {
  image_options options;
  options.marker = false;
  write_image("BIOS.BIN", build_image(sample_f000_image(), options));
  push_key_byte(13);
  EXPECT_EXIT(run_program(), ::testing::ExitedWithCode(1),
              "^Boot Block not found !\nThanks for using KorVax6 Beta 2.0\n$");
}

TEST_F(STARTUP_TEST, StartUpRecordsTheStartDirectoryAndEndsThere) {
  std::filesystem::create_directory(dir / "roms");
  write_sample_image("roms/R.BIN", 0x20000);
  // Backspaces come first so that roms replaces any text already in the field instead of being
  // added to it.
  for (int i = 0; i < 80; ++i) push_key_byte(8);
  push_key_bytes("roms\r\r");
  push_key_byte(1);
  // The child's memory is lost when it ends, so it does the checks itself and reports them as its
  // exit code: 3 when they all hold, 4 otherwise.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        display_starter display;
        display.start = headless_start;
        run_korvax(display);
        // Back in the start directory, with the work files in the working directory.
        const bool home = current_directory() == std::filesystem::canonical(dir).string() + "/";
        const bool work = file_exists(directory + "roms/original.bin");
        std::exit(home && work && start_directory == current_directory() ? 3 : 4);
      },
      ::testing::ExitedWithCode(3), "");
}

TEST_F(STARTUP_TEST, StaticWindowsTakeTheColoursOfTheDisplay) {
  headless_monochrome = true;
  // start_screen has to run between the change of headless_monochrome and
  // match_windows_to_display, which takes its colours from the display set up here.
  start_screen();
  match_windows_to_display();
  EXPECT_EQ(main_list.background, 0);
  EXPECT_EQ(loading_box.text_colour, 15);
  EXPECT_EQ(file_menu.highlight_background, 7);
  EXPECT_EQ(tool_menu.hot_key_colour, 12);
  EXPECT_EQ(help_menu.highlight_foreground, 0);
  // Going from monochrome back to colour shows that the same window objects are set anew,
  // main_list from background 0 to 1.
  headless_monochrome = false;
  start_screen();
  match_windows_to_display();
  EXPECT_EQ(main_list.background, 1);
  EXPECT_EQ(info_panel.frame_colour, 15);
  EXPECT_EQ(loading_box.text_colour, 14);
  EXPECT_EQ(file_menu.background, 7);
  EXPECT_EQ(file_menu.hot_key_colour, 4);
  EXPECT_EQ(tool_menu.hot_key_colour, 1);
  EXPECT_EQ(help_menu.hot_key_colour, 5);
  EXPECT_EQ(help_menu.highlight_foreground, 15);
}

TEST(ITEM_STORE_OBJECT_TEST, LivesInTheStartDirectoryByItsFullName) {
  EXPECT_EQ(item_store, &item_store_object);
  EXPECT_EQ(item_store_object.file_name(), current_directory() + "korvax.tmp");
  // The store keeps its file open for the whole run and works through it.
  item_record record{};
  // Marks at byte 0 and byte 623 with zeros between them show that the record comes back over that
  // whole span.
  record[0] = 'K';
  record[623] = 0x5A;
  item_store_object.write_record(7, record);
  item_store_object.read_record(7);
  EXPECT_EQ(item_store_object.record_buffer, record);
}
