// Finding the three register tables in the F000 image (the default table's start and end
// words, the PM and Auto lists with the table index of the load) and the box around the grid.
#include "editors/register_tables.h"

#include <cstdint>

#include "editors/register_grid.h"
#include "image/f000_image.h"
#include "ui/hint_texts.h"
#include "ui/message_box.h"
#include "ui/screen.h"
#include "ui/shadow_block.h"

namespace {
constexpr std::uint16_t default_marker_offset = 0xF85C;  // 0xBB when the default table is there
constexpr std::uint8_t default_marker = 0xBB;
constexpr std::uint16_t default_start_word = 0xF85F, default_end_word = 0xF861;
constexpr std::uint16_t list_flags_offset = 0xFE7A;  // bit 0: PM and Auto lists are there
constexpr std::uint16_t pm_list_word = 0xFE74, auto_list_word = 0xF863;
constexpr int grid_first_column = 22, grid_first_row = 6;

void open_register_box(const char* title, bool present, std::uint16_t start, std::uint16_t end) {
  SHADOW_BLOCK box(title, 14, 4, 67, 22, 3, 15, 15);
  box.show(0);
  if (present) show_hint_line(15, modify_value_hint);
  draw_register_frame(14, 67);
  if (present) run_register_grid(start, end, grid_first_column, grid_first_row);
  box.hide();
  show_hint_line(15, main_hint);
}

// A table of a PM or Auto list: the list's count byte gives its entries, the offset
// `table_index` of the list its start.
void open_listed_table(const char* title, std::uint16_t list_word, std::uint8_t table_index) {
  const bool present = (f000_image[list_flags_offset] & 0x01) != 0;
  const std::uint16_t list = f000_word(list_word);
  const std::uint16_t start = f000_word(static_cast<std::uint16_t>(list + 1 + 2 * table_index));
  const std::uint8_t entries = f000_image[list];
  open_register_box(title, present, start, static_cast<std::uint16_t>(start + register_entry_size * entries));
}
}  // namespace

void edit_register_default() {
  if (f000_image[default_marker_offset] != default_marker) return;
  const std::uint16_t start = f000_word(default_start_word);
  const std::uint16_t end = f000_word(default_end_word);
  // An end below the start or a run longer than the grid takes is a damaged table: refused
  // before anything is shown or written.
  if (end < start || (end - start) / register_entry_size > max_register_entries) {
    show_message("MESSAGE", "!! Register table damaged !!", 0);
    return;
  }
  open_register_box("Register Default", true, start, end);
}

void edit_pm_table() { open_listed_table("PM Table", pm_list_word, pm_table_index); }

void edit_auto_table() { open_listed_table("Auto Table", auto_list_word, auto_table_index); }
