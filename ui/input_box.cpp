// INPUT_BOX, the one-line editor edit_line that leaves its result in line_buffer,
// and edit_text_box, the small "Edit" box of the option and setup-screen editors.
#include "ui/input_box.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
constexpr char blank = ' ';

int clamp_width(int width) { return std::clamp(width, 1, 80); }

// The field text L[0..] from column x, up to its first NUL; columns past 80 are dropped.
void rewrite_field(std::uint8_t colour, int x, int y) { put_string_cell(colour, x, y, line_buffer.data()); }

// The rest of line_buffer after the first byte is zeroed: a cancelled edit.
void cancel_result() {
  line_buffer.fill(0);
  line_buffer[0] = static_cast<char>(key::escape);
}

// Counts a zero byte as blank, so a width of nothing but spaces, nothing but zeros or a mix of
// both gives true.
bool only_blanks_and_zeros(int width) {
  for (int i = 0; i < width; ++i)
    if (line_buffer[i] != 0 && line_buffer[i] != blank) return false;
  return true;
}
}  // namespace

INPUT_BOX::INPUT_BOX(const char* title_text, std::uint8_t left_column, std::uint8_t top_row,
                     std::uint8_t right_column, std::uint8_t bottom_row, std::uint8_t background_colour,
                     std::uint8_t frame, std::uint8_t text, std::uint8_t field_back, std::uint8_t field_fore,
                     const char* prompt_text, int field_width, const char* initial) try
    : SHADOW_BLOCK(title_text, left_column, top_row, right_column, bottom_row, background_colour, frame, text),
      field_background(field_back),
      field_foreground(field_fore),
      prompt(prompt_text ? prompt_text : ""),
      width(static_cast<std::uint16_t>(clamp_width(field_width))),
      initial_text(initial ? initial : "") {
  // `width` is already clamped to 1..80 here, so the stored text never exceeds the field.
  if (initial_text.size() > width) initial_text.resize(width);
} catch (const std::bad_alloc&) {
  // The handler of a constructor's try block cannot resume construction: reaching its end would
  // rethrow the exception.
  exit_out_of_memory(1);
}

void INPUT_BOX::show(int redraw) {
  SHADOW_BLOCK::show(redraw);
  console_set_foreground(frame_colour);
  console_set_background(background);
  console_goto(left + 2, top + 1);
  console_print(prompt.c_str());
  // The field begins where the console stands after printing the prompt, so show must run before
  // edit; until then both coordinates are 0.
  field_column = static_cast<std::uint16_t>(console_x());
  field_row = static_cast<std::uint16_t>(console_y());
}

void INPUT_BOX::edit() {
  // Passes the box's own copy of the text, because edit_line clears line_buffer before it reads
  // its initial text.
  edit_line(static_cast<std::uint8_t>(field_background), static_cast<std::uint8_t>(field_foreground),
            static_cast<std::uint8_t>(field_column), static_cast<std::uint8_t>(field_row), width,
            initial_text.c_str());
}

void edit_line(std::uint8_t field_background, std::uint8_t field_foreground, std::uint8_t x_column,
               std::uint8_t y_row, int field_width, const char* initial_text) {
  const int w = clamp_width(field_width);
  const int x = x_column, y = y_row;
  auto& l = line_buffer;

  bool insert_mode = true;
  insert_cursor();

  l.fill(0);
  int n = 0;
  if (initial_text != nullptr) {
    n = static_cast<int>(std::min<std::size_t>(std::strlen(initial_text), static_cast<std::size_t>(w)));
    std::memcpy(l.data(), initial_text, static_cast<std::size_t>(n));
  }

  fill_background_cells(field_background, x, y, x + w - 1, y);
  for (int i = 0; i < w; ++i) put_char_cell(field_foreground, x + i, y, i < n ? l[i] : blank);
  // p is the insertion point, 0..n, and n is the text length, 0..w. In a full field p can equal w,
  // one past the last cell.
  int p = n;

  bool escaped = false;
  for (;;) {
    // With p == w the cursor is drawn on the last cell, since there is no cell after it.
    console_goto(std::min(p == w ? x + w - 1 : x + p, 80), y);
    const std::uint8_t key = read_key();
    if (key == key::enter) break;
    if (key == key::escape) {
      escaped = true;
      break;
    }
    // An extended key arrives as two reads, the second giving the scan code.
    if (key == key::extended) {
      switch (read_key()) {
        case scan::insert:
          insert_mode = !insert_mode;
          if (insert_mode)
            insert_cursor();
          else
            normal_cursor();
          break;
        case scan::left:
          // At p == w the cursor already appears on cell w - 1, so one visible step left goes to w
          // - 2: with w = 5, p goes from 5 to 3. The max covers w = 1.
          if (p > 0) p = (p == w) ? std::max(p - 2, 0) : p - 1;
          break;
        case scan::right:
          if (p < n) ++p;
          break;
        case scan::home:
          p = 0;
          break;
        case scan::end:
          // In a full field End selects the last character; otherwise it goes just after the text.
          p = (n == w) ? n - 1 : n;
          break;
        case scan::del:
          if (p < n) {
            // Closes the gap and leaves a blank where the last character was, so the redraw wipes
            // it from the screen: "abc" with p = 1 becomes "ac " and n = 2.
            std::memmove(&l[p], &l[p + 1], static_cast<std::size_t>(n - 1 - p));
            l[n - 1] = blank;
            --n;
          } else if (p == w && n == w) {
            --p;
            l[p] = blank;
            --n;
          }
          break;
        default:
          break;
      }
    } else if (key == key::backspace) {
      if (n > 0 && p > 0) {
        --p;
        std::memmove(&l[p], &l[p + 1], static_cast<std::size_t>(n - 1 - p));
        l[n - 1] = blank;
        --n;
      }
    } else if (key >= 32 && key <= 126) {
      const char ch = static_cast<char>(key);
      if (n == w && p < w) {
        // A full field keeps its length, so inserting pushes the last character out: "abcde" with
        // x typed at p = 1 becomes "axbcd".
        if (insert_mode) std::memmove(&l[p + 1], &l[p], static_cast<std::size_t>(w - 1 - p));
        l[p] = ch;
        ++p;
      } else if (n < w && p <= n) {
        if (insert_mode) {
          std::memmove(&l[p + 1], &l[p], static_cast<std::size_t>(n - p));
          ++n;
        } else if (p == n) {
          // Overwriting lengthens the text only when typing at its end.
          ++n;
        }
        l[p] = ch;
        ++p;
      } else if (n == w && p == w) {
        // Past the end of a full field, each typed character replaces the last one and p stays
        // put.
        l[w - 1] = ch;
      }
    }
    l[w] = 0;
    rewrite_field(field_foreground, x, y);
  }

  if (escaped) {
    cancel_result();
  } else {
    // The text ends at n, less one trailing blank; Enter on the first cell of a full
    // field is the 13 answer with the text from the second byte on.
    if (p == 0 && n == w) {
      l[0] = static_cast<char>(key::enter);
    } else if (n > 0 && l[n - 1] == blank) {
      l[n - 1] = 0;
    } else {
      l[n] = 0;
    }
    if (l[0] == 0) {
      // Enter on an empty text, or on a single blank just trimmed, reports the same result as Esc.
      cancel_result();
    } else if (l[0] != static_cast<char>(key::enter)) {
      // Deletions leave blanks beyond n; they are zeroed so that they don't become part of the
      // result.
      for (int i = n; i < w; ++i) l[i] = 0;
      if (only_blanks_and_zeros(w)) cancel_result();
    }
  }
  hide_cursor();
}

void edit_text_box(const char* text, std::uint8_t x, std::uint8_t y, int length) {
  const int w = clamp_width(length);
  // A width of 10 puts the right edge at x + 13, and widths under 5 share x + 7. The cap at 255
  // keeps the cast to eight bits from wrapping.
  const int right = std::min(x + (w >= 5 ? w + 3 : 7), 255);
  INPUT_BOX box("Edit", x, y, static_cast<std::uint8_t>(right), static_cast<std::uint8_t>(std::min(y + 2, 255)),
                7, 0, 0, 0, 10, "", w, text);
  box.show(0);
  box.edit();
  box.hide();
}
