// The write-back of the item records (names, value names, flag word, tree word, defaults)
// and of the power-on message into the F000 image, with the texts each record last wrote.
#include "setup/setup_writer.h"

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "image/f000_image.h"
#include "image/f000_texts.h"
#include "setup/item_store.h"

namespace {

constexpr int name_field = 80;
constexpr int value_names_field = 256;
constexpr std::uint16_t entry_tree_word = 17;
constexpr std::uint16_t entry_bios_default = 19;
constexpr std::uint16_t entry_setup_default = 21;
// Value names are written back only for entries whose byte 8 is at most this.
constexpr std::uint8_t value_names_write_limit = 80;
constexpr unsigned largest_group = 0x1F, largest_order = 0x3F;

// The meaningful part of a record's texts: the name up to its terminator (at most 80
// bytes) and the value-name list up to its final 0 (at most 256 bytes).
struct record_texts {
  std::string name;
  std::string value_names;
  bool operator==(const record_texts&) const = default;
};

// Per record index: the texts the F000 image holds for it (as loaded or last written).
std::vector<record_texts> written_texts;

record_texts texts_of(KORVAX_CLASS& store, int index) {
  record_texts texts;
  store.get_name(index);
  texts.name.assign(store.name_buffer.data(), strnlen(store.name_buffer.data(), name_field));
  store.get_value_names(index);
  texts.value_names.assign(store.value_names_buffer.data(),
                           strnlen(store.value_names_buffer.data(), value_names_field));
  return texts;
}

bool texts_changed(int index, const record_texts& now) {
  const auto at = static_cast<std::size_t>(index);
  return at >= written_texts.size() || !(written_texts[at] == now);
}

void put_byte(std::uint32_t offset, std::uint8_t value) { f000_image[offset & 0xFFFF] = value; }

// The name's characters up to its terminator, at most name_length, then blanks up to
// name_length; no terminator (the byte that ended the text in the image stays).
void write_name(const std::string& name, std::uint16_t offset, unsigned name_length) {
  const unsigned room = name_length > name_field ? name_field : name_length;
  for (unsigned k = 0; k < room; ++k)
    put_byte(std::uint32_t{offset} + k, k < name.size() ? static_cast<std::uint8_t>(name[k]) : 0x20);
}

bool value_names_writable(KORVAX_CLASS& store, int index, const std::string& value_names) {
  const std::uint16_t flags = store.get_flags(index);
  const std::uint16_t min_value = store.get_min_value(index);
  const std::uint16_t max_value = store.get_max_value(index);
  const auto first = value_names.empty() ? 0u : static_cast<unsigned char>(value_names[0]);
  return store.get_entry_byte8(index) <= value_names_write_limit &&
         (flags & (flag_no_value_edit | flag_no_value_edit_2)) == 0 && first >= 0x20 && first < 0x80 &&
         max_value >= min_value && max_value - min_value <= 16;
}

// The list up to its final 0 (not written): separator 1 becomes the end byte 0, separator
// 2 becomes 1, every other byte is written as it is.
void write_value_names(const std::string& value_names, std::uint16_t offset) {
  for (std::size_t k = 0; k < value_names.size(); ++k) {
    auto c = static_cast<std::uint8_t>(value_names[k]);
    if (c == 1) c = 0;
    else if (c == 2) c = 1;
    put_byte(std::uint32_t{offset} + static_cast<std::uint32_t>(k), c);
  }
}

int item_record_end() {
  const int end = static_cast<int>(record_count) - static_cast<int>(menu_entry_count);
  return end > store_records ? store_records : end;
}

}  // namespace

void remember_setup_texts() {
  written_texts.clear();
  if (!item_store) return;
  const int end = record_count > store_records ? store_records : record_count;
  for (int i = 0; i < end; ++i) written_texts.push_back(texts_of(*item_store, i));
}

int write_setup_screen() {
  if (!item_store) return 0;
  KORVAX_CLASS& store = *item_store;
  int unfitting = 0;
  for (int i = 1; i < item_record_end(); ++i) {
    const record_texts texts = texts_of(store, i);
    if (texts_changed(i, texts)) {
      if (texts.name != "????") write_name(texts.name, store.get_name_offset(i), store.get_name_length(i));
      if (value_names_writable(store, i, texts.value_names))
        write_value_names(texts.value_names, store.get_value_names_offset(i));
      if (static_cast<std::size_t>(i) >= written_texts.size()) written_texts.resize(static_cast<std::size_t>(i) + 1);
      written_texts[static_cast<std::size_t>(i)] = texts;
    }

    const std::uint16_t entry = store.get_entry_offset(i);
    set_f000_word(entry, store.get_flags(i));
    const unsigned group = store.get_group(i), order = store.get_order(i), opened = store.get_opened_group(i);
    if (group <= largest_group && order <= largest_order && opened <= largest_group) {
      set_f000_word(static_cast<std::uint16_t>(entry + entry_tree_word),
                    static_cast<std::uint16_t>(((opened * 64) + order) * 32 + group));
    } else {
      ++unfitting;
    }
    set_f000_word(static_cast<std::uint16_t>(entry + entry_bios_default), store.get_bios_default(i));
    set_f000_word(static_cast<std::uint16_t>(entry + entry_setup_default), store.get_setup_default(i));
  }
  return unfitting;
}

void write_bios_message() {
  const std::size_t length = strnlen(bios_message.data(), bios_message.size() - 1);
  for (std::size_t k = 0; k < length; ++k)
    f000_image[message_text_offset + k] = static_cast<std::uint8_t>(bios_message[k]);
  f000_image[message_text_offset + length] = 0;
  f000_image[message_length_offset] = static_cast<std::uint8_t>((2 * (static_cast<int>(length) - 1)) & 0xFF);
}
