// COUNT_BOX: the busy box with a line of text and a spinner bar that advances
// every N calls of step().
#pragma once
#include <cstdint>
#include <string>

#include "ui/shadow_block.h"

class COUNT_BOX : public SHADOW_BLOCK {
 public:
  COUNT_BOX(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
            std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour, std::uint8_t spinner_colour,
            const char* text, int steps_per_frame);

  void show(int redraw);
  void step();

  std::string text;
  std::int32_t steps = 0;
  std::int16_t steps_per_frame;
  std::int16_t frame = 0;
  std::uint16_t spinner_colour;
  std::uint16_t spinner_column = 0, spinner_row = 0;
};
