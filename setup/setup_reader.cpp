// Reading the setup-screen definitions of the F000 image into the item store: the setup
// directory, the runs of item entries and menu-bar entries, names and value names.
#include "setup/setup_reader.h"

#include "image/f000_image.h"
#include "image/f000_texts.h"
#include "image/load_progress.h"
#include "setup/item_store.h"
#include "setup/tree_grid.h"

namespace {

constexpr std::uint32_t image_size = 0x10000;
constexpr std::uint16_t directory_pointer = 0xF85D;
constexpr std::uint32_t directory_entry_size = 6;
constexpr std::uint32_t item_entry_size = 25;
constexpr std::uint32_t menu_entry_size = 3;
// The most distinct 25-byte entries that a 64 KB image can hold: runs that overlap each
// other cannot give more real items than this, so the walk reads no more.
constexpr int item_entry_limit = static_cast<int>(image_size / item_entry_size);
constexpr int name_field = 80;
constexpr int value_names_field = 256;

// Bytes and words of the F000 image at 16-bit offsets that wrap within it.
std::uint8_t image_byte(std::uint32_t offset) { return f000_image[offset & 0xFFFF]; }
std::uint16_t image_word(std::uint32_t offset) { return f000_word(static_cast<std::uint16_t>(offset & 0xFFFF)); }

bool text_byte(std::uint8_t c) { return c >= 0x20 && c < 0x80; }
bool store_full() { return record_count >= store_records; }

void mark_group(unsigned group) {
  if (group < group_used.size()) group_used[group] = 1;
}

// The value names of record `index`: one string per value from min to max, each followed
// by its separator (1 selectable, 2 not), the list ended by 0 and cut to the 256-byte field.
void build_value_names(KORVAX_CLASS& store, int index, std::uint16_t offset, std::uint16_t min_value,
                       std::uint16_t max_value, std::uint8_t byte8, std::uint16_t flags) {
  if (byte8 > 128 || (flags & (flag_no_value_edit | flag_no_value_edit_2)) || !text_byte(image_byte(offset)) ||
      max_value < min_value || max_value - min_value > 16) {
    store.set_value_names_char(index, 0, 0);
    return;
  }
  int k = 0;
  std::uint32_t position = offset;
  for (std::uint32_t value = min_value; value <= max_value; ++value) {
    std::uint8_t c = image_byte(position);
    while (c >= 2) {
      if (k >= value_names_field - 2) {  // 254 bytes stored: separator and end, the list is full
        if (k == value_names_field - 2) store.set_value_names_char(index, k, 1);
        store.set_value_names_char(index, value_names_field - 1, 0);
        return;
      }
      store.set_value_names_char(index, k++, c);
      load_step();
      c = image_byte(++position);
    }
    if (k >= value_names_field - 1) {  // no room for another separator: end after the last one
      store.set_value_names_char(index, value_names_field - 1, 0);
      return;
    }
    store.set_value_names_char(index, k++, static_cast<std::uint8_t>(c + 1));
    ++position;
  }
  store.set_value_names_char(index, k, 0);
}

// Reads one item entry into record `record_count`. The entry's name decides whether the
// record is kept; a dropped entry writes nothing (the next entry takes the same index).
void read_item_entry(KORVAX_CLASS& store, std::uint16_t entry) {
  const std::uint16_t flags = image_word(entry);
  const std::uint16_t name_offset = image_word(entry + 2u);
  const std::uint8_t byte8 = image_byte(entry + 8u);
  const std::uint16_t value_names_offset = image_word(entry + 11u);
  const std::uint16_t min_value = image_word(entry + 13u);
  const std::uint16_t max_value = image_word(entry + 15u);
  const std::uint16_t tree_word = image_word(entry + 17u);
  const unsigned group = tree_word & 0x1F;
  const unsigned order = (tree_word >> 5) & 0x3F;
  const unsigned opened_group = tree_word >> 11;
  mark_group(group);

  // The name: up to 80 characters, ended by a control byte, a byte of 0x80 or above, or a
  // ':' that one of those follows (the ':' is not part of the name).
  std::array<std::uint8_t, name_field> name{};
  int length = 0;
  std::uint8_t end = 0;
  for (; length < name_field; ++length) {
    const std::uint32_t at = static_cast<std::uint32_t>(name_offset) + static_cast<std::uint32_t>(length);
    const std::uint8_t c = image_byte(at);
    if (!text_byte(c) || (c == ':' && !text_byte(image_byte(at + 1)))) {
      end = c;
      break;
    }
    name[static_cast<std::size_t>(length)] = c;
    load_step();
  }
  // A name of 80 characters keeps the record whatever its tree word.
  if (length < name_field && group == 0 && order == 0 && opened_group == 0) return;

  const int index = record_count;
  store.set_flags(index, flags);
  store.set_min_value(index, min_value);
  store.set_max_value(index, max_value);
  store.set_name_offset(index, name_offset);
  store.set_value_names_offset(index, value_names_offset);
  store.set_entry_offset(index, entry);
  store.set_entry_byte8(index, byte8);
  store.set_bios_default_mask(index, image_word(entry + 6u));
  store.set_setup_default_mask(index, image_word(entry + 9u));
  store.set_bios_default(index, image_word(entry + 19u));
  store.set_setup_default(index, image_word(entry + 21u));
  store.set_group(index, group);
  store.set_order(index, order);
  store.set_opened_group(index, opened_group);
  for (int k = 0; k < length; ++k) store.set_name_char(index, k, name[static_cast<std::size_t>(k)]);
  if (length == name_field) {
    store.set_name_length(index, name_field);
  } else {
    store.set_name_char(index, length, 0);
    store.set_name_end(index, end);
    store.set_name_length(index, static_cast<unsigned>(length));
    if (length == 0) store.set_name(index, "????");
  }
  build_value_names(store, index, value_names_offset, min_value, max_value, byte8, flags);
  ++record_count;
}

// Reads one menu-bar entry into record `record_count`; an empty text makes no record and
// writes nothing.
void read_menu_entry(KORVAX_CLASS& store, std::uint16_t entry) {
  std::uint8_t opened_group = image_byte(entry);
  if (opened_group == 0xFF) opened_group = 0;
  mark_group(opened_group);

  // The text: bytes 0x20-0x7F are stored, bytes of 0x80 and above are skipped (they take
  // no place in the name); a control byte, or a ':' before a byte below 0x14 or of 0x80 and
  // above, ends it. At most 80 bytes of the text are looked at.
  const std::uint32_t text = image_word(entry + 1u);
  std::array<std::uint8_t, name_field> name{};
  int length = 0;
  for (std::uint32_t p = 0; p < name_field; ++p) {
    const std::uint8_t c = image_byte(text + p);
    const std::uint8_t next = image_byte(text + p + 1);
    if (c < 0x20 || (c == ':' && (next < 0x14 || next >= 0x80))) break;
    if (c >= 0x80) continue;
    name[static_cast<std::size_t>(length++)] = c;
    load_step();
  }
  if (length == 0) return;  // an empty text makes no record (and renames none)

  const int index = record_count;
  store.set_flags(index, 0x0001);
  store.set_group(index, 0xFE);
  store.set_order(index, menu_entry_count);
  store.set_opened_group(index, opened_group);
  if (opened_group == 0) {
    store.set_name(index, " DUMMY MENU BAR ");
    store.set_name_length(index, 16);
  } else {
    for (int k = 0; k < length; ++k) store.set_name_char(index, k, name[static_cast<std::size_t>(k)]);
    if (length < name_field) store.set_name_char(index, length, 0);
    store.set_name_length(index, static_cast<unsigned>(length));
  }
  ++record_count;
  ++menu_entry_count;
}

}  // namespace

void reset_setup_state() {
  record_count = 1;
  menu_entry_count = 0;
  tree_levels = 0;
  tree_rows = 0;
  group_used.fill(0);
  clear_tree_grid();
}

void read_setup_screen() {
  read_bios_message();
  if (!item_store) return;
  KORVAX_CLASS& store = *item_store;
  int item_entries = 0;
  for (std::uint32_t d = image_word(directory_pointer); d + directory_entry_size <= image_size && !store_full();
       d += directory_entry_size) {
    load_step();
    const std::uint16_t first = image_word(d);
    const std::uint16_t second = image_word(d + 2);
    if (first == 0xFFFF) {
      const std::uint16_t end = image_word(d + 4);
      for (std::uint32_t m = second; m < end && !store_full() && menu_entry_count < 0xFF; m += menu_entry_size) {
        load_step();
        read_menu_entry(store, static_cast<std::uint16_t>(m));
      }
      break;
    }
    for (std::uint32_t e = first; e < second && !store_full() && item_entries < item_entry_limit;
         e += item_entry_size, ++item_entries) {
      load_step();
      read_item_entry(store, static_cast<std::uint16_t>(e));
    }
  }
}
