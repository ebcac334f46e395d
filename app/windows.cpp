// The static objects of the program, built before main in this order and destroyed in
// reverse: the display kind, the main-screen windows, then the item store.
#include "app/windows.h"

#include "app/program_end.h"
#include "image/load_progress.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "ui/screen.h"

namespace {

// Runs before the windows below are constructed: they pick their monochrome colours
// from video_memory, so it must already address the screen start_screen will choose.
// The exit paths that may run from here on (the item store's) need the clean-up step.
bool prepare_static_windows() {
  video_memory = terminal_prefers_monochrome() ? monochrome_screen.data() : colour_screen.data();
  shell_cleanup_hook = final_cleanup;
  load_progress_step = step_loading_box;
  load_chain_walked = blank_hint_row;
  return true;
}

[[maybe_unused]] const bool windows_prepared = prepare_static_windows();

}  // namespace

SELECT_BOX main_list("", 2, 4, 27, 22, 1, 15, 15);
SHADOW_BLOCK info_panel("", 30, 4, 78, 22, 1, 15, 15);
SHADOW_BLOCK tree_window(" Setup Screen Structure Tree ", 2, 4, 78, 22, 1, 15, 15);
MENU_BOX file_menu("FILE", 5, 3, 20, 8, 7, 0, 0, 0, 4, 15);
MENU_BOX tool_menu("TOOL", 15, 3, 39, 14, 7, 0, 0, 0, 1, 15);
MENU_BOX help_menu("HELP", 25, 3, 45, 6, 7, 0, 0, 0, 5, 15);
COUNT_BOX loading_box("LOADING", 18, 11, 63, 13, 1, 15, 14, 15, "Please wait to load BIOS... ", 500);
// korvax.tmp lies in the start directory; its full name keeps it there whatever the
// current directory is when the program ends.
KORVAX_CLASS item_store_object(current_directory() + "korvax.tmp");

namespace {

[[maybe_unused]] const bool store_pointed = (item_store = &item_store_object, true);

// The colours each static window was given, as its constructor received them.
struct window_colours {
  SHADOW_BLOCK* window;
  std::uint8_t background, frame_colour, text_colour;
};
struct menu_colours {
  MENU_BOX* menu;
  std::uint8_t highlight_background, hot_key_colour, highlight_foreground;
};

const window_colours static_window_colours[] = {
    {&main_list, 1, 15, 15}, {&info_panel, 1, 15, 15}, {&tree_window, 1, 15, 15}, {&file_menu, 7, 0, 0},
    {&tool_menu, 7, 0, 0},   {&help_menu, 7, 0, 0},    {&loading_box, 1, 15, 14},
};
const menu_colours static_menu_colours[] = {
    {&file_menu, 0, 4, 15},
    {&tool_menu, 0, 1, 15},
    {&help_menu, 0, 5, 15},
};

}  // namespace

void match_windows_to_display() {
  const bool mono = monochrome_display();
  for (const auto& entry : static_window_colours) {
    entry.window->background = mono ? 0 : entry.background;
    entry.window->frame_colour = mono ? 15 : entry.frame_colour;
    entry.window->text_colour = mono ? 15 : entry.text_colour;
  }
  for (const auto& entry : static_menu_colours) {
    entry.menu->highlight_background = mono ? 7 : entry.highlight_background;
    entry.menu->hot_key_colour = mono ? 12 : entry.hot_key_colour;
    entry.menu->highlight_foreground = mono ? 0 : entry.highlight_foreground;
  }
}

// The box shows each new spinner frame on the terminal as it draws it.
void step_loading_box() { loading_box.step(); }

void blank_hint_row() { clear_row(0, 25); }
