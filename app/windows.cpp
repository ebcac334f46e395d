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

// The colours the static windows ask for: the constructors below take them from here, and
// match_windows_to_display gives them again once the display is known.
constexpr window_colours panel_colours{1, 15, 15};      // main list, info panel, tree window
constexpr window_colours pull_down_colours{7, 0, 0};    // the File, Tool and Help menus
constexpr window_colours loading_colours{1, 15, 14};
constexpr menu_bar_colours file_bar_colours{0, 4, 15};
constexpr menu_bar_colours tool_bar_colours{0, 1, 15};
constexpr menu_bar_colours help_bar_colours{0, 5, 15};
constexpr std::uint8_t spinner_colour = 15;

}  // namespace

SELECT_BOX main_list("", 2, 4, 27, 22, panel_colours.background, panel_colours.frame, panel_colours.text);
SHADOW_BLOCK info_panel("", 30, 4, 78, 22, panel_colours.background, panel_colours.frame, panel_colours.text);
SHADOW_BLOCK tree_window(" Setup Screen Structure Tree ", 2, 4, 78, 22, panel_colours.background,
                         panel_colours.frame, panel_colours.text);
MENU_BOX file_menu("FILE", 5, 3, 20, 8, pull_down_colours.background, pull_down_colours.frame, pull_down_colours.text,
                   file_bar_colours.highlight_background, file_bar_colours.hot_key,
                   file_bar_colours.highlight_foreground);
MENU_BOX tool_menu("TOOL", 15, 3, 39, 14, pull_down_colours.background, pull_down_colours.frame,
                   pull_down_colours.text, tool_bar_colours.highlight_background, tool_bar_colours.hot_key,
                   tool_bar_colours.highlight_foreground);
MENU_BOX help_menu("HELP", 25, 3, 45, 6, pull_down_colours.background, pull_down_colours.frame, pull_down_colours.text,
                   help_bar_colours.highlight_background, help_bar_colours.hot_key,
                   help_bar_colours.highlight_foreground);
COUNT_BOX loading_box("LOADING", 18, 11, 63, 13, loading_colours.background, loading_colours.frame,
                      loading_colours.text, spinner_colour, "Please wait to load BIOS... ", 500);
// korvax.tmp lies in the start directory; its full name keeps it there whatever the
// current directory is when the program ends.
KORVAX_CLASS item_store_object(current_directory() + "korvax.tmp");

namespace {

[[maybe_unused]] const bool store_pointed = (item_store = &item_store_object, true);

struct static_window_entry {
  SHADOW_BLOCK* window;
  window_colours colours;
};
struct static_menu_entry {
  MENU_BOX* menu;
  menu_bar_colours colours;
};
const static_window_entry static_windows[] = {
    {&main_list, panel_colours},     {&info_panel, panel_colours},     {&tree_window, panel_colours},
    {&file_menu, pull_down_colours}, {&tool_menu, pull_down_colours}, {&help_menu, pull_down_colours},
    {&loading_box, loading_colours},
};
const static_menu_entry static_menus[] = {
    {&file_menu, file_bar_colours},
    {&tool_menu, tool_bar_colours},
    {&help_menu, help_bar_colours},
};

}  // namespace

void match_windows_to_display() {
  for (const auto& entry : static_windows) give_window_colours(*entry.window, entry.colours);
  for (const auto& entry : static_menus) give_menu_bar_colours(*entry.menu, entry.colours);
}

// The box shows each new spinner frame on the terminal as it draws it.
void step_loading_box() { loading_box.step(); }

void blank_hint_row() { clear_row(0, 25); }
