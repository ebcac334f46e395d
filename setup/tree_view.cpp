// The structure tree editor's screen and keys: drawing tree_grid with its connectors, the
// cursor bar and scroll bar, the movement keys and locate ring, the TOOL box, sub-items.
#include "setup/tree_view.h"

#include <algorithm>
#include <string>
#include <vector>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/image_save.h"
#include "setup/item_boxes.h"
#include "setup/item_store.h"
#include "setup/tree_edit.h"
#include "setup/tree_grid.h"
#include "ui/menu_box.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"
#include "ui/select_box.h"
#include "ui/shadow_block.h"

std::int16_t cursor_column = 0;
std::int16_t cursor_row = 0;
std::int16_t window_top = 0;
cursor_position previous_cursor;
std::array<cursor_position, 10> locate_ring{};
std::uint8_t locate_index = 0;
std::uint8_t locate_full = 0;
std::uint8_t locate_used = 0;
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
constexpr std::array<std::uint8_t, 8> width_for_columns = {0, 60, 35, 24, 18, 14, 11, 8};

constexpr char up_arrow = 30, down_arrow = 31, thumb = 8;
constexpr char line_across = static_cast<char>(0xC4), tee_down = static_cast<char>(0xC2),
               tee_right = static_cast<char>(0xC3), corner = static_cast<char>(0xC0),
               line_down = static_cast<char>(0xB3);

const char* const tool_entries =
    "Edit Item ~Name  (Alt+E)\\Edit Item ~Value (Alt+V)\\Item ~Show Only    (+,-)\\Item ~Disable      (Del)\\"
    "~Infomation      (Alt+I)";

SHADOW_BLOCK& tree_frame() {
  if (tree_editor_app.window) return *tree_editor_app.window;
  static SHADOW_BLOCK own_window(" Setup Screen Structure Tree ", 2, 4, 78, 22, 1, 15, 15);
  return own_window;
}

std::uint8_t tree_background() { return monochrome_display() ? 0 : 1; }

const tree_cell* cell_or_null(int row, int column) {
  return grid_item(row, column) != 0
             ? &tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)]
             : nullptr;
}

// Text colour of an item by its cell: marked, show only, disabled, normal.
std::uint8_t item_colour(const tree_cell* cell) {
  const bool mono = monochrome_display();
  if (cell == nullptr) return 7;
  if (cell->mark) return 15;
  if (cell->status == 4) return mono ? 7 : 8;
  if (cell->status == 8) return mono ? 7 : 0;
  return 7;
}

int text_left(int column) { return column * (column_width + 1) + 4; }

// How many characters of the item's name the cursor bar colours: the room the image holds
// for it, or the length of "????" for an item without a text.
int bar_name_length(int item) {
  if (item == 0 || !item_store) return 0;
  const int room = item_store->get_name_length(item);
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
  const int named = std::min(bar_name_length(cell ? cell->item : 0), w - 2);
  const std::uint8_t text = item_colour(cell);
  for (int x = left; x <= right; ++x) {
    const bool in_name = x - left < named;
    if (on) {
      set_background_cell(mono ? 7 : 6, x, y);
      set_foreground_cell(mono ? 0 : (in_name ? text : 6), x, y);
    } else {
      set_background_cell(tree_background(), x, y);
      set_foreground_cell(in_name ? text : 7, x, y);
    }
  }
}

void paint_cursor_bar(bool on) { paint_bar(cursor_row, window_top + cursor_row, cursor_column, on); }

void draw_thumb(int position) {
  for (int k = 0; k < track_cells; ++k) {
    set_background_cell(0, scroll_column, 6 + k);
    put_char_cell(15, scroll_column, 6 + k, k == position ? thumb : ' ');
  }
}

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
    if (grid_item(r, column - 1) != 0) return false;
    if (grid_item(r, column) != 0) return true;
  }
  return false;
}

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
      put_char_cell(item_colour(cell), base + 4 + k, y, static_cast<char>(ch));
    }
  if (grid_item(row, column + 1) != 0)
    for (int x = base + 4 + k; x <= base + w + 2; ++x) put_char_cell(7, x, y, line_across);
  if (column == 0) return;
  char connector;
  const bool later = has_later_sibling(row, column);
  if (grid_item(row, column - 1) != 0)
    connector = later ? tee_down : line_across;
  else
    connector = later && row != tree_rows - 1 ? tee_right : corner;
  put_char_cell(7, base + 2, y, connector);
  // The lines down from the headings of the columns left of it that go on below.
  for (int f = column - 1; f >= 1; --f) {
    if (grid_item(row, f) != 0) continue;
    if (grid_item(row, f - 1) != 0 && f - 1 == 0) continue;  // a top-level item
    if (has_later_sibling(row, f)) put_char_cell(7, f * (w + 1) + 2, y, line_down);
  }
}

int first_item_column(int row) {
  for (int c = 0; c < tree_grid_columns; ++c)
    if (grid_item(row, c) != 0) return c;
  return -1;
}

bool cursor_on_item() { return grid_item(window_top + cursor_row, cursor_column) != 0; }

void restore_previous() {
  window_top = previous_cursor.window_top;
  cursor_row = previous_cursor.cursor_row;
  cursor_column = previous_cursor.cursor_column;
}

// The cursor to grid cell (row, column): the window scrolls only when the row lies off it.
void put_cursor_at(int row, int column) {
  cursor_column = static_cast<std::int16_t>(column);
  if (row > window_top + window_lines - 1) {
    window_top = static_cast<std::int16_t>(row - (window_lines - 1));
    cursor_row = window_lines - 1;
  } else if (row < window_top) {
    window_top = static_cast<std::int16_t>(row);
    cursor_row = 0;
  } else {
    cursor_row = static_cast<std::int16_t>(row - window_top);
  }
}

// When the column holds no further item: the nearest item before (Up) or after (Down)
// the cursor in reading order.
void vertical_fallback(bool down) {
  window_top = previous_cursor.window_top;
  cursor_row = previous_cursor.cursor_row;
  const int row = window_top + cursor_row;
  const int columns = tree_levels;
  if (down) {
    for (int c = cursor_column + 1; c < columns; ++c)
      if (grid_item(row, c) != 0) return put_cursor_at(row, c);
    for (int r = row + 1; r < tree_rows; ++r)
      for (int c = 0; c < columns; ++c)
        if (grid_item(r, c) != 0) return put_cursor_at(r, c);
  } else {
    for (int c = cursor_column - 1; c >= 0; --c)
      if (grid_item(row, c) != 0) return put_cursor_at(row, c);
    for (int r = row - 1; r >= 0; --r)
      for (int c = columns - 1; c >= 0; --c)
        if (grid_item(r, c) != 0) return put_cursor_at(r, c);
  }
}

void move_vertically(bool down) {
  for (;;) {
    if (down) {
      if (++cursor_row > window_lines - 1) {
        cursor_row = window_lines - 1;
        ++window_top;
      }
      if (window_top >= tree_rows) return vertical_fallback(true);
    } else {
      if (--cursor_row < 0) {
        cursor_row = 0;
        --window_top;
      }
      if (window_top < 0) return vertical_fallback(false);
    }
    if (cursor_on_item()) return;
  }
}

void move_right() {
  for (;;) {
    if (++cursor_column >= tree_levels) {
      cursor_column = 0;
      if (++cursor_row > window_lines - 1) {
        cursor_row = window_lines - 1;
        ++window_top;
      }
    }
    if (window_top >= tree_rows) return restore_previous();
    if (cursor_on_item()) return;
  }
}

// Left: back along the row, then up a line from the column left of where the cursor was.
// At the top of the tree the cursor stays where it was, in its column too.
void move_left() {
  for (;;) {
    if (--cursor_column < 0) {
      cursor_column = static_cast<std::int16_t>(std::max(0, previous_cursor.cursor_column - 1));
      if (--cursor_row < 0) {
        cursor_row = 0;
        --window_top;
      }
      if (window_top < 0) return restore_previous();
    }
    if (cursor_on_item()) return;
  }
}

void move_home() {
  window_top = 0;
  cursor_row = 0;
  cursor_column = 0;
}

void to_first_item_of_row() {
  const int c = first_item_column(window_top + cursor_row);
  if (c >= 0) cursor_column = static_cast<std::int16_t>(c);
}

void move_end() {
  if (tree_rows == 0) return;
  window_top = static_cast<std::int16_t>(std::max(0, tree_rows - window_lines));
  cursor_row = static_cast<std::int16_t>(tree_rows - 1 - window_top);
  to_first_item_of_row();
}

void page_up() {
  if (window_top > window_lines) {
    window_top = static_cast<std::int16_t>(window_top - window_lines);
    to_first_item_of_row();
  } else if (window_top > 0) {
    move_home();
  }
}

void page_down() {
  if (window_top + 2 * window_lines < tree_rows) {
    window_top = static_cast<std::int16_t>(window_top + window_lines);
    to_first_item_of_row();
  } else if (window_top + window_lines < tree_rows) {
    move_end();
  }
}

void previous_locate() {
  locate_used = 1;
  if (locate_full) {
    locate_full = 0;
    locate_index = 9;
  } else if (locate_index > 0) {
    --locate_index;
  }
  const cursor_position& at = locate_ring[locate_index];
  window_top = at.window_top;
  cursor_row = at.cursor_row;
  cursor_column = at.cursor_column;
}

void push_locate() {
  if (locate_full)
    for (std::size_t k = 1; k < locate_ring.size(); ++k) locate_ring[k - 1] = locate_ring[k];
  locate_ring[locate_index] = previous_cursor;
  if (++locate_index > 9) {
    locate_index = 9;
    locate_full = 1;
  }
}

// The cursor to the cell of record `item`, on the window's first line.
void go_to_item(int item) {
  const int row = find_grid_row(item);
  if (row < 0) return;
  window_top = static_cast<std::int16_t>(row);
  cursor_row = 0;
  cursor_column = static_cast<std::int16_t>(find_grid_column(item));
}

std::string item_name(int item) {
  if (!item_store) return {};
  item_store->get_name(item);
  return std::string(item_store->name_buffer.data());
}

void end_after_save() {
  if (shell_cleanup_hook) shell_cleanup_hook();
  exit_program(0);
}

int tool_box_code(int entry) {
  static constexpr std::array<int, 5> codes = {scan::alt_e, scan::alt_v, tree_key::show_only, scan::del, scan::alt_i};
  return entry >= 0 && entry < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(entry)] : -1;
}

void act_on_key(int code) {
  const int row = window_top + cursor_row;
  const int column = cursor_column;
  const int item = grid_item(row, column);
  const tree_cell* cell = cell_or_null(row, column);
  switch (code) {
    case scan::home:
      move_home();
      break;
    case scan::end:
      move_end();
      break;
    case scan::page_up:
      page_up();
      break;
    case scan::page_down:
      page_down();
      break;
    case scan::up:
      move_vertically(false);
      break;
    case scan::down:
      move_vertically(true);
      break;
    case scan::right:
      move_right();
      break;
    case scan::left:
      move_left();
      break;
    case tree_key::locate:
      previous_locate();
      break;
    case tree_key::enter: {
      if (item == 0) break;
      const std::string name = item_name(item);
      const int chosen = item_structure(item, cell->status, row, column, name.c_str());
      if (chosen >= 0) go_to_item(chosen);
      redraw_tree(window_top);
      break;
    }
    case scan::alt_i:
      if (item != 0) show_item_information(row, column, item);
      break;
    case scan::alt_v:
      paint_cursor_bar(true);
      if (item != 0) edit_item_value(item);
      break;
    case scan::alt_e:
      paint_cursor_bar(true);
      if (item != 0) edit_item_name(item);
      break;
    case scan::alt_b: {
      paint_cursor_bar(true);
      const int w = column_width;
      const int at = column * (w + 1);
      const int x = at + 48 > 79 ? at - 6 : at + 4;
      const int y = cursor_row + 12 > 24 ? cursor_row - 2 : cursor_row + 6;
      const int entry = tool_box(x, y);
      const int next = tool_box_code(entry);
      if (next < 0)
        redraw_tree(window_top);
      else
        act_on_key(next);
      break;
    }
    case scan::alt_right: {
      if (item == 0) break;
      const std::string name = item_name(item);
      const int chosen = choose_sub_item(item, 4, 5, 4, name.c_str());
      if (chosen >= 0) go_to_item(chosen);
      break;
    }
    case tree_key::space:
      paint_cursor_bar(true);
      if (mark_item(row, column, false)) redraw_tree(window_top);
      break;
    case scan::insert:
      paint_cursor_bar(true);
      if (insert_marked(row, column, false)) {
        redraw_tree(window_top);
        if (!cursor_on_item()) move_left();
      }
      break;
    case scan::alt_c:
      paint_cursor_bar(true);
      if (create_group_heading(row, column)) redraw_tree(window_top);
      break;
    case scan::del:
      paint_cursor_bar(true);
      if (toggle_disabled(row, column)) redraw_tree(window_top);
      break;
    case tree_key::plus:
    case tree_key::minus:
      paint_cursor_bar(true);
      if (step_status(row, column, code == tree_key::plus)) {
        redraw_tree(window_top);
        if (!cursor_on_item()) move_left();
      }
      break;
    case tree_key::show_only:
      paint_cursor_bar(true);
      if (toggle_show_only(row, column)) redraw_tree(window_top);
      break;
    default:
      break;
  }
}

bool paging_key(int code) {
  return code == scan::home || code == scan::up || code == scan::page_up || code == scan::end ||
         code == scan::down || code == scan::page_down;
}

}  // namespace

void show_tree_hint() { show_hint_line(15, tree_hint); }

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
  paint_bar(0, 0, 0, true);
}

void handle_tree_key(int code) {
  if (reload_stage != 0) {
    move_home();
    previous_cursor = {};
    reload_stage = 0;
  }
  locate_used = 0;
  previous_cursor = {window_top, cursor_row, cursor_column};
  paint_cursor_bar(false);
  act_on_key(code);
  if (window_top != previous_cursor.window_top) redraw_tree(window_top);
  paint_cursor_bar(true);
  if (window_top != previous_cursor.window_top || cursor_row != previous_cursor.cursor_row)
    draw_thumb(thumb_position());
  const cursor_position now{window_top, cursor_row, cursor_column};
  if (!(now == previous_cursor) && !locate_used) push_locate();
}

int run_tree_editor() {
  for (;;) {
    const std::uint8_t key = read_key();
    if (key != 0) {
      if (key == 13) handle_tree_key(tree_key::enter);
      if (key == 27) return -1;
      if (key == ' ' || key == '*' || key == '+' || key == '-') handle_tree_key(key);
      continue;
    }
    const std::uint8_t code = read_key();
    switch (code) {
      case scan::up:
      case scan::down:
      case scan::left:
      case scan::right:
      case scan::home:
      case scan::end:
      case scan::page_up:
      case scan::page_down:
      case scan::insert:
      case scan::del:
      case scan::alt_e:
      case scan::alt_i:
      case scan::alt_c:
      case scan::alt_v:
      case scan::alt_b:
      case scan::alt_right:
        handle_tree_key(code);
        break;
      case scan::alt_f:
      case scan::alt_t:
      case scan::alt_h: {
        tree_frame().deactivate();
        const int answer = tree_editor_app.pull_down_menu ? tree_editor_app.pull_down_menu(code) : 0;
        if (answer == 2 || answer == 3) return answer;
        tree_frame().activate();
        show_tree_hint();
        break;
      }
      case scan::alt_x:
        if (tree_editor_app.confirm_quit && tree_editor_app.confirm_quit()) return 0;
        break;
      case scan::f1:
        if (tree_editor_app.show_help) tree_editor_app.show_help();
        break;
      case scan::f2:
        if (save_image("")) end_after_save();
        break;
      case scan::f3:
        return 3;
      case scan::f4:
        if (save_image_as(19, 11) == 1) end_after_save();
        break;
      default:
        break;
    }
  }
}

int tool_box(int x, int y) {
  MENU_BOX box("\xC4TOOL\xC4", static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
               static_cast<std::uint8_t>(x + 26), static_cast<std::uint8_t>(y + 6), 4, 7, 7, 0, 2, 15);
  if (!box.set_items(tool_entries)) shell_fatal("Memory not enough !\n");
  box.show(0);
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == 0) {
      const std::uint8_t code = read_key();
      if (code == scan::home || code == scan::up || code == scan::end || code == scan::down) box.handle_key(code);
      continue;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
      const int answer = box.handle_key(key);
      box.hide();
      return answer < 0 ? 255 : answer;
    }
    if (key == 13) {
      const int answer = box.handle_key(7);
      box.hide();
      return answer;
    }
    if (key == 27) {
      box.hide();
      return 255;
    }
  }
}

int choose_sub_item(int item, int x, int y, int colour, const char* title) {
  if (!item_store || item <= 0) return -1;
  KORVAX_CLASS& store = *item_store;
  const int children = store.get_child_count(item);
  if (children == 0) return -1;
  const std::uint8_t group = store.get_opened_group(item);
  std::vector<int> members;
  std::string entries;
  for (int j = 1; j < record_count; ++j) {
    if (store.get_group(j) != group) continue;
    if (!members.empty()) entries += '\x01';
    for (int k = 0; k < 30; ++k) {
      const std::uint8_t ch = store.get_name_char(j, k);
      if (ch == 0) break;
      entries += static_cast<char>(ch < 0x20 ? ' ' : ch);
    }
    members.push_back(j);
  }
  if (members.empty()) return -1;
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
    if (key == 0) {
      const std::uint8_t code = read_key();
      if (paging_key(code)) box.handle_key(code);
      continue;
    }
    if (key == 27) {
      box.hide();
      return -1;
    }
    if (key == 13) {
      const int at = box.current();
      box.hide();
      return at >= 0 && at < static_cast<int>(members.size()) ? members[static_cast<std::size_t>(at)] : -1;
    }
  }
}
