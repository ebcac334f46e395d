// The Cyrix grid: the working copy of the pairs, the INDEX and DATA lines of a page, the
// digit cursor with its row, page and last-row rules, and the write-back of the values.
#include "editors/cyrix_grid.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <string>

#include "editors/editor_colours.h"
#include "image/f000_image.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
constexpr int pairs_per_row = 9;
constexpr int rows_per_page = 6;
constexpr int line_column = 16;
constexpr int cursor_column_base = 24;  // column = 24 + position

std::array<std::uint8_t, 256> cyrix_indexes{};
std::array<std::uint8_t, 256> cyrix_values{};

std::uint8_t cyrix_index_label_colour() { return monochrome_display() ? 7 : 6; }
std::uint8_t cyrix_data_label_colour() { return monochrome_display() ? 7 : 4; }

// One INDEX or DATA line: its label, then three blanks and two digits per pair, one blank.
std::string cyrix_line(const char* label, const std::array<std::uint8_t, 256>& bytes, int first_entry, int entries) {
  std::string line = label;
  std::array<char, 8> pair{};
  for (int n = 0; n < entries; ++n) {
    std::snprintf(pair.data(), pair.size(), "   %02X", static_cast<unsigned>(bytes[static_cast<std::size_t>(first_entry + n)]));
    line += pair.data();
  }
  return line + " ";
}

char hex_character(unsigned value) { return "0123456789ABCDEF"[value & 0x0F]; }

int hex_value_of(std::uint8_t key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'F') return key - 'A' + 10;
  if (key >= 'a' && key <= 'f') return key - 'a' + 10;
  return -1;
}

// The cursor of the grid while it runs.
struct cyrix_cursor {
  int table_rows = 0; // R
  int last_entries = 0;  // E, pairs on the last table row
  int page = 0;
  int row = 1;        // 1 to 6 on the page
  int position = 3;   // 5n + 3 or 5n + 4 for the first or second digit of pair n
};

int table_row(const cyrix_cursor& c) { return rows_per_page * c.page + c.row; }
int pairs_in_row(const cyrix_cursor& c, int k) { return k < c.table_rows ? pairs_per_row : c.last_entries; }
int last_position(const cyrix_cursor& c, int k) { return 5 * (pairs_in_row(c, k) - 1) + 4; }
int rows_on_page(const cyrix_cursor& c) { return std::min(rows_per_page, c.table_rows - rows_per_page * c.page); }
int entry_under(const cyrix_cursor& c) { return pairs_per_row * (table_row(c) - 1) + (c.position - 3) / 5; }

// On the table's last row the cursor goes no farther than the last digit of the last pair.
void limit_to_row(cyrix_cursor& c) {
  c.position = std::min(c.position, last_position(c, table_row(c)));
}

void draw_cursor_page(const cyrix_cursor& c) {
  const int rows = rows_on_page(c);
  const int first = rows_per_page * c.page + 1;
  draw_cyrix_rows(first, rows, first + rows - 1 == c.table_rows ? c.last_entries : pairs_per_row);
}

void show_cyrix_cursor(const cyrix_cursor& c, bool highlighted) {
  paint_editor_cells(highlighted ? cursor_cell_colours() : plain_cell_colours(), cursor_column_base + c.position,
                     3 * c.row + 3, 1);
}

void step_right(cyrix_cursor& c) {
  if (c.position % 5 == 3) {
    ++c.position;
  } else {
    c.position = c.position == last_position(c, table_row(c)) ? 3 : c.position + 4;
  }
}

void step_left(cyrix_cursor& c) {
  if (c.position % 5 == 4) {
    --c.position;
  } else {
    c.position = c.position == 3 ? last_position(c, table_row(c)) : c.position - 4;
  }
}

// After a digit: on as with Right, but from a row's last digit to the next row, from a page's
// last row to the next page; on the table's last row the cursor stays.
void step_after_digit(cyrix_cursor& c) {
  const int k = table_row(c);
  if (c.position != last_position(c, k)) {
    step_right(c);
    return;
  }
  if (k == c.table_rows) return;
  c.position = 3;
  if (c.row < rows_on_page(c)) {
    ++c.row;
  } else {
    ++c.page;
    c.row = 1;
    draw_cursor_page(c);
  }
}
}  // namespace

void draw_cyrix_rows(int first_row, int rows, int last_row_entries) {
  const editor_cell_colours plain = plain_cell_colours();
  rows = std::clamp(rows, 0, rows_per_page);
  for (int i = 0; i < rows_per_page; ++i)
    for (int y : {5 + 3 * i, 6 + 3 * i})
      for (int x = line_column; x < cyrix_box_right; ++x) {
        put_char_cell(plain.text, x, y, ' ');
        set_background_cell(plain.background, x, y);
      }
  for (int i = 0; i < rows; ++i) {
    const int first_entry = pairs_per_row * (first_row - 1 + i);
    const int entries = std::clamp(i == rows - 1 ? last_row_entries : pairs_per_row, 0, pairs_per_row);
    if (first_entry < 0 || first_entry + entries > static_cast<int>(cyrix_values.size())) break;
    put_string_cell(15, line_column, 5 + 3 * i, cyrix_line("INDEX   ", cyrix_indexes, first_entry, entries).c_str());
    put_string_cell(15, line_column, 6 + 3 * i, cyrix_line(" DATA   ", cyrix_values, first_entry, entries).c_str());
  }
  for (int i = 0; i < rows_per_page; ++i) {
    put_string_cell(cyrix_index_label_colour(), line_column, 5 + 3 * i, "INDEX ");
    put_string_cell(cyrix_data_label_colour(), line_column, 6 + 3 * i, " DATA ");
  }
}

void run_cyrix_grid(int count, std::uint16_t index_offset, std::uint16_t value_offset, int distance) {
  count = std::clamp(count, 0, 255);
  if (count == 0) return;
  for (int i = 0; i < count; ++i) {
    cyrix_indexes[static_cast<std::size_t>(i)] = f000_image[static_cast<std::uint16_t>(index_offset + distance * i)];
    cyrix_values[static_cast<std::size_t>(i)] = f000_image[static_cast<std::uint16_t>(value_offset + distance * i)];
  }
  cyrix_cursor c;
  c.table_rows = (count - 1) / pairs_per_row + 1;
  c.last_entries = (count - 1) % pairs_per_row + 1;
  draw_cursor_page(c);
  limit_to_row(c);
  show_cyrix_cursor(c, true);

  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::escape) break;
    std::uint8_t code = 0;
    if (key == key::extended) code = read_key();
    show_cyrix_cursor(c, false);
    const int value = key == key::extended ? -1 : hex_value_of(key);
    if (code == scan::right) {
      step_right(c);
    } else if (code == scan::left || key == key::backspace) {
      step_left(c);
    } else if (code == scan::down) {
      c.row = c.row == rows_on_page(c) ? 1 : c.row + 1;
    } else if (code == scan::up) {
      c.row = c.row == 1 ? rows_on_page(c) : c.row - 1;
    } else if (code == scan::page_down && c.table_rows > rows_per_page * (c.page + 1)) {
      ++c.page;
      draw_cursor_page(c);
      c.row = std::min(c.row, rows_on_page(c));
    } else if (code == scan::page_up && c.page > 0) {
      --c.page;
      draw_cursor_page(c);
    } else if (value >= 0) {
      std::uint8_t& byte = cyrix_values[static_cast<std::size_t>(entry_under(c))];
      const bool high = c.position % 5 == 3;
      byte = static_cast<std::uint8_t>(high ? (byte & 0x0F) | (value << 4) : (byte & 0xF0) | value);
      put_char_cell(15, cursor_column_base + c.position, 3 * c.row + 3, hex_character(static_cast<unsigned>(value)));
      step_after_digit(c);
    }
    limit_to_row(c);
    show_cyrix_cursor(c, true);
  }

  for (int i = 0; i < count; ++i)
    f000_image[static_cast<std::uint16_t>(value_offset + distance * i)] = cyrix_values[static_cast<std::size_t>(i)];
}
