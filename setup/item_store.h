// KORVAX_CLASS: the item store, 360 records of 624 bytes in the work file korvax.tmp,
// read and written one field at a time (one seek and one transfer of the field's width).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>

constexpr int store_records = 360;
constexpr int record_size = 624;

using item_record = std::array<std::uint8_t, record_size>;

class KORVAX_CLASS {
 public:
  explicit KORVAX_CLASS(std::string file_name = "korvax.tmp");
  ~KORVAX_CLASS();
  KORVAX_CLASS(const KORVAX_CLASS&) = delete;
  KORVAX_CLASS& operator=(const KORVAX_CLASS&) = delete;

  const std::string& file_name() const { return path; }
  void flush();  // hands buffered changes to the file (for readers of the file itself)

  void read_record(int index);
  void write_record(int index, item_record record);

  void get_name(int index);
  void set_name(int index, const char* text);
  std::uint8_t get_name_char(int index, int k);
  void set_name_char(int index, int k, std::uint8_t c);
  void get_value_names(int index);
  void set_value_names(int index, const char* text);
  std::uint8_t get_value_names_char(int index, int k);
  void set_value_names_char(int index, int k, std::uint8_t c);
  void get_reserved_text(int index);
  void set_reserved_text(int index, const char* text);
  std::uint8_t get_reserved_text_char(int index, int k);
  void set_reserved_text_char(int index, int k, std::uint8_t c);

#define KORVAX_BYTE_FIELD(field)      \
  std::uint8_t get_##field(int index); \
  void set_##field(int index, unsigned value);
#define KORVAX_WORD_FIELD(field)       \
  std::uint16_t get_##field(int index); \
  void set_##field(int index, unsigned value);
  KORVAX_BYTE_FIELD(name_end)
  KORVAX_BYTE_FIELD(name_length)
  KORVAX_BYTE_FIELD(opened_group)
  KORVAX_BYTE_FIELD(order)
  KORVAX_BYTE_FIELD(group)
  KORVAX_WORD_FIELD(parent)
  KORVAX_BYTE_FIELD(level)
  KORVAX_BYTE_FIELD(child_count)
  KORVAX_WORD_FIELD(entry_offset)
  KORVAX_WORD_FIELD(name_offset)
  KORVAX_WORD_FIELD(value_names_offset)
  KORVAX_WORD_FIELD(reserved_word)
  KORVAX_WORD_FIELD(flags)
  KORVAX_WORD_FIELD(bios_default_mask)
  KORVAX_WORD_FIELD(setup_default_mask)
  KORVAX_WORD_FIELD(bios_default)
  KORVAX_WORD_FIELD(setup_default)
  KORVAX_WORD_FIELD(max_value)
  KORVAX_WORD_FIELD(min_value)
  KORVAX_BYTE_FIELD(entry_byte8)
#undef KORVAX_BYTE_FIELD
#undef KORVAX_WORD_FIELD

  item_record record_buffer{};
  std::array<char, 81> name_buffer{};
  std::array<char, 256> value_names_buffer{};
  std::array<char, 256> reserved_buffer{};

 private:
  // Seeks to byte `offset` of record `index` for a field of `width` bytes; false (nothing
  // to transfer) when the field does not lie inside the 360 records.
  bool seek_field(int index, int offset, int width);
  void read_field(int index, int offset, void* to, int width);
  void write_field(int index, int offset, const void* from, int width);
  unsigned read_number(int index, int offset, int width);
  void write_number(int index, int offset, int width, unsigned value);
  void write_text(int index, int offset, int width, const char* text);

  std::string path;
  std::FILE* file = nullptr;
};

// Offsets of the record fields.
namespace record_field {
constexpr int name = 0, value_names = 80, reserved_text = 336, name_end = 592, name_length = 593,
              opened_group = 594, order = 595, group = 596, parent = 597, level = 599, child_count = 600,
              entry_offset = 601, name_offset = 603, value_names_offset = 605, reserved_word = 607,
              flags = 609, bios_default_mask = 611, setup_default_mask = 613, bios_default = 615,
              setup_default = 617, max_value = 619, min_value = 621, entry_byte8 = 623;
}

// Bits of the flag word.
constexpr std::uint16_t flag_show_only = 0x0004, flag_disabled = 0x0008, flag_gap = 0x0010,
                        flag_no_value_edit = 0x0040, flag_no_value_edit_2 = 0x0200;

// The value held in a default word: default >> s for the mask's lowest set bit s (31 for 0).
std::uint16_t masked_value(std::uint16_t word, std::uint16_t mask);
std::uint16_t store_masked_value(std::uint16_t value, std::uint16_t mask);

// The program's one store (in the start directory); set up by the application at start.
extern KORVAX_CLASS* item_store;
extern std::uint16_t record_count;     // records in use including record 0
extern std::uint8_t menu_entry_count;  // records made from menu-bar entries
