// The interactive load of a BIOS image: the LOAD list, the LOADING box with its
// spinner, refusals and fatal failures, and the loaded file's name and size on row 2.
#include "app/image_loading.h"

#include <filesystem>

#include "app/image_dialogs.h"
#include "app/main_screen.h"
#include "app/program_end.h"
#include "app/windows.h"
#include "image/f000_image.h"
#include "image/image_loader.h"
#include "image/work_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/image_and_setup_load.h"
#include "setup/tree_grid.h"
#include "ui/message_box.h"
#include "ui/screen.h"

std::uint8_t tree_loaded = 0;

namespace {

// Widest file name shown on row 2: from column 56 up to the blank before "SIZE = ".
constexpr std::size_t row_2_name_width = 13;

// A refusal before the extraction: the LOADING box makes way for the message.
void refuse(const std::string& text) {
  loading_box.hide();
  if (!text.empty()) show_message("MESSAGE", text.c_str(), 0);
}

// The working directory holds no matching file: the directory dialog until one does.
void ask_for_directory() {
  show_hint_line(15, directory_hint);
  const std::string initial = current_directory();
  int answer = 0;
  while ((answer = change_working_directory(initial)) == 0) {
  }
  if (answer < 0) end_program(0);
}

// One attempt on the chosen file; true when the image was accepted. The file's name and
// size appear on row 2 as soon as the image passes, before its setup screen is read.
bool try_chosen_file() {
  const load_result result = load_image_and_setup_screen(working_directory + image_file_name, working_directory,
                                                         show_loaded_file_on_menu_bar);
  if (result.stop == load_stop::accepted) return true;
  if (result.stop == load_stop::version) {
    // The message stands over the LOADING box, which stays until the next choice.
    show_message("MESSAGE", result.refusal.c_str(), 0);
  } else {
    refuse(result.refusal);
  }
  return false;
}

}  // namespace

void show_loaded_file_on_menu_bar() {
  std::string name = image_file_name.substr(0, row_2_name_width);
  put_string_at(1, 56, 2, name.c_str());
  put_string_at(monochrome_display() ? 1 : 0, 70, 2, "SIZE = ");
  put_string_at(1, 77, 2, size_kind_label(image_layout.size_kind));
}

namespace {
// The main list and panel over the accepted image.
void show_loaded_image() {
  loading_box.hide();
  main_list.show(0);
  info_panel.show(0);
  tree_loaded = 0;
  if (reload_stage != 0) main_list.select(5);
  show_hint_line(15, main_hint);
}
}  // namespace

void load_given_image(const std::string& path) {
  const std::filesystem::path full = std::filesystem::absolute(path).lexically_normal();
  if (change_directory(full.parent_path().string())) {
    working_directory = current_directory();
    image_file_name = full.filename().string();
    loading_box.show(1);
    flush_screen();
    if (try_chosen_file()) {
      show_loaded_image();
      return;
    }
  }
  load_image();
}

void load_image() {
  for (;;) {
    loading_box.hide();
    int chosen = choose_image_file();
    while (chosen == -1) {
      ask_for_directory();
      chosen = choose_image_file();
    }
    loading_box.show(1);
    flush_screen();
    if (chosen == 0) shell_fatal("Memory not enough !\n");
    if (try_chosen_file()) break;
  }
  show_loaded_image();
}
