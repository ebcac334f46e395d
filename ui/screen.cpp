// Screen primitives of the toolkit: direct cell writes and recolouring on video_memory,
// cursor shapes, the colour or monochrome choice, the hint line and the shared text buffers.
#include "ui/screen.h"

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "ui/screen_cells.h"

// Draws text-mode cells by writing straight to the character and attribute bytes that video_memory
// points at, while the hint line goes through the console calls. start_screen picks the colour or
// monochrome array, so it has to run before drawing for mode 7 to get the right one. The 8-bit
// functions pass their arguments to the full-width ones, and these drop any cell outside the
// 1-based screen before touching memory. Colour changes rewrite half of an attribute byte: the low
// four bits are the foreground, the high four the background.
std::array<char, 81> line_buffer{};
std::array<char, 81> item_text{};

namespace {
bool on_screen(int x, int y) { return x >= 1 && x <= screen_columns && y >= 1 && y <= screen_rows; }

// Does no range check of its own, so callers test on_screen first. It returns a reference into
// video memory, which lets them change the byte in place.
std::uint8_t& attribute_at(int x, int y) { return video_memory[cell_offset(x, y) + 1]; }
}  // namespace

bool start_screen() {
  video_memory = colour_screen.data();
  if (current_video_mode() == 7) video_memory = monochrome_screen.data();
  // The buffers are fixed arrays, so there is nothing that can fail to be set up.
  line_buffer.fill(0);
  item_text.fill(0);
  return true;
}

// Releases nothing: the arrays are static and stay usable, only their text is zeroed.
void free_screen_buffers() {
  line_buffer.fill(0);
  item_text.fill(0);
}

void exit_out_of_memory(int code) {
  normal_cursor();
  console_set_attribute(7);
  console_clear();
  free_screen_buffers();
  exit_program(code);
}

void hide_cursor() { set_cursor_shape(12, 0); }
void normal_cursor() { set_cursor_shape(11, 12); }
void insert_cursor() { set_cursor_shape(7, 12); }

// ---- full-width forms ----

void put_char_cell(std::uint8_t colour, int x, int y, char ch) {
  if (!on_screen(x, y)) return;
  video_memory[cell_offset(x, y)] = static_cast<std::uint8_t>(ch);
  std::uint8_t& attribute = attribute_at(x, y);
  // Keeps the cell's background: 0x17 with colour 14 becomes 0x1E. A colour above 15 would carry
  // into the background bits.
  attribute = static_cast<std::uint8_t>((attribute & 0xF0) + colour);
}

void put_string_cell(std::uint8_t colour, int x, int y, const char* text) {
  if (text == nullptr) return;
  // Characters past column 80 are dropped; the row never wraps.
  for (int i = 0; text[i] != '\0'; ++i) {
    // Columns left of 1 are skipped rather than ending the loop, so a text at x = -1 shows from
    // its third character.
    if (x + i > screen_columns) break;
    put_char_cell(colour, x + i, y, text[i]);
  }
}

void set_foreground_cell(std::uint8_t colour, int x, int y) {
  if (!on_screen(x, y)) return;
  std::uint8_t& attribute = attribute_at(x, y);
  attribute = static_cast<std::uint8_t>((attribute & 0xF0) + colour);
}

void set_background_cell(std::uint8_t colour, int x, int y) {
  if (!on_screen(x, y)) return;
  std::uint8_t& attribute = attribute_at(x, y);
  // Moves the colour into the high four bits and keeps the foreground: 0x1E with colour 6 becomes
  // 0x6E.
  attribute = static_cast<std::uint8_t>((attribute & 0x0F) + colour * 16);
}

void fill_foreground_cells(std::uint8_t colour, int left, int top, int right, int bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) set_foreground_cell(colour, x, y);
}

void fill_background_cells(std::uint8_t colour, int left, int top, int right, int bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) set_background_cell(colour, x, y);
}

// Leaves foreground and background equal, so colour 1 gives attribute 0x11. Later text needs its
// own foreground to be visible, and put_char_cell then keeps this background.
void clear_cells(std::uint8_t colour, int left, int top, int right, int bottom) {
  for (int y = top; y <= bottom; ++y)
    for (int x = left; x <= right; ++x) {
      set_background_cell(colour, x, y);
      put_char_cell(colour, x, y, ' ');
    }
}

// ---- the toolkit's 8-bit forms ----

void put_char_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y, char ch) { put_char_cell(colour, x, y, ch); }

// Coordinates are already cut to 8 bits on entry, so a computed column 257 would arrive as 1 and
// land on the screen; such sums belong in the full-width form.
void put_string_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y, const char* text) {
  put_string_cell(colour, x, y, text);
}

void set_foreground_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y) { set_foreground_cell(colour, x, y); }

void set_background_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y) { set_background_cell(colour, x, y); }

std::uint8_t get_foreground_at(std::uint8_t x, std::uint8_t y) {
  // Off the screen the answer is 0, the same as a black foreground, so a caller that must tell
  // them apart checks the coordinates itself.
  if (!on_screen(x, y)) return 0;
  return static_cast<std::uint8_t>(attribute_at(x, y) & 0x0F);
}

void fill_foreground(std::uint8_t colour, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                     std::uint8_t bottom) {
  fill_foreground_cells(colour, left, top, right, bottom);
}

void fill_background(std::uint8_t colour, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                     std::uint8_t bottom) {
  fill_background_cells(colour, left, top, right, bottom);
}

void clear_rect(std::uint8_t colour, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom) {
  clear_cells(colour, left, top, right, bottom);
}

void clear_row(std::uint8_t colour, std::uint8_t y) { clear_cells(colour, 1, y, screen_columns, y); }

// Replaces characters and foregrounds only; each cell keeps its background.
void fill_screen(std::uint8_t colour, char ch) {
  for (int y = 1; y <= screen_rows; ++y)
    for (int x = 1; x <= screen_columns; ++x) put_char_cell(colour, x, y, ch);
}

void show_hint_line(std::uint8_t attribute, const char* text) {
  clear_row(0, 25);
  console_set_attribute(attribute);
  // With a null text the row has already been blanked and the console attribute already changed.
  if (text == nullptr) return;
  int printed = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    const auto byte = static_cast<std::uint8_t>(*p);
    // A colour byte takes no column: in byte 14, "F1", byte 7, " Help", the F stands in column 2
    // and the blank in column 4.
    if (byte >= 1 && byte <= 15) {
      console_set_attribute(byte);
      continue;
    }
    // Past column 80 nothing more is printed (the console would wrap to the next row).
    if (2 + printed <= screen_columns) {
      console_goto(2 + printed, 25);
      console_put_char(*p);
    }
    ++printed;
  }
}

std::uint8_t read_key() { return read_key_byte(); }
bool key_is_waiting() { return key_waiting(); }
