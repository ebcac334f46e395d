// Shared helpers of the toolkit tests: a fixture that keeps video_memory, the headless
// display kind and the key script as it found them, and readers for single cells.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"

inline std::uint8_t char_at(int x, int y) { return video_memory[cell_offset(x, y)]; }
inline std::uint8_t attr_at(int x, int y) { return video_memory[cell_offset(x, y) + 1]; }

inline void set_cell(int x, int y, std::uint8_t ch, std::uint8_t attribute) {
  video_memory[cell_offset(x, y)] = ch;
  video_memory[cell_offset(x, y) + 1] = attribute;
}

// The characters of row y from column x, `length` of them.
inline std::string text_at(int x, int y, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(char_at(x + i, y)));
  return s;
}

// Fills every cell of the screen in use with a pattern that differs from cell to cell.
inline void fill_pattern() {
  for (int i = 0; i < screen_bytes; i += 2) {
    video_memory[i] = static_cast<std::uint8_t>('A' + (i / 2) % 26);
    video_memory[i + 1] = static_cast<std::uint8_t>((i / 2) * 7 % 256);
  }
}

inline screen_array screen_copy() {
  screen_array copy{};
  for (int i = 0; i < screen_bytes; ++i) copy[i] = video_memory[i];
  return copy;
}

// The headless colour screen taken over for a test: video_memory points at a cleared
// colour_screen in the colour display kind, and the key script is empty; the state it
// found is put back by give_back_screen.
struct screen_state {
  std::uint8_t* video_memory = nullptr;
  bool monochrome = false;
};

inline screen_state take_headless_screen() {
  const screen_state found{video_memory, headless_monochrome};
  headless_monochrome = false;
  video_memory = colour_screen.data();
  colour_screen.fill(0);
  clear_key_bytes();
  return found;
}

inline void give_back_screen(const screen_state& found) {
  video_memory = found.video_memory;
  headless_monochrome = found.monochrome;
}

class UI_FIXTURE : public ::testing::Test {
 protected:
  void SetUp() override {
    found_screen = take_headless_screen();
    item_text.fill(0);
  }
  void TearDown() override {
    give_back_screen(found_screen);
    clear_key_bytes();
  }
  // Switches the display to monochrome the way start-up does; undone in TearDown.
  void use_monochrome() {
    headless_monochrome = true;
    ASSERT_TRUE(start_screen());
    ASSERT_TRUE(monochrome_display());
    monochrome_screen.fill(0);
  }

  screen_state found_screen;
};
