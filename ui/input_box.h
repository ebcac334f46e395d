// INPUT_BOX with the one-line editor edit_line (result in line_buffer), and
// edit_text_box, the small "Edit" box of the option and setup-screen editors.
#pragma once
#include <cstdint>
#include <string>

#include "ui/shadow_block.h"

class INPUT_BOX : public SHADOW_BLOCK {
 public:
  INPUT_BOX(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
            std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour,
            std::uint8_t field_background, std::uint8_t field_foreground, const char* prompt, int width,
            const char* initial_text);

  void show(int redraw);
  void edit();

  std::uint16_t field_background, field_foreground;
  std::string prompt;
  std::uint16_t width;
  std::uint16_t field_column = 0, field_row = 0;
  std::string initial_text;
};

// Edits a field of `width` cells (1..80) at (x, y). line_buffer[0] is 27 when cancelled,
// 13 for Enter on the first cell of a full field, else the text.
void edit_line(std::uint8_t field_background, std::uint8_t field_foreground, std::uint8_t x, std::uint8_t y,
               int width, const char* initial_text);

void edit_text_box(const char* text, std::uint8_t x, std::uint8_t y, int length);
