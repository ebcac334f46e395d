// The colour and monochrome cell arrays, video_memory, the cursor shape and the console.
// Pure memory operations; the terminal backend only reads them.
#include "platform/screen.h"

#include "platform/backend.h"

// Drawing calls change bytes in whichever array video_memory addresses; no terminal output happens
// until flush_screen calls the backend's render hook. The console functions share one cursor and
// one attribute, while the rectangle functions use neither. Each hook in active_backend is tested
// before its call, so with an empty backend the same code works on memory alone.
screen_array colour_screen{};
screen_array monochrome_screen{};
std::uint8_t* video_memory = colour_screen.data();
bool headless_monochrome = false;
platform_backend active_backend{};

namespace {
int cursor_x = 1;
int cursor_y = 1;
std::uint8_t attribute = 7;
cursor_shape_lines shape{11, 12};

void notify_cursor() {
  if (active_backend.cursor_changed) active_backend.cursor_changed();
}

bool on_screen(int x, int y) { return x >= 1 && x <= screen_columns && y >= 1 && y <= screen_rows; }
}  // namespace

bool monochrome_display() { return video_memory == monochrome_screen.data(); }

void set_cursor_shape(int start_line, int end_line) {
  shape = {start_line, end_line};
  notify_cursor();
}

cursor_shape_lines current_cursor_shape() { return shape; }

void console_goto(int x, int y) {
  cursor_x = x;
  cursor_y = y;
  notify_cursor();
}

int console_x() { return cursor_x; }
int console_y() { return cursor_y; }

void console_set_attribute(std::uint8_t value) { attribute = value; }
std::uint8_t console_attribute() { return attribute; }

void console_set_foreground(std::uint8_t colour) {
  // Bit 7 comes from colour along with the low four bits: attribute 0x17 with colour 0x8E gives
  // 0x10 | 0x8E = 0x9E.
  attribute = static_cast<std::uint8_t>((attribute & 0x70) | (colour & 0x8F));
}

void console_set_background(std::uint8_t colour) {
  attribute = static_cast<std::uint8_t>((attribute & 0x8F) | ((colour & 0x07) << 4));
}

void console_put_char(char ch) {
  // console_goto stores any position unchecked, so this test is what keeps the write inside the
  // array.
  if (on_screen(cursor_x, cursor_y)) {
    const int at = cell_offset(cursor_x, cursor_y);
    video_memory[at] = static_cast<std::uint8_t>(ch);
    video_memory[at + 1] = attribute;
  }
  // The cursor advances and wraps at the right edge; it never scrolls the screen.
  if (cursor_x < screen_columns) {
    ++cursor_x;
  } else if (cursor_y < screen_rows) {
    // At column 80 of row 25 neither branch runs: the cursor stays, and the next character
    // overwrites the corner cell.
    cursor_x = 1;
    ++cursor_y;
  }
  notify_cursor();
}

void console_print(const char* text) {
  for (; *text; ++text) console_put_char(*text);
}

void console_clear() {
  for (int i = 0; i < screen_bytes; i += 2) {
    video_memory[i] = ' ';
    video_memory[i + 1] = attribute;
  }
  console_goto(1, 1);
}

void console_save_rect(int left, int top, int right, int bottom, std::uint8_t* buffer) {
  // The buffer advances for cells off the screen too, so its row layout stays fixed: columns 79 to
  // 82 take 8 bytes a row, the last 4 saved as blanks with attribute 0.
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, buffer += 2)
      if (on_screen(x, y)) {
        buffer[0] = video_memory[cell_offset(x, y)];
        buffer[1] = video_memory[cell_offset(x, y) + 1];
      } else {
        buffer[0] = ' ';
        buffer[1] = 0;
      }
}

void console_put_rect(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x, buffer += 2)
      if (on_screen(x, y)) {
        video_memory[cell_offset(x, y)] = buffer[0];
        video_memory[cell_offset(x, y) + 1] = buffer[1];
      }
}

int current_video_mode() {
  // headless_monochrome counts only while no hook is set; video_memory has no say in the answer.
  const bool mono = active_backend.monochrome ? active_backend.monochrome() : headless_monochrome;
  return mono ? 7 : 3;
}

void flush_screen() {
  if (active_backend.render) active_backend.render();
}
