// READ_BOX: the scrolling viewer of marked-up text; line counting and line starts,
// the first page with its scroll bar, and the scroll keys with the thumb.
#include "ui/read_box.h"

#include <algorithm>
#include <new>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
// One step of the walk over the marked-up text: a backslash and the byte after it form
// a code; a backslash at the very end of the text has no byte after it and is dropped.
enum class token_kind { line_break, colour, other_code, character, end };

struct token {
  token_kind kind;
  std::uint8_t value;  // the colour of a colour code, the byte of a character
  std::size_t next;    // offset just after the token
};

token next_token(const std::string& text, std::size_t at) {
  if (at >= text.size()) return {token_kind::end, 0, at};
  const auto byte = static_cast<std::uint8_t>(text[at]);
  if (byte != '\\') return {token_kind::character, byte, at + 1};
  if (at + 1 >= text.size()) return {token_kind::other_code, 0, at + 1};
  const auto code = static_cast<std::uint8_t>(text[at + 1]);
  if (code == 1) return {token_kind::line_break, 0, at + 2};
  if (code >= '0' && code <= '9') return {token_kind::colour, static_cast<std::uint8_t>(code - '0'), at + 2};
  if (code >= 'A' && code <= 'F') return {token_kind::colour, static_cast<std::uint8_t>(code - 'A' + 10), at + 2};
  return {token_kind::other_code, 0, at + 2};
}

// The line count field is 16-bit; lines past this many are not reachable by scrolling.
constexpr std::size_t max_lines = 32767;

// Display lines at width w, with the offset where each one starts.
std::vector<std::size_t> count_lines(const std::string& text, int w) {
  std::vector<std::size_t> starts{0};
  int c = 0;
  for (token t = next_token(text, 0); t.kind != token_kind::end && starts.size() < max_lines;
       t = next_token(text, t.next)) {
    if (t.kind == token_kind::line_break) {
      c = 0;
      starts.push_back(t.next);
    } else if (t.kind == token_kind::character && ++c >= w) {
      c = 0;
      starts.push_back(t.next);
    }
  }
  return starts;
}

std::uint8_t monochrome_code_colour(std::uint8_t colour) { return colour <= 9 ? 7 : 15; }
}  // namespace

READ_BOX::READ_BOX(const char* title_text, std::uint8_t left_column, std::uint8_t top_row, std::uint8_t right_column,
                   std::uint8_t bottom_row, std::uint8_t background_colour, std::uint8_t frame, std::uint8_t text_c)
    : SHADOW_BLOCK(title_text, left_column, top_row, right_column, bottom_row, background_colour, frame, text_c),
      track_length(static_cast<std::int16_t>(bottom_row - top_row - 3)) {}

namespace {
int rows_of(const READ_BOX& box) { return box.bottom - box.top - 1; }
int full_width_of(const READ_BOX& box) { return std::max(1, box.right - box.left - 3); }
int line_width_of(const READ_BOX& box) {
  const int w = full_width_of(box);
  return box.scroll_bar ? std::max(1, w - 1) : w;
}
std::uint8_t bar_colour(const READ_BOX& box) { return box.text_colour == 0 ? 15 : box.text_colour; }
// Writes the text from `start` on, one display line per row, until the rows are full.
// A rewrite blanks the rest of each row it ends (and of the last one); the first page on a
// monochrome display shows the colour codes as 7 or 15.
void draw_page(const READ_BOX& box, std::size_t start, bool blank_row_ends, bool monochrome_colours) {
  const int r_rows = rows_of(box);
  const int w = line_width_of(box);
  const auto blanks_to_row_end = [&](int r, int c) {
    if (!blank_row_ends) return;
    for (; c < w; ++c) {
      console_goto(box.left + 2 + c, box.top + 1 + r);
      console_put_char(' ');
    }
  };
  console_set_background(box.background);
  int r = 0, c = 0;
  token tk = next_token(box.text, start);
  for (; tk.kind != token_kind::end && r < r_rows; tk = next_token(box.text, tk.next)) {
    switch (tk.kind) {
      case token_kind::line_break:
        blanks_to_row_end(r, c);
        ++r;
        c = 0;
        break;
      case token_kind::colour:
        console_set_foreground(monochrome_colours ? monochrome_code_colour(tk.value) : tk.value);
        break;
      case token_kind::character:
        console_goto(box.left + 2 + c, box.top + 1 + r);
        console_put_char(static_cast<char>(tk.value));
        if (++c >= w) {
          ++r;
          c = 0;
        }
        break;
      default:
        break;
    }
  }
  if (tk.kind == token_kind::end && r < r_rows) blanks_to_row_end(r, c);
}

}  // namespace

int READ_BOX::set_text(const char* new_text) {
  scroll_bar = 0;
  top_line = 0;
  try {
    text = new_text ? new_text : "";
    line_starts = count_lines(text, full_width_of(*this));
    if (static_cast<int>(line_starts.size()) > rows_of(*this)) {
      scroll_bar = 1;
      line_starts = count_lines(text, line_width_of(*this));
    }
  } catch (const std::bad_alloc&) {
    // No text at all rather than a text without its table.
    text.clear();
    line_starts.assign(1, 0);
    scroll_bar = 0;
    line_count = 1;
    return 0;
  }
  line_count = static_cast<std::int16_t>(line_starts.size());
  return 1;
}

void READ_BOX::show(int redraw) {
  SHADOW_BLOCK::show(redraw);
  // The image saved by hide already holds the page at top_line with its thumb; drawing the
  // first page over it would mix two pages.
  if (contents_saved) return;
  top_line = 0;
  const int r_rows = rows_of(*this);

  if (scroll_bar) {
    const std::uint8_t c = bar_colour(*this);
    for (int r = 0; r < r_rows; ++r) {
      const int row = top + 1 + r;
      char ch = ' ';
      if (r == 0)
        ch = 30;
      else if (r == 1)
        ch = 8;
      else if (r == r_rows - 1)
        ch = 31;
      set_background_cell(0, right - 1, row);
      put_char_cell(c, right - 1, row, ch);
    }
  }

  draw_page(*this, 0, false, monochrome_display());
}

std::int16_t READ_BOX::handle_key(int scan_code) {
  if (!scroll_bar) return -1;
  const int r_rows = rows_of(*this);
  const int l = line_count;
  const int last_top = std::max(0, l - r_rows);
  int t = top_line;
  switch (scan_code) {
    case scan::home: t = 0; break;
    case scan::up: t = std::max(t - 1, 0); break;
    case scan::page_up: t = (t < r_rows) ? 0 : t - r_rows; break;
    case scan::end: t = last_top; break;
    case scan::down: t = std::min(t + 1, last_top); break;
    case scan::page_down: t = (t + r_rows <= last_top) ? t + r_rows : last_top; break;
    default: break;
  }
  top_line = static_cast<std::int16_t>(t);

  draw_page(*this, line_starts[static_cast<std::size_t>(t)], true, false);

  int p = 0;
  if (r_rows > l)
    p = 0;
  else if (t >= l - r_rows)
    p = track_length - 1;
  else
    p = static_cast<int>(static_cast<double>(t) / (l - r_rows) * track_length);
  const std::uint8_t bar = bar_colour(*this);
  for (int i = 0; i < track_length; ++i) {
    set_background_cell(0, right - 1, top + 2 + i);
    put_char_cell(bar, right - 1, top + 2 + i, i == p ? char{8} : ' ');
  }
  return -1;
}
