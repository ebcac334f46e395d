// MESSAGE_BOX, one line of text in a box, optionally blinking, and show_message /
// show_message_at, the red box that waits for one key and compares it with the expected one.
#include "ui/message_box.h"

#include <algorithm>
#include <new>

#include "platform/screen.h"
#include "ui/screen.h"

MESSAGE_BOX::MESSAGE_BOX(const char* title_text, std::uint8_t left_column, std::uint8_t top_row,
                         std::uint8_t right_column, std::uint8_t bottom_row, std::uint8_t background_colour,
                         std::uint8_t frame, std::uint8_t text_colour_value, const char* message) try
    : SHADOW_BLOCK(title_text, left_column, top_row, right_column, bottom_row, background_colour, frame,
                   text_colour_value),
      text(message ? message : "") {
} catch (const std::bad_alloc&) {
  exit_out_of_memory(1);
}

void MESSAGE_BOX::show(int blink) {
  SHADOW_BLOCK::show(0);
  console_goto(left + 2, top + 1);
  console_set_attribute(static_cast<std::uint8_t>(background * 16 + text_colour + (blink ? 128 : 0)));
  // The text stays inside the box: from column left + 2 up to the last interior column and
  // never past column 80, where the console would wrap onto the next row.
  const int last_column = std::min<int>(right - 1, screen_columns);
  for (std::size_t i = 0; i < text.size() && left + 2 + static_cast<int>(i) <= last_column; ++i)
    console_put_char(text[i]);
}

namespace {
int fold_key(int key) { return key > 90 ? key - 32 : key; }
}  // namespace

int show_message_at(const char* title, const char* text, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                    std::uint8_t bottom, int key) {
  MESSAGE_BOX box(title, left, top, right, bottom, 4, 14, 15, text);
  box.show(0);
  const int expected = fold_key(key);
  const int pressed = fold_key(read_key());
  box.hide();
  return pressed == expected ? 1 : 0;
}

int show_message(const char* title, const char* text, int key) {
  const std::string message = text ? text : "";
  const int b = static_cast<int>(std::min<std::size_t>(message.size(), 1000));
  // Centred on the text with one blank cell either side; a text too long for the screen
  // gets a box clamped to columns 1..79 (its shadow on 80) and is shown cut.
  const int left = std::max(1, 38 - b / 2);
  const int right = std::min(79, left + b + 3);
  const std::string shown = message.substr(0, static_cast<std::size_t>(right - left - 3));
  return show_message_at(title, shown.c_str(), static_cast<std::uint8_t>(left), 11, static_cast<std::uint8_t>(right),
                         13, key);
}
