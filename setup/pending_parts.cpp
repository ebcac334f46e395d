// Placeholders for the tree editor and its marking and moving operations while they are
// being built on their branches; each shows the "under construction" message and changes nothing.
#include "setup/tree_edit.h"
#include "setup/tree_view.h"
#include "ui/message_box.h"

namespace {
void show_pending() { show_message("MESSAGE", "!! Function under construction !!", 0); }
}  // namespace

std::int16_t cursor_column = 0;
std::int16_t cursor_row = 0;
std::int16_t window_top = 0;
void draw_tree_screen() {}
int run_tree_editor() { show_pending(); return -1; }
void handle_tree_key(int) {}
void redraw_tree(int) {}
int tool_box(int, int) { return 255; }
int choose_sub_item(int, int, int, int, const char*) { return -1; }
int find_grid_row(int) { return -1; }
int find_grid_column(int) { return -1; }
int count_columns() { return 1; }
void show_tree_hint() {}

bool mark_item(int, int, bool) { return false; }
bool insert_marked(int, int, bool) { return false; }
bool create_group_heading(int, int) { return false; }
bool toggle_disabled(int, int) { return false; }
bool toggle_show_only(int, int) { return false; }
bool step_status(int, int, bool) { return false; }
bool set_status(int, int, int) { return false; }
int free_group_number() { return 0; }
