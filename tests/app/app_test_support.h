// Helpers of the application tests: reading the cell array, a scratch working
// directory per test with images from the fixture builder, death-test output, and the
// fixtures that draw the main screen.
#pragma once
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main_screen.h"
#include "app/windows.h"
#include "image/f000_image.h"
#include "image/work_paths.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"
#include "platform/screen.h"
#include "fixtures/image_builder.h"
#include "ui/screen.h"

// The characters of `length` cells of row y from column x.
inline std::string screen_text(int x, int y, int length) {
  std::string text;
  for (int i = 0; i < length && x + i <= screen_columns; ++i)
    text += static_cast<char>(video_memory[cell_offset(x + i, y)]);
  return text;
}

// The whole row y as text.
inline std::string screen_row(int y) { return screen_text(1, y, screen_columns); }

inline std::uint8_t cell_char(int x, int y) { return video_memory[cell_offset(x, y)]; }
inline std::uint8_t cell_attribute(int x, int y) { return video_memory[cell_offset(x, y) + 1]; }
inline int cell_foreground(int x, int y) { return cell_attribute(x, y) & 0x0F; }
inline int cell_background(int x, int y) { return (cell_attribute(x, y) >> 4) & 0x07; }

// True when some row of the screen holds `text`.
inline bool screen_shows(const std::string& text) {
  for (int y = 1; y <= screen_rows; ++y)
    if (screen_row(y).find(text) != std::string::npos) return true;
  return false;
}

// Death-test statements print their text on standard output; gtest matches the error
// stream, so the child's output is joined to it first.
inline void stdout_to_stderr() {
  std::fflush(stdout);
  dup2(fileno(stderr), fileno(stdout));
}

// A colour screen, no mouse, an empty key script, and a scratch directory that is the
// working and the current directory for the test.
class APP_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    headless_monochrome = false;
    start_screen();
    clear_key_bytes();
    mouse_driver_set_available(false);
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    saved_directory = current_directory();
    dir = std::filesystem::temp_directory_path() /
          ("korvax_app_" + std::string(info->test_suite_name()) + "_" + info->name() + "_" + std::to_string(getpid()));
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    directory = dir.string() + "/";
    working_directory = directory;
    file_mask.clear();
    change_directory(directory);
    image_layout = {};
    image_file_name.clear();
  }

  void TearDown() override {
    clear_key_bytes();
    change_directory(saved_directory);
    std::filesystem::remove_all(dir);
    headless_monochrome = false;
    video_memory = colour_screen.data();
  }

  std::string write_image(const std::string& name, const byte_vector& bytes) {
    write_file(directory + name, bytes);
    return directory + name;
  }

  // A loadable image of the given size (and boot-block flag for 256 KB images).
  std::string write_sample_image(const std::string& name, std::uint32_t size, bool flag = true) {
    image_options options;
    options.image_size = size;
    options.boot_block_flag = flag;
    if (size == 0x80000) options.module_offset = 0x40000;
    return write_image(name, build_image(sample_f000_image(), options));
  }

  std::filesystem::path dir;
  std::string directory;
  std::string saved_directory;
};

// APP_TEST with the static windows in the display's colours and the main screen drawn.
class MAIN_SCREEN_BASE : public APP_TEST {
 protected:
  void SetUp() override {
    APP_TEST::SetUp();
    match_windows_to_display();
    draw_main_screen();
  }
};

// The main screen as the main loop shows it: the menu bar, the main list and the panel
// at page 0.
class MAIN_PAGE_BASE : public MAIN_SCREEN_BASE {
 protected:
  void SetUp() override {
    MAIN_SCREEN_BASE::SetUp();
    draw_main_page();
  }
  void TearDown() override {
    info_panel.hide();
    main_list.hide();
    MAIN_SCREEN_BASE::TearDown();
  }
  static void draw_main_page() {
    draw_main_screen();
    draw_menu_bar(true);
    main_list.show(1);
    info_panel.show(1);
    show_page(0);
  }
};
