// The structure tree editor's keys: the key loop with its answers to the main loop, one
// key's handling with the movement keys and the locate ring, and the TOOL box.
#include "setup/tree_keys.h"

#include <algorithm>
#include <string>

#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/image_save.h"
#include "setup/item_boxes.h"
#include "setup/item_store.h"
#include "setup/tree_edit.h"
#include "setup/tree_grid.h"
#include "setup/tree_view.h"
#include "ui/menu_box.h"
#include "ui/screen.h"
#include "ui/shadow_block.h"

// Turns keystrokes into cursor movement and edits on the setup-screen tree. run_tree_editor reads
// the keys and answers the main loop, handle_tree_key wraps each tree key in the repainting and
// the position history, and act_on_key does the work. The cursor is window_top plus cursor_row and
// cursor_column, and the movement functions change only these variables, leaving the drawing to
// handle_tree_key. previous_cursor must hold the position from before the key when act_on_key
// runs, because failed moves return to it and move_left takes its column limit from it.
cursor_position previous_cursor;
// Earlier cursor positions, oldest first. locate_index is the slot the next position goes into;
// since it stops at 9, locate_full tells whether slot 9 is already taken.
std::array<cursor_position, 10> locate_ring{};
std::uint8_t locate_index = 0;
std::uint8_t locate_full = 0;
// Set while a key steps back through the ring, so that handle_tree_key does not record that jump
// as a new position.
std::uint8_t locate_used = 0;

namespace {

// Tree rows visible at once; cursor_row runs from 0 to window_lines - 1.
constexpr int window_lines = 17;

// Entries are separated by backslashes, and their order must match the codes in tool_box_code.
const char* const tool_entries =
    "Edit Item ~Name  (Alt+E)\\Edit Item ~Value (Alt+V)\\Item ~Show Only    (+,-)\\Item ~Disable      (Del)\\"
    "~Infomation      (Alt+I)";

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
    // Puts the row on the last window line: with window_top 10, rows 10 to 26 show, and row 30
    // gives window_top 14 and cursor_row 16.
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
  // The search in move_vertically has run off the tree by now, so the scan restarts from the row
  // the key was pressed on. If it finds nothing either, the cursor stays there.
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

// Steps row by row in the same column until a cell holds an item, scrolling once the cursor is at
// the window's edge. Rows past the tree count as empty, so a downward search ends only when
// window_top itself reaches tree_rows.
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

// Searches in reading order, wrapping from the last used column to column 0 of the next row. With
// no item left, the cursor goes back to where the key found it.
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
      // From column 3 the search tries columns 2, 1 and 0 of the row, then 2, 1 and 0 of each row
      // above, so it never lands at or right of the old column. From column 0 it just climbs
      // column 0.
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

// Leaves the column alone when the row has no item.
void to_first_item_of_row() {
  const int c = first_item_column(window_top + cursor_row);
  if (c >= 0) cursor_column = static_cast<std::int16_t>(c);
}

void move_end() {
  // An empty tree would otherwise give cursor_row -1.
  if (tree_rows == 0) return;
  window_top = static_cast<std::int16_t>(std::max(0, tree_rows - window_lines));
  cursor_row = static_cast<std::int16_t>(tree_rows - 1 - window_top);
  to_first_item_of_row();
}

// Keeps the cursor's window line while a full page remains above. A window_top of 1 to 17 goes to
// the very top instead, and 0 does nothing.
void page_up() {
  if (window_top > window_lines) {
    window_top = static_cast<std::int16_t>(window_top - window_lines);
    to_first_item_of_row();
  } else if (window_top > 0) {
    move_home();
  }
}

// With 40 rows, window_top goes from 0 to 17, then move_end makes it 23 and puts the cursor on the
// last row; a further key does nothing.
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
  // When the ring is full, the newest position is in slot 9, where locate_index already points, so
  // the flag is cleared instead of stepping down. Otherwise the newest is one below. At index 0
  // the key keeps returning to slot 0.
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

// Records the position the cursor has just left. A full ring drops its oldest entry by shifting
// down, which frees slot 9. After steps back, the write replaces the entry last returned to.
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
  // An item with no cell in the grid leaves the cursor where it is.
  if (row < 0) return;
  window_top = static_cast<std::int16_t>(row);
  cursor_row = 0;
  cursor_column = static_cast<std::int16_t>(find_grid_column(item));
}

std::string name_of(int item) {
  if (!item_store) return {};
  item_store->get_name(item);
  return std::string(item_store->name_buffer.data());
}

void end_after_save() {
  if (shell_cleanup_hook) shell_cleanup_hook();
  exit_program(0);
}

// Translates a TOOL box entry into the key code with the same effect; -1 covers tool_box's 255 for
// a cancelled box.
int tool_box_code(int entry) {
  static constexpr std::array<int, 5> codes = {scan::alt_e, scan::alt_v, tree_key::show_only, scan::del, scan::alt_i};
  return entry >= 0 && entry < static_cast<int>(codes.size()) ? codes[static_cast<std::size_t>(entry)] : -1;
}

// Scan codes and tree_key values share this one switch, so a new key value must differ from every
// case here. Row, column and item are taken before the action and are not updated when it moves
// the cursor or changes the tree.
void act_on_key(int code) {
  const int row = window_top + cursor_row;
  const int column = cursor_column;
  const int item = grid_item(row, column);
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
      // A nonzero item also proves that row and column are inside the grid, which the direct
      // tree_grid access below relies on.
      if (item == 0) break;
      const std::string name = name_of(item);
      const int chosen = item_structure(item, tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)].status, row, column, name.c_str());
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
      // With 20-column cells, column 1 starts at 21 and puts the box at x 25; column 2 starts at
      // 42, and 90 exceeds 79, so the box shifts left to 36.
      const int x = at + 48 > 79 ? at - 6 : at + 4;
      const int y = cursor_row + 12 > 24 ? cursor_row - 2 : cursor_row + 6;
      const int entry = tool_box(x, y);
      const int next = tool_box_code(entry);
      if (next < 0)
        redraw_tree(window_top);
      else
        act_on_key(next);
      // The chosen entry runs as if its key had been pressed on the same cell. The recursion is
      // one level deep, as no entry maps to Alt+B.
      break;
    }
    case scan::alt_right: {
      if (item == 0) break;
      const std::string name = name_of(item);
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
        // The new layout may leave the cursor's cell empty, so it moves to an item on the left or
        // above.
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

}  // namespace

// Runs one key with its repainting: the bar is painted off at the old position before the action
// and on at the new one after it. A pending reload first sends the cursor home, before
// previous_cursor is taken.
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
    draw_scroll_thumb();
  const cursor_position now{window_top, cursor_row, cursor_column};
  // Keys that leave the cursor in place add nothing to the ring.
  if (!(now == previous_cursor) && !locate_used) push_locate();
}

// Returns -1 for Escape, 0 for a confirmed quit, 3 for F3, and 2 or 3 when the pull-down menu
// answers so; other keys keep the loop running.
int run_tree_editor() {
  for (;;) {
    const std::uint8_t key = read_key();
    if (key != key::extended) {
      if (key == key::enter) handle_tree_key(tree_key::enter);
      if (key == key::escape) return -1;
      if (key == ' ' || key == '*' || key == '+' || key == '-') handle_tree_key(key);
      continue;
    }
    // An extended key arrives as two reads, the marker and then its scan code.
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
        // The tree frame is inactive while the menu runs and is reactivated only if the editor
        // goes on; answers 2 and 3 leave it inactive.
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

// Returns the chosen entry's index, or 255 for Escape or a letter the box does not accept. Any
// letter closes the box, while the arrows, Home and End only move within it.
int tool_box(int x, int y) {
  MENU_BOX box("\xC4TOOL\xC4", static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y),
               static_cast<std::uint8_t>(x + 26), static_cast<std::uint8_t>(y + 6), 4, 7, 7, 0, 2, 15);
  if (!box.set_items(tool_entries)) shell_fatal("Memory not enough !\n");
  box.show(0);
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::extended) {
      const std::uint8_t code = read_key();
      if (code == scan::home || code == scan::up || code == scan::end || code == scan::down) box.handle_key(code);
      continue;
    }
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
      const int answer = box.handle_key(key);
      box.hide();
      return answer < 0 ? 255 : answer;
    }
    if (key == key::enter) {
      const int answer = box.handle_key(key::query);
      box.hide();
      return answer;
    }
    if (key == key::escape) {
      box.hide();
      return 255;
    }
  }
}
