// KORVAX_CLASS: the item store, 360 records of 624 bytes in the work file korvax.tmp,
// read and written one field at a time (one seek and one transfer of the field's width).
#pragma once
#include <array>
#include <cstdint>
#include <cstdio>
#include <string>
#include <type_traits>

#include "platform/files.h"

constexpr int store_records = 360;
constexpr int record_size = 624;

using item_record = std::array<std::uint8_t, record_size>;

// The item record, one row a field in the order of the record: name, offset, width (bytes).
// Text fields name the shared buffer that their getter fills. This one table gives the
// accessors, the offsets in record_field and the list record_fields (korvax6-dump).
#define KORVAX_RECORD_FIELDS(TEXT, NUMBER)       \
  TEXT(name, 0, 80, name_buffer)                 \
  TEXT(value_names, 80, 256, value_names_buffer) \
  TEXT(reserved_text, 336, 256, reserved_buffer) \
  NUMBER(name_end, 592, 1)                       \
  NUMBER(name_length, 593, 1)                    \
  NUMBER(opened_group, 594, 1)                   \
  NUMBER(order, 595, 1)                          \
  NUMBER(group, 596, 1)                          \
  NUMBER(parent, 597, 2)                         \
  NUMBER(level, 599, 1)                          \
  NUMBER(child_count, 600, 1)                    \
  NUMBER(entry_offset, 601, 2)                   \
  NUMBER(name_offset, 603, 2)                    \
  NUMBER(value_names_offset, 605, 2)             \
  NUMBER(reserved_word, 607, 2)                  \
  NUMBER(flags, 609, 2)                          \
  NUMBER(bios_default_mask, 611, 2)              \
  NUMBER(setup_default_mask, 613, 2)             \
  NUMBER(bios_default, 615, 2)                   \
  NUMBER(setup_default, 617, 2)                  \
  NUMBER(max_value, 619, 2)                      \
  NUMBER(min_value, 621, 2)                      \
  NUMBER(entry_byte8, 623, 1)

// Offsets of the record fields.
namespace record_field {
#define KORVAX_FIELD_OFFSET(field, offset, ...) constexpr int field = offset;
KORVAX_RECORD_FIELDS(KORVAX_FIELD_OFFSET, KORVAX_FIELD_OFFSET)
#undef KORVAX_FIELD_OFFSET
}  // namespace record_field

enum class field_kind : std::uint8_t { text, number };
struct record_field_entry {
  const char* name;
  int offset;
  int width;
  field_kind kind;
};

// Every field of the record, in the order of the record.
inline constexpr std::array record_fields = {
#define KORVAX_TEXT_ENTRY(field, offset, width, buffer) record_field_entry{#field, offset, width, field_kind::text},
#define KORVAX_NUMBER_ENTRY(field, offset, width) record_field_entry{#field, offset, width, field_kind::number},
    KORVAX_RECORD_FIELDS(KORVAX_TEXT_ENTRY, KORVAX_NUMBER_ENTRY)
#undef KORVAX_TEXT_ENTRY
#undef KORVAX_NUMBER_ENTRY
};

// The fields follow each other without a gap and fill the record exactly; number fields
// are bytes or 16-bit words, text fields at most 256 bytes.
static_assert(
    [] {
      int end = 0;
      for (const auto& field : record_fields) {
        if (field.offset != end || field.width <= 0) return false;
        if (field.kind == field_kind::number && field.width != 1 && field.width != 2) return false;
        if (field.kind == field_kind::text && field.width > 256) return false;  // write_text's room
        end += field.width;
      }
      return end == record_size;
    }(),
    "the record table must cover the 624-byte record without gaps");

// What a number getter answers: a byte field as 8 bits, a word field as 16.
template <int width>
using record_number = std::conditional_t<width == 1, std::uint8_t, std::uint16_t>;

class KORVAX_CLASS {
 public:
  explicit KORVAX_CLASS(std::string file_name = "korvax.tmp");
  ~KORVAX_CLASS();
  KORVAX_CLASS(const KORVAX_CLASS&) = delete;
  KORVAX_CLASS& operator=(const KORVAX_CLASS&) = delete;

  const std::string& file_name() const { return path; }
  // Hands buffered changes to the file (for readers of the file itself); a failure ends the
  // program as a write failure does.
  void flush();

  void read_record(int index);
  void write_record(int index, item_record record);

  // The accessors of every field of the record table: get_<field> and set_<field>, and
  // for the text fields get_<field>_char and set_<field>_char as well.
#define KORVAX_TEXT_ACCESSORS(field, offset, width, buffer)                                            \
  void get_##field(int index) { read_text(index, offset, width, buffer.data(), buffer.size()); }       \
  void set_##field(int index, const char* text) { write_text(index, offset, width, text); }            \
  std::uint8_t get_##field##_char(int index, int k) { return read_text_char(index, offset, width, k); } \
  void set_##field##_char(int index, int k, std::uint8_t c) { write_text_char(index, offset, width, k, c); }
#define KORVAX_NUMBER_ACCESSORS(field, offset, width)                                                  \
  record_number<width> get_##field(int index) {                                                        \
    return static_cast<record_number<width>>(read_number(index, offset, width));                       \
  }                                                                                                    \
  void set_##field(int index, unsigned value) { write_number(index, offset, width, value); }
  KORVAX_RECORD_FIELDS(KORVAX_TEXT_ACCESSORS, KORVAX_NUMBER_ACCESSORS)
#undef KORVAX_TEXT_ACCESSORS
#undef KORVAX_NUMBER_ACCESSORS

  // Any number field of the table by its entry (the low byte or the 16-bit word).
  unsigned get_number(int index, const record_field_entry& field) {
    return read_number(index, field.offset, field.width);
  }

  item_record record_buffer{};
  std::array<char, 81> name_buffer{};
  std::array<char, 256> value_names_buffer{};
  std::array<char, 256> reserved_buffer{};

 private:
  // A text field: the whole field into `buffer` (with a terminator when the buffer has room
  // for one after it), or one byte at position k (0 to width - 1; others are ignored).
  void read_text(int index, int offset, int width, char* buffer, std::size_t buffer_size);
  std::uint8_t read_text_char(int index, int offset, int width, int k);
  void write_text_char(int index, int offset, int width, int k, std::uint8_t c);

  // Seeks to byte `offset` of record `index` for a field of `width` bytes; false (nothing
  // to transfer) when the field does not lie inside the 360 records. A seek that fails
  // (it writes out what is buffered) ends the program like a failed write.
  bool seek_field(int index, int offset, int width);
  void read_field(int index, int offset, void* to, int width);
  void write_field(int index, int offset, const void* from, int width);
  unsigned read_number(int index, int offset, int width);
  void write_number(int index, int offset, int width, unsigned value);
  void write_text(int index, int offset, int width, const char* text);

  std::string path;
  FILE_HANDLE file;
  int signal_slot = -1;  // the file's place among the paths a stop signal deletes
};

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
// Records made from menu-bar entries follow every ordinary item in the store: true for
// those, which the save never writes back.
bool menu_bar_record(int index);

#undef KORVAX_RECORD_FIELDS
