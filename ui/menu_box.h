// MENU_BOX: a short fixed menu with hot keys marked by '~', entries split by '\'.
// The caller reads keys and passes their codes to handle_key; code 7 queries the entry.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/shadow_block.h"

class MENU_BOX : public SHADOW_BLOCK {
 public:
  MENU_BOX(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
           std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour,
           std::uint8_t highlight_background, std::uint8_t hot_key_colour, std::uint8_t highlight_foreground);

  int set_items(const char* text);  // 1, or 0 when memory runs out
  void show(int redraw);
  void select(int index);
  std::int16_t handle_key(int code);

  std::int16_t current = 0;
  std::string entries;
  std::uint8_t highlight_background, highlight_foreground, hot_key_colour;
  std::int16_t count = 0;
  std::vector<std::size_t> entry_starts;
};

// Gives the menu's bar the asked colours, or the monochrome substitutes on that display.
void give_menu_bar_colours(MENU_BOX& menu, const menu_bar_colours& asked);
