// The structure tree's screen: the cursor state, drawing tree_grid with its connectors,
// the cursor bar and the scroll bar, the tree hint and the sub-item list.
#pragma once
#include <cstdint>

class SHADOW_BLOCK;
struct tree_cell;

// Cursor state for the whole run: grid column 0-6, line 0-16 within the window, and the
// grid row shown on the window's first line.
extern std::int16_t cursor_column;
extern std::int16_t cursor_row;
extern std::int16_t window_top;

// What the tree editor reaches of the application above it; the application sets these
// before it opens the editor. Without a window the editor draws in a window of its own
// with the same frame.
struct tree_editor_links {
  SHADOW_BLOCK* window = nullptr;                         // the main screen's tree window
  int (*pull_down_menu)(std::uint8_t scan_code) = nullptr;  // Alt+F, Alt+T, Alt+H
  bool (*confirm_quit)() = nullptr;                       // Alt+X: true when confirmed
  void (*show_help)() = nullptr;                          // F1
};
extern tree_editor_links tree_editor_app;
SHADOW_BLOCK& tree_frame();  // the window the tree is drawn in

// Row 25 while the tree editor is open.
extern const char* const tree_hint;
void show_tree_hint();

// The tree window's picture: frame, scroll bar, the tree from grid row 0, the bar on the
// first cell.
void draw_tree_screen();
// The 17 window lines from grid row `top`; tree_levels and column_width follow the grid.
void redraw_tree(int top);
// The text colour of an item by its cell: marked, disabled, show only, normal.
std::uint8_t tree_text_colour(const tree_cell& cell);
// The cursor bar on (or off) the cursor's cell.
void paint_cursor_bar(bool on);
// The scroll bar's thumb for the cursor's grid row.
void draw_scroll_thumb();

// The record index of the chosen child of `item`, or -1.
int choose_sub_item(int item, int x, int y, int colour, const char* title);
int find_grid_row(int item);     // -1 when absent
int find_grid_column(int item);  // -1 when absent
int count_columns();
