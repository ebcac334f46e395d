// MENU_BOX: drawing a short fixed menu with '~' hot keys, moving its highlight bar,
// the key codes it understands, and the query code 7 that copies the entry to item_text.
#include "ui/menu_box.h"

#include <algorithm>
#include <limits>
#include <new>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
constexpr char entry_separator = '\\';
constexpr char hot_key_mark = '~';

// A code or character above 90 lowered by 32 (a..z become A..Z).
int hot_key_fold(int code) { return code > 90 ? code - 32 : code; }

// Draws again the hot-key characters of entry `index` (on its row) in `colour`.
void draw_hot_keys(const MENU_BOX& box, int index, std::uint8_t colour) {
  if (index < 0 || index >= box.count) return;
  int c = 0;
  for (std::size_t i = box.entry_starts[static_cast<std::size_t>(index)]; i < box.entries.size(); ++i) {
    const char ch = box.entries[i];
    if (ch == entry_separator) break;
    if (ch == hot_key_mark) {
      if (i + 1 >= box.entries.size() || box.entries[i + 1] == entry_separator) break;
      ++i;
      put_char_cell(colour, box.left + 2 + c, box.top + 1 + index, box.entries[i]);
    }
    ++c;
  }
}

}  // namespace

MENU_BOX::MENU_BOX(const char* title_text, std::uint8_t left_column, std::uint8_t top_row, std::uint8_t right_column,
                   std::uint8_t bottom_row, std::uint8_t background_colour, std::uint8_t frame, std::uint8_t text,
                   std::uint8_t bar_background, std::uint8_t hot_key, std::uint8_t bar_foreground)
    : SHADOW_BLOCK(title_text, left_column, top_row, right_column, bottom_row, background_colour, frame, text) {
  give_menu_bar_colours(*this, {bar_background, hot_key, bar_foreground});
}

void give_menu_bar_colours(MENU_BOX& menu, const menu_bar_colours& asked) {
  const menu_bar_colours& shown = monochrome_display() ? monochrome_menu_bar_colours : asked;
  menu.highlight_background = shown.highlight_background;
  menu.hot_key_colour = shown.hot_key;
  menu.highlight_foreground = shown.highlight_foreground;
}

int MENU_BOX::set_items(const char* text) {
  if (text == nullptr) text = "";
  try {
    std::string copy(text);
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < copy.size(); ++i)
      if (copy[i] == entry_separator) starts.push_back(i + 1);
    // The count is a 16-bit field; a longer list cannot be held.
    if (starts.size() > static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) return 0;
    entries = std::move(copy);
    entry_starts = std::move(starts);
    count = static_cast<std::int16_t>(entry_starts.size());
  } catch (const std::bad_alloc&) {
    return 0;
  }
  return 1;
}

void MENU_BOX::show(int redraw) {
  SHADOW_BLOCK::show(redraw);
  const int rows = bottom - top - 1;
  const int width = right - left - 3;
  const bool mono = monochrome_display();
  int r = 0;
  int c = 0;
  // On the monochrome display the rest of a row is blanked in the text colour.
  auto blank_rest = [&] {
    if (mono)
      for (int x = left + 2 + c; x <= right - 1; ++x) put_char_cell(text_colour, x, top + 1 + r, ' ');
  };
  if (rows <= 0) {
    select(0);
    return;
  }
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const char ch = entries[i];
    if (ch == hot_key_mark) {
      // A tilde at the end of an entry marks nothing.
      if (i + 1 >= entries.size()) break;
      if (entries[i + 1] == entry_separator) continue;
      ++i;
      put_char_cell(hot_key_colour, left + 2 + c, top + 1 + r, entries[i]);
      ++c;
    } else if (ch == entry_separator) {
      blank_rest();
      c = 0;
      ++r;
      if (r >= rows) break;
      if (mono) put_char_cell(text_colour, left + 1, top + 1 + r, ' ');
    } else {
      if (c < width) put_char_cell(text_colour, left + 2 + c, top + 1 + r, ch);
      ++c;
    }
  }
  if (r < rows) blank_rest();
  select(0);
}

void MENU_BOX::select(int index) {
  const int old_row = top + 1 + current;
  fill_background_cells(background, left + 1, old_row, right - 1, old_row);
  fill_foreground_cells(text_colour, left + 1, old_row, right - 1, old_row);
  draw_hot_keys(*this, current, hot_key_colour);
  current = static_cast<std::int16_t>(index);
  const int new_row = top + 1 + current;
  fill_foreground_cells(highlight_foreground, left + 1, new_row, right - 1, new_row);
  fill_background_cells(highlight_background, left + 1, new_row, right - 1, new_row);
  draw_hot_keys(*this, current, static_cast<std::uint8_t>(hot_key_colour + 8));
}

std::int16_t MENU_BOX::handle_key(int code) {
  item_text.fill(0);
  if (code == key::query) {
    if (current >= 0 && current < count) {
      std::size_t out = 0;
      for (std::size_t i = entry_starts[static_cast<std::size_t>(current)];
           i < entries.size() && entries[i] != entry_separator && out < item_text.size() - 1; ++i)
        item_text[out++] = entries[i];
    }
    return current;
  }
  // The new entry is kept apart until select, which takes the bar off the old row first.
  std::int16_t result = -1;
  int next = current;
  if (count > 0) {
    switch (code) {
      case scan::up:
        next = current > 0 ? current - 1 : count - 1;
        break;
      case scan::down:
        next = current < count - 1 ? current + 1 : 0;
        break;
      case scan::home:
        next = 0;
        break;
      case scan::end:
        next = count - 1;
        break;
      default: {
        const int wanted = hot_key_fold(code);
        const int searchable = std::min<int>(count, bottom - top - 1);
        for (int k = 0; k < searchable && result < 0; ++k) {
          for (std::size_t i = entry_starts[static_cast<std::size_t>(k)];
               i + 1 < entries.size() && entries[i] != entry_separator; ++i) {
            if (entries[i] != hot_key_mark) continue;
            if (hot_key_fold(static_cast<std::uint8_t>(entries[i + 1])) == wanted) {
              result = static_cast<std::int16_t>(k);
              break;
            }
            if (entries[i + 1] != entry_separator) ++i;  // the hot-key character is not a mark
          }
        }
        if (result >= 0) next = result;
        break;
      }
    }
  }
  select(next);
  return result;
}
