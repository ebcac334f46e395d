// The structure tree editor's keys: the key loop with its answers to the main loop, the
// handling of one key (movement, locate ring, the editing keys), and the TOOL box.
#pragma once
#include <array>
#include <cstdint>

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

// -1 Esc, 0 quit confirmed, 2 or 3 a pull-down menu's answer (3 also for F3); F2 and F4
// end the program after a save that wrote the image.
int run_tree_editor();
void handle_tree_key(int code);
int tool_box(int x, int y);  // entry 0-4, or 255 for Esc

// Key codes of handle_tree_key besides the scan codes: Enter, the TOOL box's show-only entry.
namespace tree_key {
constexpr int enter = 7, show_only = 0x18, space = 0x20, locate = 0x2A, plus = 0x2B, minus = 0x2D;
}
