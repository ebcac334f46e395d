// SHADOW_BLOCK: the framed, titled window with a drop shadow that saves the screen
// under itself, hides and comes back, and can be shown pressed while another box works.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "ui/display_colours.h"

class SHADOW_BLOCK {
 public:
  SHADOW_BLOCK(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom,
               std::uint8_t background, std::uint8_t frame_colour, std::uint8_t text_colour);
  SHADOW_BLOCK(const SHADOW_BLOCK&) = delete;
  SHADOW_BLOCK& operator=(const SHADOW_BLOCK&) = delete;

  void show(int redraw);
  void hide();
  void deactivate();
  void activate();

  std::int16_t left, top, right, bottom;
  std::uint8_t background, frame_colour, text_colour;
  std::uint8_t background_saved = 0;
  std::string title;
  std::vector<std::uint8_t> background_buffer;  // (right-left+2) x (bottom-top+2) cells
  std::vector<std::uint8_t> contents_buffer;
  std::int16_t raised = 0;
  std::int16_t contents_saved = 0;

 protected:
  void draw_shadow();
};

// Gives the window the asked colours, or the monochrome substitutes on that display.
void give_window_colours(SHADOW_BLOCK& window, const window_colours& asked);
