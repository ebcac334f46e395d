// Tests of the item store: the fresh work file, field round trips, whole records, text
// fields, calls outside the 360 records, masked values, creation failure and deletion.
#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/setup/setup_test_support.h"

namespace {

// The bytes are read through a separate stream, so anything the store still buffers must reach the
// disk first. The null check on item_store lets the function run when no store is set.
std::vector<char> file_bytes(const std::filesystem::path& path) {
  if (item_store) item_store->flush();
  std::ifstream in(path, std::ios::binary);
  return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// An empty vector also passes, so a size check has to stand beside this one wherever the length
// matters.
bool all_zero(const std::vector<char>& bytes) {
  for (char c : bytes)
    if (c != 0) return false;
  return true;
}

using ITEM_STORE_TEST = SETUP_STORE_TEST;

// 224640 is 360 records of 624 bytes each.
TEST_F(ITEM_STORE_TEST, FreshStoreIs224640ZeroBytes) {
  const auto bytes = file_bytes(store->file_name());
  EXPECT_EQ(bytes.size(), 224640u);
  EXPECT_TRUE(all_zero(bytes));
}

struct number_field {
  const char* name;
  int offset;
  int width;
  // The setters share one signature and fit a member pointer. The getters go through a plain
  // function pointer whose wrapper widens each result to unsigned, so byte and word fields can sit
  // in one table.
  void (KORVAX_CLASS::*set)(int, unsigned);
  unsigned (*get)(KORVAX_CLASS&, int);
};

// The argument is both turned into text and pasted into names, so record_field::f, set_f and get_f
// must exist under exactly that spelling. The lambda captures nothing, which is what allows it to
// convert to the function pointer.
#define BYTE_FIELD(f) \
  number_field { #f, record_field::f, 1, &KORVAX_CLASS::set_##f, [](KORVAX_CLASS& s, int i) -> unsigned { return s.get_##f(i); } }
#define WORD_FIELD(f) \
  number_field { #f, record_field::f, 2, &KORVAX_CLASS::set_##f, [](KORVAX_CLASS& s, int i) -> unsigned { return s.get_##f(i); } }

const std::vector<number_field> number_fields = {
    BYTE_FIELD(name_end),        BYTE_FIELD(name_length),        BYTE_FIELD(opened_group),
    BYTE_FIELD(order),           BYTE_FIELD(group),              WORD_FIELD(parent),
    BYTE_FIELD(level),           BYTE_FIELD(child_count),        WORD_FIELD(entry_offset),
    WORD_FIELD(name_offset),     WORD_FIELD(value_names_offset), WORD_FIELD(reserved_word),
    WORD_FIELD(flags),           WORD_FIELD(bios_default_mask),  WORD_FIELD(setup_default_mask),
    WORD_FIELD(bios_default),    WORD_FIELD(setup_default),      WORD_FIELD(max_value),
    WORD_FIELD(min_value),       BYTE_FIELD(entry_byte8)};

// Each field is written alone into an otherwise zero record and then checked three ways: through
// its getter, through the same field of both neighbouring records, and against the full record
// image, where an overlap with another field would show.
TEST_F(ITEM_STORE_TEST, EveryNumberFieldRoundTripsAtItsOffsetOnly) {
  for (const auto& f : number_fields) {
    SCOPED_TRACE(f.name);
    // An inner index, so that records 136 and 138 both exist for the neighbour checks.
    const int index = 137;
    (store.get()->*f.set)(index, 0x12ABCD);  // only the low byte or word is written
    const unsigned expected = f.width == 1 ? 0xCD : 0xABCD;
    EXPECT_EQ(f.get(*store, index), expected);
    EXPECT_EQ(f.get(*store, index - 1), 0u);
    EXPECT_EQ(f.get(*store, index + 1), 0u);
    store->read_record(index);
    item_record want{};
    // Words are stored low byte first: 0xABCD puts 0xCD at the offset and 0xAB right after it.
    want[static_cast<std::size_t>(f.offset)] = 0xCD;
    if (f.width == 2) want[static_cast<std::size_t>(f.offset + 1)] = 0xAB;
    EXPECT_EQ(store->record_buffer, want);
    // The zero record removes this field's value. Without it the next field's whole-record
    // comparison would fail, and so would the final check of the file.
    store->write_record(index, item_record{});
  }
  EXPECT_TRUE(all_zero(file_bytes(store->file_name())));
}

TEST_F(ITEM_STORE_TEST, TextFieldsRoundTrip) {
  store->set_name(5, "????");
  store->get_name(5);
  EXPECT_STREQ(store->name_buffer.data(), "????");

  // Eighty characters fill the name field completely and leave no room in the record for a
  // terminating zero.
  const std::string eighty(80, 'N');
  store->set_name(6, eighty.c_str());
  store->get_name(6);
  EXPECT_EQ(std::string(store->name_buffer.data()), eighty);  // the buffer's 81st byte ends it
  EXPECT_EQ(store->get_value_names_char(6, 0), 0);              // nothing spilled past the field

  store->set_name_char(7, 3, 'x');
  EXPECT_EQ(store->get_name_char(7, 3), 'x');

  // The bytes 1 and 2 are ordinary content here; only a zero byte ends the text, so both must come
  // back.
  const std::string names = std::string("Off\1On\2");
  store->set_value_names(8, names.c_str());
  store->get_value_names(8);
  EXPECT_EQ(std::string(store->value_names_buffer.data()), names);
  // Index 255 is the last byte of the value names, and the reserved text begins directly behind
  // it, which is why its first character is checked next.
  store->set_value_names_char(8, 255, 'z');
  EXPECT_EQ(store->get_value_names_char(8, 255), 'z');
  EXPECT_EQ(store->get_reserved_text_char(8, 0), 0);

  store->set_reserved_text(9, "kept");
  store->get_reserved_text(9);
  EXPECT_STREQ(store->reserved_buffer.data(), "kept");
  store->set_reserved_text_char(9, 255, 'r');
  EXPECT_EQ(store->get_reserved_text_char(9, 255), 'r');
  EXPECT_EQ(store->get_name_end(9), 0);
}

TEST_F(ITEM_STORE_TEST, SettingATextClearsTheRestOfTheField) {
  store->set_name(3, std::string(60, 'A').c_str());
  store->set_name(3, "Short");
  // "Short" fills positions 0 to 4, so 5 to 59 would still hold an 'A' if only the new text were
  // written.
  for (int k = 5; k < 80; ++k) EXPECT_EQ(store->get_name_char(3, k), 0) << k;
}

// Valid record indexes are 0 to 359. The calls before the file is read all lie outside a record or
// a field, and each carries a nonzero value, so a write that got through would leave a nonzero
// byte or a longer file.
TEST_F(ITEM_STORE_TEST, CallsOutsideTheRecordsAreIgnored) {
  store->set_flags(360, 0xFFFF);
  store->set_flags(-1, 0xFFFF);
  store->set_name(360, "outside");
  store->set_name_char(0, 80, 'x');   // the first byte of the value names
  store->set_name_char(0, -1, 'x');
  store->set_value_names_char(0, 256, 'x');
  store->set_reserved_text_char(359, 256, 'x');  // would be the name_end byte
  // Record 360 would start at byte 224640, exactly at the end of the file, and would make it grow.
  store->write_record(360, item_record{1, 2, 3});
  const auto bytes = file_bytes(store->file_name());
  EXPECT_EQ(bytes.size(), 224640u);
  EXPECT_TRUE(all_zero(bytes));

  store->set_flags(359, 0x1234);  // the last record is inside
  EXPECT_EQ(store->get_flags(359), 0x1234);
  EXPECT_EQ(store->get_flags(360), 0);
  EXPECT_EQ(store->get_name_char(359, 80), 0);
  EXPECT_EQ(file_bytes(store->file_name()).size(), 224640u);
  // The buffer is filled with sevens first, so the comparison proves that a read outside the
  // records clears it rather than leaving the old content.
  store->record_buffer.fill(7);
  store->read_record(400);
  EXPECT_EQ(store->record_buffer, item_record{});
}

TEST_F(ITEM_STORE_TEST, WholeRecordsRoundTrip) {
  item_record record{};
  // Because 7 is odd, any 256 neighbouring bytes are all different, so a shifted or swapped byte
  // is noticed.
  for (std::size_t k = 0; k < record.size(); ++k) record[k] = static_cast<std::uint8_t>(k * 7 + 1);
  store->write_record(200, record);
  store->read_record(200);
  EXPECT_EQ(store->record_buffer, record);
  // The flags word lies at offset 609. The pattern gives 0xA8 there and 0xAF at 610, so the getter
  // must return 0xAFA8.
  EXPECT_EQ(store->get_flags(200), record[609] | (record[610] << 8));
  store->read_record(201);
  EXPECT_EQ(store->record_buffer, item_record{});
}

TEST_F(ITEM_STORE_TEST, DestructionDeletesTheWorkFile) {
  // The path is copied because the store is gone by the time the file is looked for.
  const std::string path = store->file_name();
  ASSERT_TRUE(std::filesystem::exists(path));
  // Cleared before the store is destroyed, since file_bytes uses item_store whenever it is not
  // null.
  item_store = nullptr;
  store.reset();
  EXPECT_FALSE(std::filesystem::exists(path));
}

// The constructor runs in a child process, because it is expected to end the program with code 1.
// The death test matches only what arrives on stderr, so stdout is redirected there first. The
// missing directory makes creating the file fail.
TEST(ITEM_STORE_FAILURE_TEST, UncreatableFileEndsWithTheMessage) {
  EXPECT_EXIT(
      {
        std::freopen("/dev/stderr", "w", stdout);
        KORVAX_CLASS store("/nonexistent-korvax-dir/korvax.tmp");
      },
      ::testing::ExitedWithCode(1), "Can't open file korvax.tmp !");
}

// The two tests below read the rows in opposite directions: the first takes word and expects
// value, the second takes value and expects word.
struct masked_case {
  std::uint16_t word, mask, value;
};

// The word is shifted but not cut to the mask: 0x0F00 with mask 0x0100 moves down 8 places and
// gives 0x0F, although the mask has a single bit.
TEST(MASKED_VALUE_TEST, ValueIsTheWordShiftedByTheMasksLowestBit) {
  const masked_case cases[] = {
      {0x0030, 0x0030, 3}, {0x0005, 0x0007, 5}, {0x8000, 0x8000, 1}, {0xC000, 0xC000, 3},
      {0x1234, 0x0000, 0},  // no set bit: shift 31, the value reads as 0
      {0x0F00, 0x0100, 0x0F}, {0xFFFF, 0x0001, 0xFFFF}};
  for (const auto& c : cases) EXPECT_EQ(masked_value(c.word, c.mask), c.value) << std::hex << c.word << " " << c.mask;
}

// For mask 0x8000 the shift is 15, so 1 becomes 0x8000, while 2 becomes 0x10000 and leaves 0 in
// the 16-bit word.
TEST(MASKED_VALUE_TEST, StoringShiftsIntoTheMask) {
  const masked_case cases[] = {
      {0x0030, 0x0030, 3}, {0x8000, 0x8000, 1}, {0x0000, 0x0000, 7},  // mask 0 stores 0
      {0x0800, 0x0800, 0x0001}, {0x0000, 0x8000, 0x0002}};          // bits beyond 16 are lost
  for (const auto& c : cases)
    EXPECT_EQ(store_masked_value(c.value, c.mask), c.word) << std::hex << c.value << " " << c.mask;
}

TEST_F(ITEM_STORE_TEST, DefaultRoundTripsAndShowsItsMaskedValue) {
  store->set_bios_default_mask(4, 0x0060);
  // The lowest bit of 0x0060 is bit 5, so 2 is stored as 2 << 5 = 0x0040, and reading shifts it
  // back to 2.
  store->set_bios_default(4, store_masked_value(2, 0x0060));
  EXPECT_EQ(store->get_bios_default(4), 0x0040);
  EXPECT_EQ(masked_value(store->get_bios_default(4), store->get_bios_default_mask(4)), 2);
}

}  // namespace
