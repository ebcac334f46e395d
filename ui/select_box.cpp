// SELECT_BOX: the scrolling list with its scroll bar, thumb and "%03d/%03d" counter,
// the paging keys, the query code 7, and the two-click choice with the mouse.
#include "ui/select_box.h"

#include <array>
#include <cstdio>
#include <limits>
#include <new>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
constexpr char entry_separator = '\x01';
constexpr char up_arrow = 30;
constexpr char down_arrow = 31;
constexpr char thumb = 8;

int interior_rows(const SELECT_BOX& box) { return box.bottom - box.top - 1; }
int text_columns(const SELECT_BOX& box) { return box.right - box.left - 4; }

// Writes entries from `first` on, one a row from the first interior row, cut to the text
// columns; with `blank_rest` the rest of each written row is filled with blanks.
void draw_entries(const SELECT_BOX& box, int first, bool blank_rest) {
  const int rows = interior_rows(box);
  const int width = text_columns(box);
  if (rows <= 0 || first < 0 || first >= box.count) return;
  int r = 0;
  int c = 0;
  auto fill_row = [&] {
    if (blank_rest)
      for (; c < width; ++c) put_char_cell(box.text_colour, box.left + 2 + c, box.top + 1 + r, ' ');
  };
  for (std::size_t i = box.entry_starts[static_cast<std::size_t>(first)]; i < box.entries.size(); ++i) {
    const char ch = box.entries[i];
    if (ch == entry_separator) {
      fill_row();
      c = 0;
      if (++r >= rows) return;
      continue;
    }
    if (c < width) put_char_cell(box.text_colour, box.left + 2 + c, box.top + 1 + r, ch);
    ++c;
  }
  fill_row();
}
}  // namespace

SELECT_BOX::SELECT_BOX(const char* title_text, std::uint8_t left_column, std::uint8_t top_row,
                       std::uint8_t right_column, std::uint8_t bottom_row, std::uint8_t background_colour,
                       std::uint8_t frame, std::uint8_t text)
    : SHADOW_BLOCK(title_text, left_column, top_row, right_column, bottom_row, background_colour, frame, text),
      track_length(static_cast<std::int16_t>(bottom_row - top_row - 3)) {}

int SELECT_BOX::set_items(const char* text) {
  if (text == nullptr) text = "";
  std::string copy;
  std::vector<std::size_t> starts;
  try {
    copy = text;
    starts.push_back(0);
    for (std::size_t i = 0; i < copy.size(); ++i)
      if (copy[i] == entry_separator) starts.push_back(i + 1);
  } catch (const std::bad_alloc&) {
    return 0;
  }
  // The count is a 16-bit field; a longer list cannot be held.
  if (starts.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return 0;
  top_entry = 0;
  cursor_row = 0;
  clicked_row = 0;
  if (count > 0) {
    // A box in use is drawn afresh (still with the old entries) before they are replaced.
    hide();
    show(1);
  }
  entries = std::move(copy);
  entry_starts = std::move(starts);
  count = static_cast<std::int16_t>(entry_starts.size());
  return 1;
}

void SELECT_BOX::show(int redraw) {
  SHADOW_BLOCK::show(redraw);
  const int bar = right - 1;
  for (int y = top + 1; y <= bottom - 1; ++y) {
    char ch = ' ';
    if (y == top + 1) {
      ch = up_arrow;
    } else if (y == bottom - 1) {
      ch = down_arrow;
    } else if (y == top + 2) {
      ch = thumb;
    }
    set_background_cell(0, bar, y);
    put_char_cell(text_colour, bar, y, ch);
  }
  draw_entries(*this, 0, false);
  select(cursor_row);
}

void SELECT_BOX::select(int row) {
  const int first = left + 2;
  const int last = right - 3;
  const bool mono = monochrome_display();
  const int old_y = top + 1 + cursor_row;
  if (mono) {
    fill_background_cells(0, first, old_y, last, old_y);
    fill_foreground_cells(15, first, old_y, last, old_y);
  } else {
    fill_background_cells(background, first, old_y, last, old_y);
    fill_foreground_cells(text_colour, first, old_y, last, old_y);
  }
  cursor_row = static_cast<std::int16_t>(row);
  const int new_y = top + 1 + cursor_row;
  if (mono) {
    fill_foreground_cells(0, first, new_y, last, new_y);
    fill_background_cells(7, first, new_y, last, new_y);
  } else {
    fill_foreground_cells(text_colour == 14 ? 15 : 14, first, new_y, last, new_y);
    fill_background_cells(background == 6 ? 0 : 6, first, new_y, last, new_y);
  }
  // Counts above 999 give a longer text; it is cut at the screen's right edge.
  std::array<char, 32> counter{};
  std::snprintf(counter.data(), counter.size(), "%03d/%03d", top_entry + cursor_row + 1, static_cast<int>(count));
  console_goto(right - 9, bottom);
  console_set_foreground(text_colour);
  console_set_background(background);
  for (int i = 0; counter[static_cast<std::size_t>(i)] != '\0'; ++i) {
    if (right - 9 + i > screen_columns) break;
    console_put_char(counter[static_cast<std::size_t>(i)]);
  }
}

std::int16_t SELECT_BOX::handle_key(int code) {
  item_text.fill(0);
  const int n = count;
  const int rows = interior_rows(*this);
  int t = top_entry;
  int c = cursor_row;
  const int a = t + c;
  if (code == key::query) {
    if (a >= 0 && a < n) {
      std::size_t out = 0;
      for (std::size_t i = entry_starts[static_cast<std::size_t>(a)];
           i < entries.size() && entries[i] != entry_separator && out < item_text.size() - 1; ++i)
        item_text[out++] = entries[i];
    }
    return static_cast<std::int16_t>(a);
  }
  // Without entries or without a row to show them on there is nothing to move or draw.
  if (n <= 0 || rows <= 0) return -1;
  switch (code) {
    case scan::up:
      if (c > 0) {
        --c;
      } else if (t > 0) {
        --t;
      }
      break;
    case scan::down:
      if (c + 1 == n) break;
      if (c + 1 == rows) {
        ++t;
        if (t + c == n) --t;
      } else {
        ++c;
      }
      break;
    case scan::page_up:
      if (t >= rows) {
        t -= rows;
      } else {
        c = a <= rows ? 0 : a - rows;
        t = 0;
      }
      break;
    case scan::page_down:
      if (a + 2 * rows <= n - 1) {
        t += rows;
      } else if (a + rows <= n - 1) {
        t = n - rows;
        c = a + rows - t;
      } else if (rows > n) {
        t = 0;
        c = n - 1;
      } else {
        t = n - rows;
        c = rows - 1;
      }
      break;
    case scan::home:
      t = 0;
      c = 0;
      break;
    case scan::end:
      if (rows > n) {
        t = 0;
        c = n - 1;
      } else {
        t = n - rows;
        c = rows - 1;
      }
      break;
    default:
      break;
  }
  // The page from the new top entry; the bar moves from the old row to the new one.
  top_entry = static_cast<std::int16_t>(t);
  draw_entries(*this, t, true);
  select(c);
  const int now = t + c;
  int p = 0;
  if (now == n - 1) {
    p = n == 1 ? 0 : track_length - 1;
  } else {
    p = static_cast<int>(static_cast<double>(now) / n * track_length);
  }
  for (int k = 0; k < track_length; ++k) {
    set_background_cell(0, right - 1, top + 2 + k);
    put_char_cell(text_colour, right - 1, top + 2 + k, k == p ? thumb : ' ');
  }
  return -1;
}

int SELECT_BOX::handle_click(int x, int y, int pressed) {
  if (pressed != 1) return 0;
  if (x == right - 1 && y == top + 1) {
    handle_key(scan::up);
    return 0;
  }
  if (x == right - 1 && y == bottom - 1) {
    handle_key(scan::down);
    return 0;
  }
  if (x < left + 2 || x > right - 3 || y < top + 1 || y > bottom - 1) return 0;
  const int row = y - top - 1;
  // A row below the last entry of a short list holds nothing to choose: such a click
  // neither moves the bar nor arms a choice.
  if (top_entry + row >= count) return 0;
  if (row != clicked_row || clicked_row != cursor_row) {
    clicked_row = static_cast<std::int16_t>(row);
    armed = 1;
    select(row);
    return 0;
  }
  if (armed == 0) {
    armed = 1;
    return 0;
  }
  armed = 0;
  handle_key(key::query);
  return 1;
}
