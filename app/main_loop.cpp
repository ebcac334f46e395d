// The key loop of the main screen, dispatching to the menus, boxes, editors and the
// loader, and the reload of another image while the program runs.
#include "app/main_loop.h"

#include "app/help_boxes.h"
#include "app/image_loading.h"
#include "app/main_screen.h"
#include "app/program_end.h"
#include "setup/image_save.h"
#include "app/windows.h"
#include "editors/bios_message_editor.h"
#include "platform/keyboard.h"
#include "setup/tree_grid.h"
#include "setup/tree_keys.h"
#include "setup/tree_view.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

void redraw_page() { show_page(main_list.current()); }

// "Edit Setup Screen ": the tree is drawn the first time after each load and kept in the
// hidden tree window; the editor's answer decides what follows. True when the loop ends.
bool run_setup_tree() {
  // The editor lives below the application: it draws in tree_window and reaches the
  // pull-down menus, the QUIT box and the help box through these links.
  tree_editor_app = {&tree_window, pull_down_menu, confirm_quit, show_help_content};
  if (!tree_loaded) {
    draw_tree_screen();
    tree_window.hide();
    tree_loaded = 1;
  }
  show_tree_hint();
  tree_window.show(0);
  switch (run_tree_editor()) {
    case -1:
      tree_window.hide();
      break;
    case 0:
    case 2:
      return true;
    case 3:
      tree_window.hide();
      reload_bios_image();
      show_page(0);
      break;
    default:
      break;
  }
  show_hint_line(15, main_hint);
  return false;
}

// Enter on the main list: the highlighted entry's action with both windows pressed.
// True when the loop is to end (the tree editor's quit or exit).
bool run_main_list_entry() {
  info_panel.deactivate();
  main_list.deactivate();
  switch (main_list.handle_key(key::query)) {
    case 0:
      if (run_file_box() == menu_result::load) {
        reload_bios_image();
        show_page(0);
      }
      break;
    case 1:
      edit_bios_message();
      break;
    case 2:
      run_bios_option_menu();
      break;
    case 3:
      run_chipset_menu();
      break;
    case 4:
      run_cpu_menu();
      break;
    case 5:
      if (run_setup_tree()) return true;
      break;
    case 6:
      show_bios_information();
      break;
    case 7:
      show_message("MESSAGE", "!! Function disabled !!", 0);
      break;
    default:
      break;
  }
  main_list.activate();
  info_panel.activate();
  return false;
}

}  // namespace

void reload_bios_image() {
  reload_stage = 2;
  draw_main_screen();
  info_panel.hide();
  main_list.hide();
  load_image();
  main_list.select(0);
  info_panel.show(1);
  main_list.show(1);
}

int main_loop() {
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::ctrl_a) return 0;
    if (key == key::enter) {
      if (run_main_list_entry()) return 2;
      continue;
    }
    if (key == key::escape) {
      if (confirm_quit()) return 2;
      continue;
    }
    if (key != key::extended) continue;
    const std::uint8_t code = read_key();
    switch (code) {
      case scan::alt_f:
      case scan::alt_t:
      case scan::alt_h: {
        info_panel.deactivate();
        main_list.deactivate();
        const int result = pull_down_menu(code);
        if (result == menu_result::leave) return 2;
        if (result == menu_result::load) reload_bios_image();
        main_list.activate();
        info_panel.activate();
        show_hint_line(15, main_hint);
        redraw_page();
        break;
      }
      case scan::alt_x:
        if (confirm_quit()) return 2;
        redraw_page();
        break;
      case scan::f1:
        show_help_content();
        redraw_page();
        break;
      case scan::f2:
      case scan::f4:
        // The program ends once a file was written; otherwise it stays on the main screen.
        if (code == scan::f2 ? save_image("") : save_image_as(14, 11)) {
          end_program(0);
        }
        redraw_page();
        break;
      case scan::f3:
        reload_bios_image();
        redraw_page();
        break;
      case scan::home:
      case scan::up:
      case scan::page_up:
      case scan::end:
      case scan::down:
      case scan::page_down:
        main_list.handle_key(code);
        redraw_page();
        break;
      default:
        redraw_page();
        break;
    }
  }
}
