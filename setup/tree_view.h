// The structure tree editor: its screen, cursor and movement keys, the key loop with its
// answers to the main loop, the TOOL box and the sub-item list.
#pragma once
#include <cstdint>

// Cursor state for the whole run: grid column 0-6, line 0-16 within the window, and the
// grid row shown on the window's first line.
extern std::int16_t cursor_column;
extern std::int16_t cursor_row;
extern std::int16_t window_top;

void draw_tree_screen();
// -1 Esc, 0 quit confirmed, 2 or 3 a pull-down menu's answer; F2 and F4 end the program
// after a save that wrote the image.
int run_tree_editor();
void handle_tree_key(int code);
void redraw_tree(int top);
int tool_box(int x, int y);  // entry 0-4, or 255 for Esc
// The record index of the chosen child of `item`, or -1.
int choose_sub_item(int item, int x, int y, int colour, const char* title);
int find_grid_row(int item);     // -1 when absent
int find_grid_column(int item);  // -1 when absent
int count_columns();
// Row 25 while the tree editor is open.
void show_tree_hint();
