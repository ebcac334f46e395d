// READ_BOX: a scrolling viewer of marked-up text (\ + byte 1 line break, \0-\9 \A-\F
// colours), with a scroll bar when the text is longer than the box.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/shadow_block.h"

class READ_BOX : public SHADOW_BLOCK {
 public:
  READ_BOX(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
           std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour);

  int set_text(const char* text);  // 1, or 0 when memory runs out
  void show(int redraw);
  std::int16_t handle_key(int scan_code);  // always -1

  std::string text;
  std::uint8_t scroll_bar = 0;
  std::int16_t track_length;
  std::int16_t top_line = 0;
  std::int16_t line_count = 0;
  std::vector<std::size_t> line_starts;
};
