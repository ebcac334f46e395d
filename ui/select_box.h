// SELECT_BOX: a scrolling list (entries split by byte 1) with scroll bar, thumb,
// the "%03d/%03d" counter in its bottom frame line, and two-click choice with the mouse.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/shadow_block.h"

class SELECT_BOX : public SHADOW_BLOCK {
 public:
  SELECT_BOX(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
             std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour);

  int set_items(const char* text);  // 1, or 0 when memory runs out
  void show(int redraw);
  void select(int row);
  int current() const { return top_entry + cursor_row; }
  std::int16_t handle_key(int code);
  int handle_click(int x, int y, int pressed);

  std::int16_t cursor_row = 0;
  std::int16_t track_length;
  std::string entries;
  std::int16_t count = 0;
  std::vector<std::size_t> entry_starts;
  std::int16_t top_entry = 0;
  std::int16_t clicked_row = 0;
  std::int16_t armed = 0;
};
