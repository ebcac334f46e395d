// The structure tree's screen: tree_grid drawn with its connectors, the cursor bar and
// the scroll bar, the cursor state, the tree hint and the sub-item list.
#include "setup/tree_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/item_store.h"
#include "setup/tree_edit.h"
#include "setup/tree_grid.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"
#include "ui/select_box.h"
#include "ui/shadow_block.h"

// Turns tree_grid into characters on the screen and recolours them for the cursor. redraw_tree
// sets tree_levels and column_width from the grid, and the bar's position depends on that width,
// so after a grid change the tree is redrawn before the bar is painted. Items write characters
// while the bar changes only colours, so it can be taken off without drawing the tree again. The
// cursor's grid row is window_top plus cursor_row, for the bar and the scroll thumb alike. The
// sub-item list works apart from the grid and takes its entries from item_store.
std::int16_t cursor_column = 0;
std::int16_t cursor_row = 0;
std::int16_t window_top = 0;
tree_editor_links tree_editor_app;

const char* const tree_hint =
    "\x18\x19\x1A\x1B"
    "\x07"
    "-Move Cursor "
    "\x0F"
    " ESC"
    "\x07"
    "-Abort "
    "\x0F"
    " ENTER"
    "\x07"
    "-Edit "
    "\x0F"
    " +-"
    "\x07"
    "-Modify "
    "\x0F"
    " SPACE"
    "\x07"
    "-Mark "
    "\x0F"
    " *"
    "\x07"
    "-Prev Locate";

namespace {

constexpr int window_lines = 17;
constexpr int first_screen_row = 5;  // window line 0
constexpr int tree_area_left = 4, tree_area_right = 76;
constexpr int scroll_column = 77;
constexpr int track_cells = 15;
// Indexed by the number of columns in use. With four columns the width is 18: the last column's
// text starts at 3 * 19 + 4 = 61 and its bar ends at 61 + 18 - 3 = 76, which is tree_area_right.
constexpr std::array<std::uint8_t, 8> width_for_columns = {0, 60, 35, 24, 18, 14, 11, 8};

constexpr char up_arrow = 30, down_arrow = 31, thumb = 8;
constexpr char line_across = static_cast<char>(0xC4), tee_down = static_cast<char>(0xC2),
               tee_right = static_cast<char>(0xC3), corner = static_cast<char>(0xC0),
               line_down = static_cast<char>(0xB3);

std::uint8_t tree_background() { return monochrome_display() ? 0 : 1; }

const tree_cell* cell_or_null(int row, int column) {
  return grid_item(row, column) != 0
             ? &tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
             : nullptr;
}

// A column takes column_width + 1 cells, and its text follows a connector and a dash. At width 18,
// column 1 has the connector at 21, the dash at 22 and the text at 23.
int text_left(int column) { return column * (column_width + 1) + 4; }

// How many characters of the item's name the cursor bar colours: the room the image holds
// for it, or the length of "????" for an item without a text.
int bar_name_length(int item) {
  if (item == 0 || !item_store) return 0;
  const int room = item_store->get_name_length(item);
  // Without this case the question marks would count as space beyond the name, and the colour bar
  // would paint them in its own colour.
  if (room == 0 && item_store->get_name_char(item, 0) == '?' && item_store->get_name_char(item, 3) == '?' &&
      item_store->get_name_char(item, 4) == 0)
    return question_marks_length;
  return room;
}

// The cursor bar on (or off) the cell at grid row `grid_row`, column `column`, drawn on
// window line `line`.
void paint_bar(int line, int grid_row, int column, bool on) {
  const bool mono = monochrome_display();
  const int w = column_width;
  const int left = text_left(column);
  const int right = std::min(left + w - 3, tree_area_right);
  const int y = line + first_screen_row;
  const tree_cell* cell = cell_or_null(grid_row, column);
  // The bar is w - 2 cells wide, the same limit draw_item sets for a name, so a longer name is cut
  // to that. An empty cell has a name length of 0.
  const int named = std::min(bar_name_length(cell ? cell->item : 0), w - 2);
  const std::uint8_t text = (cell ? tree_text_colour(*cell) : 7);
  for (int x = left; x <= right; ++x) {
    const bool in_name = x - left < named;
    if (on) {
      set_background_cell(mono ? 7 : 6, x, y);
      // Beyond the name the colour bar is 6 on 6, so a connecting line disappears under it. The
      // characters stay in place and show again in colour 7 when the bar is taken off.
      set_foreground_cell(mono ? 0 : (in_name ? text : 6), x, y);
    } else {
      set_background_cell(tree_background(), x, y);
      set_foreground_cell(in_name ? text : 7, x, y);
    }
  }
}

// Rewrites the whole track, so the previous thumb goes without its position being remembered.
void draw_thumb(int position) {
  for (int k = 0; k < track_cells; ++k) {
    set_background_cell(0, scroll_column, 6 + k);
    put_char_cell(15, scroll_column, 6 + k, k == position ? thumb : ' ');
  }
}

// The early returns also keep tree_rows = 0 away from the division. With 100 rows, row 50 gives 7
// and row 98 gives 13.72, cut to 13; the bottom cell, 14, is kept for the last row.
int thumb_position() {
  const int at = window_top + cursor_row;
  if (at <= 0) return 0;
  if (at >= tree_rows - 1) return track_cells - 1;
  return static_cast<int>(static_cast<double>(at) / tree_rows * 14.0);
}

void draw_scroll_bar() {
  set_background_cell(0, scroll_column, first_screen_row);
  put_char_cell(15, scroll_column, first_screen_row, up_arrow);
  set_background_cell(0, scroll_column, first_screen_row + window_lines - 1);
  put_char_cell(15, scroll_column, first_screen_row + window_lines - 1, down_arrow);
  draw_thumb(0);
}

// An item in column `column` on row `row` has a later sibling when, scanning the rows
// below, column `column` holds an item before column `column` - 1 does.
bool has_later_sibling(int row, int column) {
  for (int r = row + 1; r < tree_rows; ++r) {
    // The parent's column is tested first because a parent and its first child share a row. Tested
    // the other way round, the first child of the next parent would pass for a sibling. Callers
    // pass column 1 or higher.
    if (grid_item(r, column - 1) != 0) return false;
    if (grid_item(r, column) != 0) return true;
  }
  return false;
}

// redraw_tree calls this only for a filled cell. After the name loop k holds the number of
// characters drawn, which is where the line to a child begins.
void draw_item(int line, int row, int column) {
  const tree_cell* cell = cell_or_null(row, column);
  const int w = column_width;
  const int base = column * (w + 1);
  const int y = line + first_screen_row;
  if (column > 0) put_char_cell(7, base + 3, y, line_across);
  int k = 0;
  if (item_store)
    for (; k < w - 2; ++k) {
      const std::uint8_t ch = item_store->get_name_char(cell->item, k);
      if (ch == 0 || ch >= 0x80) break;
      put_char_cell((cell ? tree_text_colour(*cell) : 7), base + 4 + k, y, static_cast<char>(ch));
    }
  // The first child stands on its parent's row, so a line fills the gap up to the child's
  // connector. At width 18, a five-letter name in column 0 ends at 8, the line runs from 9 to 20
  // and the connector is at 21.
  if (grid_item(row, column + 1) != 0)
    for (int x = base + 4 + k; x <= base + w + 2; ++x) put_char_cell(7, x, y, line_across);
  if (column == 0) return;
  char connector;
  const bool later = has_later_sibling(row, column);
  // A filled cell to the left is the parent, so this is its first child and the line arrives from
  // the left. Otherwise it arrives from above, and the corner ends it at the last sibling.
  if (grid_item(row, column - 1) != 0)
    connector = later ? tee_down : line_across;
  else
    connector = later && row != tree_rows - 1 ? tee_right : corner;
  put_char_cell(7, base + 2, y, connector);
  // The lines down from the headings of the columns left of it that go on below.
  for (int f = column - 1; f >= 1; --f) {
    // A filled column gets its connector from its own draw_item call, which a line down would
    // overwrite.
    if (grid_item(row, f) != 0) continue;
    if (grid_item(row, f - 1) != 0 && f - 1 == 0) continue;  // a top-level item
    if (has_later_sibling(row, f)) put_char_cell(7, f * (w + 1) + 2, y, line_down);
  }
}

}  // namespace

// The link is looked up on each call, so a window set later takes over. The editor's own window is
// built on the first call that finds none.
SHADOW_BLOCK& tree_frame() {
  if (tree_editor_app.window) return *tree_editor_app.window;
  static SHADOW_BLOCK own_window(" Setup Screen Structure Tree ", 2, 4, 78, 22, 1, 15, 15);
  return own_window;
}

// The order of the tests decides: a mark hides both status bits, and bit 8 wins over bit 4. In
// monochrome both bits look like a normal item.
std::uint8_t tree_text_colour(const tree_cell& cell) {
  const bool mono = monochrome_display();
  if (cell.mark) return 15;
  if (cell.status & 8) return mono ? 7 : 0;
  if (cell.status & 4) return mono ? 7 : 8;
  return 7;
}

void paint_cursor_bar(bool on) { paint_bar(cursor_row, window_top + cursor_row, cursor_column, on); }

void draw_scroll_thumb() { draw_thumb(thumb_position()); }

void show_tree_hint() { show_hint_line(15, tree_hint); }

// Each row is scanned from the right and only down to the highest column found so far. An empty
// grid still gives 1, so redraw_tree never picks the zero width.
int count_columns() {
  int highest = 0;
  for (int r = 0; r < tree_rows && r < tree_grid_rows; ++r)
    for (int c = tree_grid_columns - 1; c > highest; --c)
      if (tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item != 0) {
        highest = c;
        break;
      }
  return highest + 1;
}

// Looks only at the columns counted by the last redraw. find_grid_column scans in the same order,
// so for an item present twice the pair still names one cell, the first.
int find_grid_row(int item) {
  if (item <= 0) return -1;
  for (int r = 0; r < tree_rows && r < tree_grid_rows; ++r)
    for (int c = 0; c < tree_levels && c < tree_grid_columns; ++c)
      if (tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item == item) return r;
  return -1;
}

int find_grid_column(int item) {
  if (item <= 0) return -1;
  for (int r = 0; r < tree_rows && r < tree_grid_rows; ++r)
    for (int c = 0; c < tree_levels && c < tree_grid_columns; ++c)
      if (tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item == item) return c;
  return -1;
}

// One deeper item can change the width of every column, so count and width come before any
// drawing. Clearing also removes the cursor bar, and it is not painted again here.
void redraw_tree(int top) {
  tree_levels = static_cast<std::uint8_t>(count_columns());
  column_width = width_for_columns[tree_levels];
  clear_cells(tree_background(), tree_area_left, first_screen_row, tree_area_right,
              first_screen_row + window_lines - 1);
  for (int line = 0; line < window_lines; ++line)
    for (int c = 0; c < tree_levels; ++c)
      if (grid_item(top + line, c) != 0) draw_item(line, top + line, c);
}

void draw_tree_screen() {
  mark_item(0, 0, true);  // a new load leaves no marks
  tree_frame().show(0);
  draw_scroll_bar();
  redraw_tree(0);
  // Paints the first cell without reading or resetting the cursor variables. They must be zero for
  // paint_cursor_bar(false) to take this bar off again.
  paint_bar(0, 0, 0, true);
}

int choose_sub_item(int item, int x, int y, int colour, const char* title) {
  if (!item_store || item <= 0) return -1;
  KORVAX_CLASS& store = *item_store;
  const int children = store.get_child_count(item);
  if (children == 0) return -1;
  const std::uint8_t group = store.get_opened_group(item);
  // members and entries grow together, so position n in the box is the record members[n].
  std::vector<int> members;
  std::string entries;
  for (int j = 1; j < record_count; ++j) {
    if (store.get_group(j) != group) continue;
    if (!members.empty()) entries += '\x01';
    for (int k = 0; k < 30; ++k) {
      const std::uint8_t ch = store.get_name_char(j, k);
      if (ch == 0) break;
      // A 1 inside a name would split it into two entries and shift the choices after it, so
      // control bytes become spaces.
      entries += static_cast<char>(ch < 0x20 ? ' ' : ch);
    }
    members.push_back(j);
  }
  if (members.empty()) return -1;
  // Three children give h = 4, five rows from y to y + 4. From nine children on, h stays at 10.
  const int h = std::min(children + 1, 10);
  // The title stays inside the frame: a longer name would be drawn over the screen
  // beside the box and left there when it closes.
  const std::string shown_title = std::string(title ? title : "").substr(0, 27);
  SELECT_BOX box(shown_title.c_str(), static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
                 static_cast<std::uint8_t>(x + 30), static_cast<std::uint8_t>(y + h), static_cast<std::uint8_t>(colour),
                 15, 15);
  if (!box.set_items(entries.c_str())) shell_fatal("Memory not enough !\n");
  box.show(0);
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::extended) {
      // The second byte is read even for keys the list ignores; left unread, it would be taken for
      // the next key.
      const std::uint8_t code = read_key();
      if (code == scan::home || code == scan::up || code == scan::page_up || code == scan::end ||
          code == scan::down || code == scan::page_down)
        box.handle_key(code);
      continue;
    }
    if (key == key::escape) {
      box.hide();
      return -1;
    }
    if (key == key::enter) {
      const int at = box.current();
      box.hide();
      return at >= 0 && at < static_cast<int>(members.size()) ? members[static_cast<std::size_t>(at)] : -1;
    }
  }
}
