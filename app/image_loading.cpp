// The interactive load of a BIOS image: the LOAD list, the LOADING box with its
// spinner, refusals and fatal failures, and the loaded file's name and size on row 2.
#include "app/image_loading.h"

#include "app/image_dialogs.h"
#include "app/main_screen.h"
#include "app/shell.h"
#include "app/windows.h"
#include "image/f000_image.h"
#include "image/image_loader.h"
#include "image/work_paths.h"
#include "lzh/lzh.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/tree_grid.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

// Widest file name shown on row 2: from column 56 up to the blank before "SIZE = ".
constexpr std::size_t row_2_name_width = 13;

// The refusal of an image file that is also a work file of the load.

// The refusal of a scanned file: the LOADING box makes way for the message.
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
  if (answer < 0) {
    final_cleanup();
    exit_program(0);
  }
}

// One attempt on the chosen file; true when the image was accepted.
bool try_chosen_file() {
  const std::string path = working_directory + image_file_name;
  const auto size = file_size(path);
  image_layout.size_kind = size ? size_kind_for(*size) : 0;
  // A file of another size is examined like a 128 KB image up to the member test.
  std::string refusal;
  if (!scan_image(path, refusal)) {
    refuse(refusal);
    return false;
  }
  if (!check_before_extraction(path, working_directory, refusal)) {
    refuse(refusal);
    return false;
  }
  const bool windowed = image_layout.size_kind == 2 || image_layout.size_kind == 4;
  std::string source = image_file_name;
  if (windowed) {
    copy_module_window(path, working_directory + "2MBIOS.BIN");
    source = "2MBIOS.BIN";
  }
  extract_system_module(working_directory + source, working_directory + "original.bin");
  fill_f000_image(working_directory + "original.bin");
  if (!check_bios_version(refusal)) {
    show_message("MESSAGE", refusal.c_str(), 0);
    return false;
  }
  return true;
}

}  // namespace

void show_loaded_file_on_menu_bar() {
  std::string name = image_file_name.substr(0, row_2_name_width);
  put_string_at(1, 56, 2, name.c_str());
  put_string_at(monochrome_display() ? 1 : 0, 70, 2, "SIZE = ");
  put_string_at(1, 77, 2, size_kind_label(image_layout.size_kind));
}

void load_image() {
  reset_setup_state();
  reset_image_layout();
  for (;;) {
    clear_tree_grid();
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
  show_loaded_file_on_menu_bar();
  read_setup_screen();
  build_item_tree();
  loading_box.hide();
  main_list.show(0);
  info_panel.show(0);
  tree_loaded = 0;
  if (reload_stage != 0) main_list.select(5);
  show_hint_line(15, main_hint);
  compute_derived_values();
}
