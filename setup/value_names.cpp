// The names of an item's values as the boxes see them: looking a name up by number in the
// item's list (names ended by separator 1 or 2), its status, and overwriting it in place.
#include <algorithm>
#include <cstring>

#include "setup/item_boxes.h"
#include "setup/item_store.h"

namespace {
constexpr int value_names_size = 256;
constexpr std::uint8_t list_end = 0, selectable = 1, non_selectable = 2;
constexpr std::uint8_t no_name = 0xFF;

struct name_place {
  int start = -1;  // position of the name's first character in the field; -1: no such name
  int length = 0;
  std::uint8_t separator = no_name;
};

// The item has value names for the boxes unless its limits are reversed (unsigned) or its
// value is fixed by flag 0x0200.
bool has_value_list(int item) {
  if (item_store->get_max_value(item) < item_store->get_min_value(item)) return false;
  return (item_store->get_flags(item) & flag_no_value_edit_2) == 0;
}

// Where name n lies: only bytes 1 and 2 end a name, a 0 ends the list; a name that the
// field ends before its separator is no name.
name_place find_value_name(int item, int n) {
  name_place place;
  if (n < 0 || !has_value_list(item)) return place;
  item_store->get_value_names(item);
  const auto& list = item_store->value_names_buffer;
  int start = 0, number = 0;
  for (int k = 0; k < value_names_size; ++k) {
    const auto byte = static_cast<std::uint8_t>(list[static_cast<std::size_t>(k)]);
    if (byte == list_end) break;
    if (byte != selectable && byte != non_selectable) continue;
    if (number == n) {
      place.start = start;
      place.length = k - start;
      place.separator = byte;
      return place;
    }
    ++number;
    start = k + 1;
  }
  return place;
}
}  // namespace

std::uint8_t value_name(int item, int n, char* buffer) {
  const name_place place = find_value_name(item, n);
  if (place.start < 0) return no_name;
  const int shown = std::min(place.length, value_name_buffer_size - 1);
  std::memcpy(buffer, item_store->value_names_buffer.data() + place.start, static_cast<std::size_t>(shown));
  buffer[shown] = 0;
  return place.separator;
}

std::uint8_t value_name_status(int item, int n) { return find_value_name(item, n).separator; }

bool set_value_name_status(int item, int n, std::uint8_t status) {
  if (status != selectable && status != non_selectable) return false;  // any other byte breaks the list
  const name_place place = find_value_name(item, n);
  if (place.start < 0) return false;
  item_store->set_value_names_char(item, place.start + place.length, status);
  return true;
}

void replace_value_name(int item, int n, const char* text) {
  const name_place place = find_value_name(item, n);
  if (place.start < 0) return;
  const std::size_t given = text ? std::strlen(text) : 0;
  for (int k = 0; k < place.length; ++k) {
    char c = static_cast<std::size_t>(k) < given ? text[k] : ' ';
    // A separator byte inside the text would split the name in two.
    if (c == static_cast<char>(selectable) || c == static_cast<char>(non_selectable)) c = ' ';
    item_store->set_value_names_char(item, place.start + k, static_cast<std::uint8_t>(c));
  }
}

bool value_name_text(int item, int n, std::string& text) {
  const name_place place = find_value_name(item, n);
  if (place.start < 0) return false;
  text.assign(item_store->value_names_buffer.data() + place.start, static_cast<std::size_t>(place.length));
  return true;
}
