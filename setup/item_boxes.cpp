// The boxes of the structure tree editor on the cursor's item: the name edit, EDIT ITEM
// VALUE with EDIT ITEM VALUE NAME, the read-only Item Information and Item Structure.
#include "setup/item_boxes.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/item_store.h"
#include "setup/tree_edit.h"
#include "setup/tree_grid.h"
#include "setup/tree_view.h"
#include "ui/input_box.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"
#include "ui/shadow_block.h"

// Shared by edit_item_name and the name line of item_structure, so both refuse a menu bar entry in
// the same words.
const char* const menu_bar_name_text = "!! Menu bar entries can't be renamed !!";

namespace {
constexpr char no_value_text[] = "( No Value )";
// The answer of value_name_status for a name number without a name. Name lists are walked from
// number 0 and end at the first such answer.
constexpr std::uint8_t no_name = 0xFF;
// The two states a value name can have in EDIT ITEM VALUE NAME; the status cell toggles between
// them.
constexpr std::uint8_t selectable = 1, non_selectable = 2;
// Bits when tested in a tree cell's status, but structure_state holds exactly one of the three, so
// there they are compared with ==.
constexpr std::uint8_t status_normal = 0, status_show_only = 4, status_disabled = 8;

// The Edit box must stand on the screen with its shadow: the widest field is 75 cells.
constexpr int widest_edit_field = 75;

// The flag keeps a scan code apart from an ordinary byte of the same number. Test keys through
// is_key and is_scan, which check both fields.
struct box_key {
  std::uint8_t code = 0;
  bool extended = false;
};

// One key: an ordinary byte, or the scan code after a 0 (taken whole, so that its second
// byte is not left for the tree editor to read as a key of its own).
box_key read_box_key() {
  const std::uint8_t first = read_key();
  if (first != key::extended) return {first, false};
  return {read_key(), true};
}

bool is_key(const box_key& key, std::uint8_t code) { return !key.extended && key.code == code; }
bool is_scan(const box_key& key, std::uint8_t code) { return key.extended && key.code == code; }

std::uint8_t pick(std::uint8_t colour, std::uint8_t monochrome) {
  return monochrome_display() ? monochrome : colour;
}

// `text` from column x cut to `width` cells, then blanks up to `width`; backgrounds kept.
void put_field(std::uint8_t colour, int x, int y, const std::string& text, int width) {
  // Runs over the whole width, not the text's length, so the blanks wipe what a longer earlier
  // text left behind. A width of zero or less draws nothing.
  for (int i = 0; i < width; ++i) {
    const auto k = static_cast<std::size_t>(i);
    put_char_cell(colour, x + i, y, k < text.size() ? text[k] : ' ');
  }
}

// A text that ends at column `last` at the latest.
void put_text_to(std::uint8_t colour, int x, int y, const std::string& text, int last) {
  // Only the cells the text needs are written, with no blanks after it. From x 32 to last 65 there
  // is room for 34 cells: a text of 40 characters is cut to 34, one of 10 takes 10.
  put_field(colour, x, y, text, std::min(static_cast<int>(text.size()), last - x + 1));
}

// Changes colours without writing characters, which is how draw_pointer moves the highlight on and
// off a field without fetching its text again.
void paint_cells(std::uint8_t background, std::uint8_t foreground, int x, int y, int width) {
  fill_background_cells(background, x, y, x + width - 1, y);
  fill_foreground_cells(foreground, x, y, x + width - 1, y);
}

// get_name leaves its result in the store's one name_buffer. The copy keeps this name intact when
// the next name is fetched, for example the parent's.
std::string item_name(int item) {
  item_store->get_name(item);
  return std::string(item_store->name_buffer.data());
}

// A position outside the grid gives a default cell instead of an index past the arrays.
tree_cell cell_at(int row, int column) {
  if (row < 0 || row >= tree_grid_rows || column < 0 || column >= tree_grid_columns) return {};
  return tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

// Looks at name number 0 only, as a list without a first name has no names. The boxes use this to
// ignore + and - and ENTER on values that have nothing to show.
bool item_has_value_names(int item) { return value_name_status(item, 0) != no_name; }

// The name shown for value v, name number v - min_value; "( No Value )" when it has none.
std::string shown_value_name(int item, std::uint16_t v) {
  std::array<char, value_name_buffer_size> buffer{};
  // The fallback text goes in first, with its closing null since sizeof counts it, and stays when
  // value_name supplies nothing.
  std::memcpy(buffer.data(), no_value_text, sizeof no_value_text);
  const std::uint16_t min_value = item_store->get_min_value(item);
  // A value below the minimum would give a negative name number, so it keeps the fallback. With a
  // minimum of 3, value 5 asks for name 2 and value 1 shows "( No Value )".
  if (v >= min_value) value_name(item, v - min_value, buffer.data());
  return std::string(buffer.data());
}

// "+" and "-" within min_value..max_value, wrapping at both ends; a value outside the range
// comes back into it.
std::uint16_t stepped_value(int item, std::uint16_t v, bool forward) {
  const std::uint16_t min_value = item_store->get_min_value(item), max_value = item_store->get_max_value(item);
  // With a range of 2..5, "+" takes 3 to 4, and both 5 and a stray 9 to 2; "-" takes 2 and 9 to 5.
  // The sum cannot overflow, because v is below max_value when 1 is added.
  if (forward) return (v >= max_value || v < min_value) ? min_value : static_cast<std::uint16_t>(v + 1);
  return (v <= min_value || v > max_value) ? max_value : static_cast<std::uint16_t>(v - 1);
}

// Both defaults as values, with what they were when read: a default whose value the user
// left as it was keeps its word exactly.
struct item_values {
  // Index 0 is the BIOS default and index 1 the SETUP default, the same order as the two lines of
  // EDIT ITEM VALUE.
  std::array<std::uint16_t, 2> value{};
  std::array<std::uint16_t, 2> read{};
};

item_values read_values(int item) {
  item_values values;
  values.value[0] = masked_value(item_store->get_bios_default(item), item_store->get_bios_default_mask(item));
  values.value[1] = masked_value(item_store->get_setup_default(item), item_store->get_setup_default_mask(item));
  // Taken after both values are in, so a fresh set counts as unchanged and store_values writes
  // nothing for it.
  values.read = values.value;
  return values;
}

void store_values(int item, const item_values& values) {
  // The comparison is between values, not key presses: stepping away and back to the value read
  // also leaves the stored word alone.
  if (values.value[0] != values.read[0])
    item_store->set_bios_default(item, store_masked_value(values.value[0], item_store->get_bios_default_mask(item)));
  if (values.value[1] != values.read[1])
    item_store->set_setup_default(item,
                                  store_masked_value(values.value[1], item_store->get_setup_default_mask(item)));
}

// The Edit box's field: the text's room, as much of it as the screen holds.
int edit_field_width(int length) { return std::clamp(length, 0, widest_edit_field); }

// The box's left column x, moved left as far as needed for the box and its shadow.
int edit_box_left(int x, int width) {
  // The columns taken to the right of x by frame and shadow, at least 7 for a narrow field. The
  // widest field, 75, gives 78, and on 80 columns x can then only be 1. A wider field would put
  // the clamp's upper bound below its lower one, which std::clamp does not allow.
  const int extent = width >= 5 ? width + 3 : 7;
  return std::clamp(x, 1, screen_columns - 1 - extent);
}

// Runs the Edit box on `start` (cut to the field); true when it produced a new text, which is
// then in line_buffer: not cancelled, not the 13 answer, and not the start text handed back
// unchanged (the editor drops one trailing blank).
bool edit_new_text(std::string start, int x, int y, int width) {
  // No room means no editing, so an item without room for a name, or an empty value name, never
  // opens the box.
  if (width <= 0) return false;
  // The cut is made on `start` itself, because the result is compared with it below; against the
  // uncut text, an untouched long name would look changed.
  if (start.size() > static_cast<std::size_t>(width)) start.resize(static_cast<std::size_t>(width));
  // The row is clamped too: on 25 rows the top stays within 1..22, which leaves lines below it for
  // the rest of the box.
  edit_text_box(start.c_str(), static_cast<std::uint8_t>(edit_box_left(x, width)),
                static_cast<std::uint8_t>(std::clamp(y, 1, screen_rows - 3)), width);
  // The first character carries the answer codes, so it has to be checked before line_buffer is
  // treated as a text.
  if (line_buffer[0] == static_cast<char>(key::escape) || line_buffer[0] == static_cast<char>(key::enter)) return false;
  const std::string result(line_buffer.data());
  if (result == start) return false;
  // Example: a start of "ABC " that comes back as "ABC" is not a new text, so the stored name
  // keeps its blank.
  if (!start.empty() && start.back() == ' ' && result == start.substr(0, start.size() - 1)) return false;
  return true;
}

// ---- EDIT ITEM VALUE ----
constexpr int value_label_column = 24, value_name_column = 40, value_bar_width = 16, value_first_row = 11;

void draw_value_line(int item, int line, std::uint16_t value, bool selected) {
  const int y = value_first_row + line;
  const std::uint8_t background = selected ? pick(0, 7) : pick(6, 0);
  const std::uint8_t foreground = selected ? pick(15, 0) : pick(15, 7);
  // The background comes first, since put_field writes only characters and their foreground.
  fill_background_cells(background, value_name_column, y, value_name_column + value_bar_width - 1, y);
  put_field(foreground, value_name_column, y, shown_value_name(item, value), value_bar_width);
}

void draw_value_lines(int item, const item_values& values, int selected) {
  for (int line = 0; line < 2; ++line)
    draw_value_line(item, line, values.value[static_cast<std::size_t>(line)], line == selected);
}

// ---- EDIT ITEM VALUE NAME ----
constexpr int names_name_column = 24, names_status_column = 44, names_bar_width = 16, names_status_width = 14;
constexpr int names_field_width = value_name_buffer_size - 1;  // the name column holds 20 characters
constexpr int names_most_lines = 21;                            // rows 1 to 24 with the headings and frame

// Both texts are 14 characters long, the width of the status cell, so either one fully covers the
// other. Any state other than non_selectable is shown as selectable.
const char* status_text(std::uint8_t separator) {
  return separator == non_selectable ? "Non-Selectable" : "Selectable    ";
}

// Draws one of the two cells of line n. The caller unselects the old cell and selects the new one,
// as nothing here remembers where the cursor is.
void draw_name_cell(int item, int n, int y, bool on_status, bool selected) {
  const int x = on_status ? names_status_column : names_name_column;
  const int width = on_status ? names_status_width : names_bar_width;
  const std::uint8_t background = selected ? pick(0, 7) : pick(6, 0);
  const std::uint8_t foreground = selected ? pick(11, 0) : pick(3, 7);
  if (on_status) {
    fill_background_cells(background, x, y, x + width - 1, y);
    put_field(foreground, x, y, status_text(value_name_status(item, n)), width);
    return;
  }
  std::array<char, value_name_buffer_size> buffer{};
  value_name(item, n, buffer.data());
  // A name can take 20 cells but the bar only 16, so the whole field is drawn in normal colours
  // first and the bar is laid over its start. The field fills columns 24 to 43, right up to the
  // status column at 44.
  fill_background_cells(pick(6, 0), x, y, x + names_field_width - 1, y);
  put_field(pick(3, 7), x, y, buffer.data(), names_field_width);
  paint_cells(background, foreground, x, y, width);
}

// The lines a list can have: its names, no more than the screen holds.
int names_in_list(int item, int wanted) {
  // Stops at the first missing name even when more were asked for, so each line drawn later has a
  // name behind it.
  int count = 0;
  while (count < std::min(wanted, names_most_lines) && value_name_status(item, count) != no_name) ++count;
  return count;
}

// ---- Item Structure ----
constexpr int structure_label_column = 12, structure_field_column = 28, structure_last_column = 68;
// These columns must match the labels in draw_structure: they start at column 12 with seven blanks
// and "[", so the blank between the brackets falls on column 20 and the pointer on 18, just left
// of the bracket.
constexpr int structure_check_column = 20, structure_pointer_column = 18, structure_first_row = 7;
constexpr int structure_value_width = value_name_buffer_size - 1;
// Line numbers are offsets from structure_first_row: line_gap is on row 13 and line_help on row
// 17. The unused numbers 1, 5 and 7 are blank rows, which is_empty_line must list for the cursor
// to skip them.
constexpr int line_name = 0, line_normal = 2, line_show_only = 3, line_disable = 4, line_gap = 6, line_bios = 8,
              line_setup = 9, line_help = 10, last_line = 10;

// Text lines show the cursor as a highlighted field, the remaining ones as an arrow before the
// check box.
bool is_text_line(int line) {
  return line == line_name || line == line_bios || line == line_setup || line == line_help;
}
bool is_empty_line(int line) { return line == 1 || line == 5 || line == 7; }

// Steps at least once, then on past blank rows, wrapping at both ends: down from 4 passes 5 and
// lands on 6, up from 0 lands on 10.
int next_line(int line, bool down) {
  do {
    line = down ? (line == last_line ? 0 : line + 1) : (line == 0 ? last_line : line - 1);
  } while (is_empty_line(line));
  return line;
}

// The working copy behind the Item Structure box. Keys change it and the draw functions read it;
// values, gap and status reach the item only after the key loop ends, while a new name is stored
// at once.
struct structure_state {
  int item = 0;
  item_values values;
  int status = status_normal;  // the status box holding the "X"
  bool gap = false;
  int line = line_name;
};

int name_field_width(int item) {
  const int room = item_store->get_name_length(item);
  const int shown = static_cast<int>(item_name(item).size());
  return std::clamp(std::max(room, shown), 1, structure_last_column - structure_field_column + 1);
}

int field_width(const structure_state& s, int line) {
  return line == line_name ? name_field_width(s.item) : structure_value_width;
}

std::string field_text(const structure_state& s, int line) {
  if (line == line_name) return item_name(s.item);
  if (line == line_bios) return shown_value_name(s.item, s.values.value[0]);
  if (line == line_setup) return shown_value_name(s.item, s.values.value[1]);
  return "None";
}

void draw_field(const structure_state& s, int line) {
  const int y = structure_first_row + line;
  const int width = field_width(s, line);
  fill_background_cells(pick(3, 0), structure_field_column, y, structure_last_column, y);
  // Written over all 41 cells, so a shorter new text leaves nothing of the old one; the highlight
  // below covers only the field's own width.
  put_field(15, structure_field_column, y, field_text(s, line), structure_last_column - structure_field_column + 1);
  if (line == s.line) paint_cells(pick(4, 7), pick(14, 0), structure_field_column, y, width);
}

void draw_checks(const structure_state& s) {
  // All four boxes are redrawn each time, so the "X" disappears from the status that was just
  // left.
  const std::array<std::pair<int, bool>, 4> boxes = {{{line_normal, s.status == status_normal},
                                                      {line_show_only, s.status == status_show_only},
                                                      {line_disable, s.status == status_disabled},
                                                      {line_gap, s.gap}}};
  for (const auto& [line, checked] : boxes)
    put_char_cell(15, structure_check_column, structure_first_row + line, checked ? 'X' : ' ');
}

// Acts on s.line, so it must be switched off before the line changes and on again afterwards;
// otherwise the old line keeps its highlight or arrow.
void draw_pointer(const structure_state& s, bool on) {
  if (is_text_line(s.line)) {
    const int y = structure_first_row + s.line;
    if (on)
      paint_cells(pick(4, 7), pick(14, 0), structure_field_column, y, field_width(s, s.line));
    else
      paint_cells(pick(3, 0), 15, structure_field_column, y, structure_last_column - structure_field_column + 1);
  } else {
    put_char_cell(15, structure_pointer_column, structure_first_row + s.line, on ? '\x10' : ' ');
  }
}

void draw_structure(const structure_state& s) {
  const std::array<std::pair<int, const char*>, 8> labels = {{{line_name, "Item  string  :"},
                                                             {line_normal, "       [ ] Normal"},
                                                             {line_show_only, "       [ ] Show only"},
                                                             {line_disable, "       [ ] Disable"},
                                                             {line_gap, "       [ ] Gap"},
                                                             {line_bios, "BIOS  default :"},
                                                             {line_setup, "SETUP default :"},
                                                             {line_help, "HELP  content :"}}};
  for (const auto& [line, label] : labels)
    put_string_cell(pick(0, 7), structure_label_column, structure_first_row + line, label);
  for (int line : {line_name, line_bios, line_setup, line_help}) draw_field(s, line);
  draw_checks(s);
  draw_pointer(s, true);
}

// A hex escape swallows every hex digit after it, so each one here is followed by a dash, a blank,
// or another escape. A digit or a letter from A to F directly behind one would change the
// character.
const char structure_hint[] =
    "\x18\x19\x07-Move Cursor \x0f ESC\x07-Abort \x0f ENTER\x07-Edit \x0f +-\x07-Modify \x0f SPACE\x07-Select "
    "\x0f\x1a\x07-Sub Item";

// Brings the item from `from` to `to` the way the status operations go: back to normal,
// then show only or disabled; a marked item refuses both and keeps its status.
void change_status(int row, int column, int from, int to) {
  // The operations used here are toggles, so equal states must do nothing. From disabled to show
  // only takes two calls: toggle_disabled to get back to normal, then toggle_show_only.
  if (from == to) return;
  if (from & status_disabled)
    toggle_disabled(row, column);
  else if (from & status_show_only)
    toggle_show_only(row, column);
  if (to == status_show_only)
    toggle_show_only(row, column);
  else if (to == status_disabled)
    toggle_disabled(row, column);
}

// ---- Item Information ----
constexpr int info_left = 12, info_right = 66, info_label_column = 14, info_text_column = 32;
// The last column inside the frame; texts from column 32 therefore have 34 cells.
constexpr int info_last_column = info_right - 1;
constexpr int info_most_values = 23;  // more values than this and the box is sized by its names
constexpr int info_highest_box = 23;  // rows 1 to 24, the shadow on row 25

// Disabled wins when both bits are set, the same precedence item_structure uses for the status it
// opens with.
const char* status_name(const tree_cell& cell) {
  if (cell.status & status_disabled) return "DISABLE";
  if (cell.status & status_show_only) return "SHOW ONLY";
  return "NORMAL";
}
}  // namespace

void edit_item_name(int item) {
  if (menu_bar_record(item)) {
    show_message("MESSAGE", menu_bar_name_text, 0);
    return;
  }
  const std::string name = item_name(item);
  const int length = static_cast<int>(name.size());
  // The room stored for the name, which may differ from the shown length. It sets the width of the
  // edit field and so the longest new name.
  const int room = item_store->get_name_length(item);
  const int w = column_width, c = cursor_column, r = cursor_row;
  int x = c * (w + 1) + 4;
  // When the shown name would reach past column 79, the box is placed from the right end of the
  // tree column instead. edit_box_left still moves it left if it does not fit.
  if (static_cast<unsigned>(length + c * (w + 1) + 9) > 79u) x = c * (w + 1) + w - room - 1;
  // Near the bottom the box moves up: cursor_row 15 gives row 21, but 16 gives row 18.
  const int y = r + 9 > 24 ? r + 2 : r + 6;
  // A "????" item has no room in the image: it cannot get another name.
  if (!edit_new_text(name, x, y, edit_field_width(room))) return;
  item_store->set_name(item, line_buffer.data());
  redraw_tree(window_top);
}

void edit_item_value(int item) {
  SHADOW_BLOCK box("EDIT ITEM VALUE", 22, 10, 57, 13, 6, 15, 14);
  box.show(0);
  // Either flag is enough to block the edit. The message appears over the empty box, and both are
  // gone before the return.
  if (item_store->get_flags(item) & (flag_no_value_edit | flag_no_value_edit_2)) {
    show_message("MESSAGE", "!! Can't modify value !!", 0);
    box.hide();
    return;
  }
  item_values values = read_values(item);
  const std::uint8_t label_colour = pick(15, 7);
  put_string_cell(label_colour, value_label_column, value_first_row, "BIOS  DEFAULT : ");
  put_string_cell(label_colour, value_label_column, value_first_row + 1, "SETUP DEFAULT : ");
  int selected = 0;
  draw_value_lines(item, values, selected);
  for (;;) {
    const box_key key = read_box_key();
    if (is_key(key, key::escape)) break;
    if (is_scan(key, scan::up) || is_scan(key, scan::down)) {
      // With only two lines, up and down do the same thing.
      selected ^= 1;
      draw_value_lines(item, values, selected);
    } else if ((is_key(key, '+') || is_key(key, '-')) && item_has_value_names(item)) {
      // A reference into the working copy, so the step stays local until store_values runs after
      // the loop.
      auto& v = values.value[static_cast<std::size_t>(selected)];
      v = stepped_value(item, v, key.code == '+');
      draw_value_line(item, selected, v, true);
    } else if (is_key(key, key::enter) && item_has_value_names(item)) {
      // Both ends of the range count: 0..3 asks for four names. edit_value_names shows fewer if
      // the list ends earlier.
      const int count = item_store->get_max_value(item) - item_store->get_min_value(item) + 1;
      edit_value_names(item, count);
      values = read_values(item);  // the steps made before are dropped
      selected = 0;
      draw_value_lines(item, values, selected);
    }
  }
  // Escape is the only way out of the loop, so the stepped values are stored at this point.
  store_values(item, values);
  box.hide();
}

void edit_value_names(int item, int wanted) {
  const int count = names_in_list(item, wanted);
  if (count <= 0) return;
  // Centres the box around the middle rows. One name gives rows 11 to 14; the most, 21, gives h 10
  // and rows 1 to 24, with the names on rows 3 to 23.
  const int h = count / 2;
  const int top = 11 - h;
  SHADOW_BLOCK box("EDIT ITEM VALUE NAME", 22, static_cast<std::uint8_t>(top), 59,
                   static_cast<std::uint8_t>(13 - h + count), 6, 15, 14);
  box.show(0);
  put_string_cell(15, names_name_column, top + 1, "Item Value Name");
  put_string_cell(15, names_status_column, top + 1, "Status");
  const int first_row = top + 2;
  for (int n = 0; n < count; ++n) {
    draw_name_cell(item, n, first_row + n, false, false);
    draw_name_cell(item, n, first_row + n, true, false);
  }
  int line = 0;
  bool on_status = false;
  draw_name_cell(item, line, first_row, on_status, true);
  for (;;) {
    const box_key key = read_box_key();
    if (is_key(key, key::escape)) break;
    // The row of the line before any move; the old cell is unselected with it, and the new row is
    // worked out afresh after `line` changes.
    const int y = first_row + line;
    if (is_scan(key, scan::up) || is_scan(key, scan::down)) {
      draw_name_cell(item, line, y, on_status, false);
      line = is_scan(key, scan::up) ? (line == 0 ? count - 1 : line - 1) : (line == count - 1 ? 0 : line + 1);
      draw_name_cell(item, line, first_row + line, on_status, true);
    } else if (is_scan(key, scan::left) || is_scan(key, scan::right)) {
      draw_name_cell(item, line, y, on_status, false);
      on_status = !on_status;
      draw_name_cell(item, line, y, on_status, true);
    } else if (!on_status && (is_key(key, key::enter) || is_scan(key, scan::alt_e))) {
      std::string name;
      value_name_text(item, line, name);
      // The field is as wide as the present name, so a replacement can be shorter but not longer.
      if (edit_new_text(name, 30, 11, edit_field_width(static_cast<int>(name.size()))))
        replace_value_name(item, line, line_buffer.data());
      draw_name_cell(item, line, y, false, true);
    } else if (on_status && (is_key(key, key::enter) || is_key(key, '+') || is_key(key, '-'))) {
      const std::uint8_t now = value_name_status(item, line);
      // Goes to the item straight away, unlike the two defaults, which wait for their box to
      // close.
      set_value_name_status(item, line, now == selectable ? non_selectable : selectable);
      draw_name_cell(item, line, y, true, true);
    }
  }
  box.hide();
}

void show_item_information(int row, int column, int item) {
  // The highest value number counted from zero, one less than the number of values.
  const std::uint16_t n = static_cast<std::uint16_t>(item_store->get_max_value(item) - item_store->get_min_value(item));
  int names = 0;
  while (names <= n && names < 2 * (info_highest_box - 4) && value_name_status(item, names) != no_name) ++names;
  // Up to 24 values, the height follows the range: n 7 gives l 8, rows 8 to 16, and four lines for
  // eight names. Beyond that it follows the names counted, at most 38, which give the full height
  // of 23 on rows 1 to 24.
  int l = n <= info_most_values ? n / 2 + 5 : std::clamp((names + 1) / 2 + 4, 5, info_highest_box);
  const int t = 12 - l / 2;
  const bool has_names = item_store->get_value_names_char(item, 0) != 0;
  // Without names the bottom is always t + 5, just enough for the four labels.
  const int bottom = has_names ? t + l : 17 - l / 2;
  SHADOW_BLOCK box("Item Information", info_left, static_cast<std::uint8_t>(t), info_right,
                   static_cast<std::uint8_t>(bottom), 6, 15, 15);
  box.show(0);
  const std::uint8_t label_colour = pick(0, 7);
  put_string_cell(label_colour, info_label_column, t + 1, "Item Name       :");
  put_string_cell(label_colour, info_label_column, t + 2, "Item Status     :");
  put_string_cell(label_colour, info_label_column, t + 3, "Item Group Name :");
  put_string_cell(label_colour, info_label_column, t + 4, "Item Value Name :");

  const tree_cell cell = cell_at(row, column);
  put_text_to(7, info_text_column, t + 1, item_name(item), info_last_column);
  put_text_to(tree_text_colour(cell), info_text_column, t + 2, status_name(cell), info_last_column);
  put_text_to(7, info_text_column, t + 3, item_name(item_store->get_parent(item)), info_last_column);
  if (has_names) {
    // Two names to a line, "first , second", on the rows inside the frame.
    const int lines = std::min((names + 1) / 2, bottom - (t + 4));
    for (int k = 0; k < lines; ++k) {
      std::array<char, value_name_buffer_size> first{}, second{};
      value_name(item, 2 * k, first.data());
      std::string text = std::string(first.data()) + " , ";
      // With an odd number of names the last line has no second one, and asking for it would go
      // past the names counted.
      if (2 * k + 1 < names) {
        value_name(item, 2 * k + 1, second.data());
        text += second.data();
      }
      put_text_to(7, info_text_column, t + 4 + k, text, info_last_column);
    }
  }
  // Any key closes the box; reading it whole keeps the second byte of an arrow key from reaching
  // the tree editor.
  read_box_key();
  box.hide();
}

// Returns the sub item chosen with the right arrow, or -1 after Escape. Both ways out run the same
// closing steps, so changes are kept when moving on to a sub item.
int item_structure(int item, int status, int row, int column, const char* name) {
  SHADOW_BLOCK box("Item Structure", 10, 6, 69, 20, 3, 15, 15);
  box.show(0);
  show_hint_line(15, structure_hint);

  structure_state s;
  s.item = item;
  s.values = read_values(item);
  // Reduces the status bits to a single state. It is kept unchanged to the end, where
  // change_status needs it as the starting point.
  const int opened_status = (status & status_disabled) ? status_disabled
                            : (status & status_show_only) ? status_show_only
                                                           : status_normal;
  s.status = opened_status;
  s.gap = (item_store->get_flags(item) & flag_gap) != 0;
  // A null name becomes an empty title, since a std::string must not be built from a null pointer.
  // The title is only passed on to choose_sub_item.
  std::string title = name ? name : "";
  draw_structure(s);

  int child = -1;
  for (;;) {
    const box_key key = read_box_key();
    if (is_key(key, key::escape)) break;
    if (is_scan(key, scan::up) || is_scan(key, scan::down)) {
      draw_pointer(s, false);
      s.line = next_line(s.line, is_scan(key, scan::down));
      draw_pointer(s, true);
    } else if (is_scan(key, scan::right)) {
      child = choose_sub_item(item, 35, 8, pick(3, 0), title.c_str());
      // A negative answer means no sub item was chosen, and the box stays open.
      if (child >= 0) break;
    } else if (is_key(key, key::enter) && s.line == line_name && menu_bar_record(item)) {
      show_message("MESSAGE", menu_bar_name_text, 0);
    } else if (is_key(key, key::enter) && s.line == line_name) {
      if (edit_new_text(item_name(item), structure_field_column, 8,
                        edit_field_width(item_store->get_name_length(item)))) {
        item_store->set_name(item, line_buffer.data());
        // The title follows the rename, so a later sub item list is shown under the new name.
        title = item_name(item);
        draw_field(s, line_name);
      }
    } else if (is_key(key, key::enter) && (s.line == line_bios || s.line == line_setup) &&
               item_has_value_names(item)) {
      edit_value_names(item, item_store->get_max_value(item) - item_store->get_min_value(item) + 1);
      // The name behind the value may have changed, so the field is drawn again. Steps made with +
      // and - are kept here, as the values are not read anew.
      draw_field(s, s.line);
    } else if ((is_key(key, '+') || is_key(key, '-')) && (s.line == line_bios || s.line == line_setup) &&
               item_has_value_names(item)) {
      auto& v = s.values.value[s.line == line_bios ? 0u : 1u];
      v = stepped_value(item, v, key.code == '+');
      draw_field(s, s.line);
    } else if (is_key(key, ' ')) {
      // Space acts only on the four check lines. The first three exclude each other, while Gap
      // toggles on its own.
      if (s.line == line_normal) s.status = status_normal;
      if (s.line == line_show_only) s.status = status_show_only;
      if (s.line == line_disable) s.status = status_disabled;
      if (s.line == line_gap) s.gap = !s.gap;
      draw_checks(s);
    }
  }

  // Read again after the loop, so that only flag_gap changes and the other bits keep their current
  // state.
  const std::uint16_t flags = item_store->get_flags(item);
  item_store->set_flags(item, s.gap ? (flags | flag_gap) : (flags & ~flag_gap));
  store_values(item, s.values);
  box.hide();
  show_tree_hint();
  // Comes last, with the box hidden and the tree's hint back, because the toggles work on the tree
  // cell at (row, column) and not on this box.
  change_status(row, column, opened_status, s.status);
  return child;
}
