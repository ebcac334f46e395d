// The structure tree editor: its screen, cursor and movement keys, the key loop with its
// answers to the main loop, the TOOL box and the sub-item list.
#pragma once
#include <array>
#include <cstdint>

class SHADOW_BLOCK;

// Cursor state for the whole run: grid column 0-6, line 0-16 within the window, and the
// grid row shown on the window's first line.
extern std::int16_t cursor_column;
extern std::int16_t cursor_row;
extern std::int16_t window_top;

// A cursor position; previous_cursor is taken at the start of every key.
struct cursor_position {
  std::int16_t window_top = 0;
  std::int16_t cursor_row = 0;
  std::int16_t cursor_column = 0;
  bool operator==(const cursor_position&) const = default;
};
extern cursor_position previous_cursor;

// The Prev Locate ring of the "*" key.
extern std::array<cursor_position, 10> locate_ring;
extern std::uint8_t locate_index;  // 0-9
extern std::uint8_t locate_full;   // the ring has been filled
extern std::uint8_t locate_used;   // the current key is "*"

// What the tree editor reaches of the application above it; the application sets these
// at start. Without a window the editor draws in a window of its own with the same frame.
struct tree_editor_links {
  SHADOW_BLOCK* window = nullptr;                         // the main screen's tree window
  int (*pull_down_menu)(std::uint8_t scan_code) = nullptr;  // Alt+F, Alt+T, Alt+H
  bool (*confirm_quit)() = nullptr;                       // Alt+X: true when confirmed
  void (*show_help)() = nullptr;                          // F1
};
extern tree_editor_links tree_editor_app;

// Row 25 while the tree editor is open.
extern const char* const tree_hint;

void draw_tree_screen();
// -1 Esc, 0 quit confirmed, 2 or 3 a pull-down menu's answer (3 also for F3); F2 and F4
// end the program after a save that wrote the image.
int run_tree_editor();
void handle_tree_key(int code);
void redraw_tree(int top);
int tool_box(int x, int y);  // entry 0-4, or 255 for Esc
// The record index of the chosen child of `item`, or -1.
int choose_sub_item(int item, int x, int y, int colour, const char* title);
int find_grid_row(int item);     // -1 when absent
int find_grid_column(int item);  // -1 when absent
int count_columns();
void show_tree_hint();

// Key codes of handle_tree_key besides the scan codes: Enter, the TOOL box's show-only entry.
namespace tree_key {
constexpr int enter = 7, show_only = 0x18, space = 0x20, locate = 0x2A, plus = 0x2B, minus = 0x2D;
}
