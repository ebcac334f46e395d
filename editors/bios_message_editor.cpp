// The power-on message editor (the "BIOS Message" input box) and the BIOS information
// box with the identity texts of the F000 image, the item count and the groups in use.
#include "editors/bios_message_editor.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <string>

#include "image/f000_texts.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/item_store.h"
#include "setup/tree_grid.h"
#include "ui/input_box.h"
#include "ui/screen.h"
#include "ui/shadow_block.h"

namespace {
constexpr int message_field_width = 56;

// The information box: rectangle 11,11-71,19; texts from column 28 up to the inner side
// of the right frame line (column 70).
constexpr int info_left = 11, info_top = 11, info_right = 71, info_bottom = 19;
constexpr int value_column = 28;
constexpr int last_inner_column = info_right - 1;
constexpr int last_inner_row = info_bottom - 1;
constexpr int group_slot_width = 3;
constexpr int last_group_column = 69;  // a number never starts beyond it
constexpr int groups_per_row = (last_group_column - value_column + 1) / group_slot_width;  // 14

std::string cut_to_box(const std::string& text) {
  return text.substr(0, static_cast<std::size_t>(last_inner_column - value_column + 1));
}

// What the field showed at the start, as the one-line editor hands it back when the user
// confirms it unchanged: cut to the field, one trailing blank dropped.
bool is_unchanged_start_text(const char* result, const char* start_text) {
  std::string shown(start_text, std::min<std::size_t>(std::strlen(start_text), message_field_width));
  if (shown == result) return true;
  if (!shown.empty() && shown.back() == ' ') shown.pop_back();
  return shown == result;
}

// Colour 1 on background 7 at the console cursor, as the counts of the box are written.
void print_value_at(int x, int y, const char* text) {
  console_set_foreground(1);
  console_set_background(7);
  console_goto(x, y);
  console_print(text);
}

// The group numbers in use, "%02d," each, 14 to a row from column 28 on rows 17 and 18.
// The box has no third row inside its frame: when more groups are in use than the two rows
// hold, the last slot shows "+N", the number of groups not listed.
void show_groups_in_use() {
  std::array<int, 32> groups{};
  int count = 0;
  for (int g = 0; g < static_cast<int>(group_used.size()); ++g)
    if (group_used[static_cast<std::size_t>(g)] != 0) groups[static_cast<std::size_t>(count++)] = g;

  const int rows = last_inner_row - 17 + 1;
  const int slots = rows * groups_per_row;  // 28
  const int listed = count > slots ? slots - 1 : count;
  int x = value_column, y = 17;
  std::array<char, 16> text{};
  for (int i = 0; i < listed; ++i) {
    std::snprintf(text.data(), text.size(), "%02d,", groups[static_cast<std::size_t>(i)]);
    print_value_at(x, y, text.data());
    x += group_slot_width;
    if (x > last_group_column) {
      x = value_column;
      ++y;
    }
  }
  if (listed < count) {
    std::snprintf(text.data(), text.size(), "+%d", count - listed);
    print_value_at(x, y, text.data());
  }
}
}  // namespace

void edit_bios_message() {
  INPUT_BOX box("BIOS Message", 11, 11, 70, 13, 7, 0, 4, 0, 7, "", message_field_width, bios_message.data());
  box.show(0);
  box.edit();
  const char first = line_buffer[0];
  // A message longer than the field is shown cut; confirming it unchanged keeps it whole.
  if (first != key::escape && first != key::enter &&
      !is_unchanged_start_text(line_buffer.data(), bios_message.data())) {
    const std::size_t length = std::min(std::strlen(line_buffer.data()), bios_message.size() - 1);
    bios_message.fill(0);
    std::memcpy(bios_message.data(), line_buffer.data(), length);
  }
  box.hide();
}

void show_bios_information() {
  SHADOW_BLOCK box("BIOS Information", info_left, info_top, info_right, info_bottom, 7, 15, 15);
  box.show(0);

  const std::uint8_t label_colour = monochrome_display() ? 7 : 0;
  put_string_at(label_colour, 13, 12, "BIOS Version :");
  put_string_at(label_colour, 13, 13, "Information  :");
  put_string_at(label_colour, 13, 14, "BIOS Message :");
  put_string_at(label_colour, 13, 15, "BIOS ID      :");
  put_string_at(label_colour, 13, 16, "Item amount  :");
  put_string_at(label_colour, 13, 17, "Group used   :");

  // The message as it stands in the F000 image: an edit that is not saved yet is not shown.
  put_string_at(1, value_column, 12, cut_to_box(f000_text(version_text_offset)).c_str());
  put_string_at(1, value_column, 13, cut_to_box(f000_text(information_text_offset)).c_str());
  put_string_at(1, value_column, 14, cut_to_box(f000_text(message_text_offset)).c_str());
  put_string_at(1, value_column, 15, cut_to_box(f000_text(bios_id_text_offset)).c_str());

  std::array<char, 16> count_text{};
  std::snprintf(count_text.data(), count_text.size(), "%d", static_cast<int>(record_count));
  print_value_at(value_column, 16, count_text.data());
  show_groups_in_use();

  // One key closes the box; the second byte of an extended key is taken with it, so that
  // the main loop never reads a scan code as a key of its own.
  if (read_key() == key::extended) read_key();
  box.hide();
}
