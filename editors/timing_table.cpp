// The timing table box: twelve little-endian counts of 8 to 32 bits shown as hexadecimal
// digits, most significant first; the three bytes after them are kept as they are.
#include "editors/timing_table.h"

#include <array>
#include <cstdint>

#include "editors/editor_colours.h"
#include "image/f000_image.h"
#include "platform/keyboard.h"
#include "ui/hint_texts.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"
#include "ui/shadow_block.h"

namespace {
constexpr std::uint16_t timing_table_start = 0xE73C;
constexpr int timing_rows = 12;
constexpr int timing_digits = 70;
// The ninth 24-bit count after the twelve (0xE75F-0xE761): read with the table, never shown.
constexpr int hidden_bytes = 3;
constexpr int table_bytes = timing_digits / 2 + hidden_bytes;  // 0xE73C-0xE761

// Each count must be even, because two digits make one byte when the table is written back, and
// the twelve counts must add up to timing_digits: 8 + 4 + 2 + 8 + 8 * 6 = 70.
constexpr std::array<int, timing_rows> digit_counts{8, 4, 2, 8, 6, 6, 6, 6, 6, 6, 6, 6};
constexpr std::array<const char*, timing_rows> timing_labels{
    "Refresh rate test factor :", "FDD motor spin up        :", "FDD head settle          :",
    "LPT initialize           :", "Keyboard check           :", "FDC IRQ6 completion      :",
    "FDC status byte read     :", "FDC command byte send    :", "HDC busy check           :",
    "HDC IRQ14 completion     :", "COM port time out        :", "LPT busy check           :"};

constexpr int label_column = 21, digit_column = 48, first_screen_row = 8;

// One digit per element, the rows packed end to end in display order; both arrays are filled
// afresh each time the box opens.
std::array<std::uint8_t, timing_digits> timing_nibbles{};
std::array<std::uint8_t, hidden_bytes> hidden_count{};

// The F000 offset of the first (least significant) byte of row r.
std::uint16_t row_offset(int row) {
  // With row equal to timing_rows the sum runs over the whole table and gives 0xE73C + 35 =
  // 0xE75F, where the hidden bytes start.
  int bytes = 0;
  for (int r = 0; r < row; ++r) bytes += digit_counts[static_cast<std::size_t>(r)] / 2;
  return static_cast<std::uint16_t>(timing_table_start + bytes);
}

// Returns a reference, so loading, typing and writing back all go through the same index
// calculation.
std::uint8_t& nibble_at(int row, int position) {
  return timing_nibbles[static_cast<std::size_t>(timing_digit_index(row, position))];
}

// Digit `position` (0 leftmost) of row r is the high or low nibble of byte b - position / 2,
// where b is the count's most significant byte.
std::uint16_t digit_byte(int row, int position) {
  const int count = digit_counts[static_cast<std::size_t>(row)];
  // Row 0 has 8 digits: positions 0 and 1 give 7 / 2 and 6 / 2, both byte 3 (0xE73F), while
  // positions 6 and 7 give byte 0 (0xE73C).
  return static_cast<std::uint16_t>(row_offset(row) + (count - 1 - position) / 2);
}

void read_timing_table() {
  for (int row = 0; row < timing_rows; ++row)
    for (int position = 0; position < digit_counts[static_cast<std::size_t>(row)]; ++position) {
      const std::uint8_t byte = f000_image[digit_byte(row, position)];
      // Even positions take the high nibble: bytes 34 12 at 0xE740 become the digits 1, 2, 3, 4 of
      // row 1.
      nibble_at(row, position) = static_cast<std::uint8_t>(position % 2 == 0 ? byte >> 4 : byte & 0x0F);
    }
  for (int i = 0; i < hidden_bytes; ++i)
    hidden_count[static_cast<std::size_t>(i)] = f000_image[static_cast<std::uint16_t>(row_offset(timing_rows) + i)];
}

// Joins the digits in pairs, the reverse of read_timing_table; position + 1 stays inside the row
// only because the digit counts are even.
void write_timing_table() {
  for (int row = 0; row < timing_rows; ++row)
    for (int position = 0; position < digit_counts[static_cast<std::size_t>(row)]; position += 2)
      f000_image[digit_byte(row, position)] =
          static_cast<std::uint8_t>(nibble_at(row, position) * 16 + nibble_at(row, position + 1));
  for (int i = 0; i < hidden_bytes; ++i)
    f000_image[static_cast<std::uint16_t>(row_offset(timing_rows) + i)] = hidden_count[static_cast<std::size_t>(i)];
}

char hex_digit(std::uint8_t value) { return "0123456789ABCDEF"[value & 0x0F]; }

void show_digit(int row, int position, bool highlighted) {
  // The terminating zero is needed because put_editor_text draws until it meets one.
  const char text[2] = {hex_digit(nibble_at(row, position)), '\0'};
  put_editor_text(highlighted ? cursor_cell_colours() : plain_cell_colours(), digit_column + position,
                  first_screen_row + row, text);
}

// The value of a hexadecimal digit key, either case; -1 for any other key.
int hex_key_value(std::uint8_t key) {
  if (key >= '0' && key <= '9') return key - '0';
  if (key >= 'A' && key <= 'F') return key - 'A' + 10;
  if (key >= 'a' && key <= 'f') return key - 'a' + 10;
  return -1;
}
}  // namespace

// 35 shown bytes and 3 hidden ones make 38. digit_counts does not enter this sum, so a change
// there has to keep its total at 70 by hand.
static_assert(table_bytes == 0xE761 - 0xE73C + 1);

// Adds the lengths of the rows above to the position: row 2, position 1 gives 8 + 4 + 1 = 13. A
// pair outside the table gives 0, which is also the index of the very first digit, so callers
// cannot tell the two apart.
int timing_digit_index(int row, int position) {
  if (row < 0 || row >= timing_rows || position < 0 || position >= digit_counts[static_cast<std::size_t>(row)])
    return 0;
  int index = position;
  for (int r = 0; r < row; ++r) index += digit_counts[static_cast<std::size_t>(r)];
  return index;
}

// Edits work on the nibble copy alone; the image changes only after Esc ends the loop, and there
// is no way out that drops the edits.
void edit_timing_table() {
  SHADOW_BLOCK box("BIOS Timing", 19, 7, 61, 20, 3, 15, 15);
  read_timing_table();
  box.show(0);
  for (int row = 0; row < timing_rows; ++row) {
    put_string_cell(editor_label_colour(), label_column, first_screen_row + row, timing_labels[static_cast<std::size_t>(row)]);
    for (int position = 0; position < digit_counts[static_cast<std::size_t>(row)]; ++position)
      show_digit(row, position, false);
  }
  int row = 0, position = 0;
  show_digit(row, position, true);
  show_hint_line(15, modify_value_hint);

  auto last_position = [](int r) { return digit_counts[static_cast<std::size_t>(r)] - 1; };
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::escape) break;
    if (key == key::extended) {
      // An extended key arrives as two reads, so the second must be taken here or its scan code
      // would be handled as a typed key.
      const std::uint8_t code = read_key();
      // The highlight has to go before row and position change, since afterwards the old cell is
      // no longer known.
      show_digit(row, position, false);
      if (code == scan::up || code == scan::down) {
        row = code == scan::up ? (row == 0 ? timing_rows - 1 : row - 1) : (row == timing_rows - 1 ? 0 : row + 1);
        // Rows differ in length: Down from row 0, position 7 lands on position 3 of the four-digit
        // row 1.
        if (position > last_position(row)) position = last_position(row);
      } else if (code == scan::left) {
        position = position == 0 ? last_position(row) : position - 1;
      } else if (code == scan::right) {
        position = position == last_position(row) ? 0 : position + 1;
      }
      show_digit(row, position, true);
      continue;
    }
    const int value = hex_key_value(key);
    if (value < 0) continue;
    nibble_at(row, position) = static_cast<std::uint8_t>(value);
    show_digit(row, position, false);
    // After a row's last digit the cursor returns to the first digit of the same row, not to the
    // next row.
    position = position == last_position(row) ? 0 : position + 1;
    show_digit(row, position, true);
  }

  write_timing_table();
  box.hide();
  show_hint_line(15, main_hint);
}
