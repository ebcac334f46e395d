// MESSAGE_BOX, one line of text in a box, and show_message / show_message_at,
// the red box that waits for one key and says whether it was the expected one.
#pragma once
#include <cstdint>
#include <string>

#include "ui/shadow_block.h"

class MESSAGE_BOX : public SHADOW_BLOCK {
 public:
  MESSAGE_BOX(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
              std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour, const char* text);
  void show(int blink);
  std::string text;
};

int show_message_at(const char* title, const char* text, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                    std::uint8_t bottom, int key);
int show_message(const char* title, const char* text, int key);
