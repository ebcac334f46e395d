// Writing the item records back into the F000 image: names padded and bounded, value names
// under their conditions, shared texts, tree words that do not fit, menu-bar records.
#include <cstring>

#include "image/f000_texts.h"
#include "setup/setup_writer.h"
#include "tests/setup/setup_test_support.h"

namespace {

using SETUP_WRITER_TEST = SETUP_STORE_TEST;

std::string image_bytes(std::uint16_t offset, std::size_t length) {
  std::string out;
  for (std::size_t k = 0; k < length; ++k) out += static_cast<char>(f000_image[static_cast<std::uint16_t>(offset + k)]);
  return out;
}

TEST_F(SETUP_WRITER_TEST, UnchangedRecordsWriteBackTheBytesTheyCameFrom) {
  const built_f000 built = load(demo_layout());
  const f000_array before = f000_image;
  EXPECT_EQ(write_setup_screen(), 0);
  // Only the order fields may change (renumbered on load); the demo's orders already run
  // 0, 1, 2 ... within each group.
  EXPECT_EQ(f000_image, before);
  (void)built;
}

TEST_F(SETUP_WRITER_TEST, NamesArePaddedToTheirLengthAndNeverWrittenBeyond) {
  fixture_item longer = item_in(1, 0, "Twenty chars of name");
  fixture_item empty = item_in(1, 1, "");
  const built_f000 built = load(layout_with({longer, empty, item_in(1, 2, "Menu opened")}, {menu_entry(1, "Main")}));
  const int a = find("Twenty chars of name");
  const int q = find("????");
  const int menu = find("Main");
  ASSERT_NE(a, 0);
  ASSERT_NE(q, 0);
  ASSERT_NE(menu, 0);
  const std::uint16_t text = store->get_name_offset(a);
  const std::uint8_t after = f000_image[text + 20];

  store->set_name(a, "Four");
  store->set_name(menu, "Renamed menu");
  const f000_array before = f000_image;
  write_setup_screen();
  EXPECT_EQ(image_bytes(text, 21), "Four" + std::string(16, ' ') + static_cast<char>(after));
  // Menu-bar records and "????" items leave their texts alone.
  for (std::size_t k = 0; k < f000_image.size(); ++k) {
    if (k >= text && k < text + 20u) continue;
    ASSERT_EQ(f000_image[k], before[k]) << std::hex << k;
  }

  // A name longer than the room the image has is cut at name_length.
  store->set_name(a, "A name far longer than the twenty characters");
  write_setup_screen();
  EXPECT_EQ(image_bytes(text, 21), std::string("A name far longer th") + static_cast<char>(after));
}

TEST_F(SETUP_WRITER_TEST, ValueNamesAreWrittenOnlyUnderTheirConditions) {
  struct names_case {
    const char* what;
    std::uint8_t byte8;
    std::uint16_t flags;
    bool written;
  };
  for (const auto& c : std::vector<names_case>{{"byte 8 of 80", 80, 0, true},
                                               {"byte 8 of 81", 81, 0, false},
                                               {"flag 0x0040", 0, flag_no_value_edit, false},
                                               {"flag 0x0200", 0, flag_no_value_edit_2, false}}) {
    SCOPED_TRACE(c.what);
    fixture_item item = item_in(1, 0, "Item");
    item.value_names = value_strings({"Off", "On"});
    item.max_value = 1;
    item.entry_byte8 = c.byte8;
    load(layout_with({item}));
    const int i = find("Item");
    // The reader skips names of a flagged item: give the record some, as an edit might.
    store->set_value_names(i, "Off\x01" "On\x02");
    store->set_flags(i, c.flags);
    const std::uint16_t names = store->get_value_names_offset(i);
    const std::string before = image_bytes(names, 7);
    write_setup_screen();
    EXPECT_EQ(image_bytes(names, 7), c.written ? std::string("Off\0On\x01", 7) : before);
  }
}

TEST_F(SETUP_WRITER_TEST, AnEditThroughOneOfTwoItemsSharingTextIsKept) {
  fixture_item first = item_in(1, 0, "First");
  first.value_names = value_strings({"Slow", "Fast"});
  first.max_value = 1;
  first.value_names_at = 0x5000;
  fixture_item second = first;
  second.text = "Second";
  second.order = 1;
  // Both entries point at one copy of the strings, written where the builder lays out none.
  built_f000 built = build_f000(layout_with({first, second}));
  fixture_bytes(built.image, 0x5000, value_strings({"Slow", "Fast"}));
  load(built.image);
  const int a = find("First");
  const int b = find("Second");
  ASSERT_LT(a, b);
  ASSERT_EQ(store->get_value_names_offset(a), store->get_value_names_offset(b));

  // Made non-selectable through the lower record, the higher one left as it was.
  store->set_value_names_char(a, 4, 2);
  write_setup_screen();
  EXPECT_EQ(image_bytes(0x5000, 10), std::string("Slow\x01" "Fast\0", 10));
  // A second write (a save tried again) keeps it too.
  write_setup_screen();
  EXPECT_EQ(image_bytes(0x5000, 10), std::string("Slow\x01" "Fast\0", 10));
  // Then edited through the higher record: the last edit stands.
  store->set_value_names(b, "Slow\x01" "Fast\x02");
  write_setup_screen();
  EXPECT_EQ(image_bytes(0x5000, 10), std::string("Slow\0Fast\x01", 10));
}

TEST_F(SETUP_WRITER_TEST, FlagsTreeWordAndDefaultsGoToTheirEntryBytes) {
  fixture_item item = item_in(3, 0, "Item", 5);
  item.bios_default = 0x1234;
  item.setup_default = 0x0042;
  const built_f000 built = load(layout_with({item, item_in(5, 0, "Child")}));
  const int i = find("Item");
  const std::uint16_t entry = built.entry_offsets[0][0];
  store->set_flags(i, 0x0008);
  store->set_group(i, 7);
  store->set_order(i, 63);
  store->set_bios_default(i, 0xBEEF);
  store->set_setup_default(i, 0x0001);
  const f000_array before = f000_image;
  EXPECT_EQ(write_setup_screen(), 0);
  EXPECT_EQ(f000_word(entry), 0x0008);
  EXPECT_EQ(f000_word(static_cast<std::uint16_t>(entry + 17)), tree_word(7, 63, 5));
  EXPECT_EQ(f000_word(static_cast<std::uint16_t>(entry + 19)), 0xBEEF);
  EXPECT_EQ(f000_word(static_cast<std::uint16_t>(entry + 21)), 0x0001);
  for (int k = 2; k < 17; ++k) EXPECT_EQ(f000_image[entry + k], before[entry + k]) << k;
  for (int k = 23; k < 25; ++k) EXPECT_EQ(f000_image[entry + k], before[entry + k]) << k;
}

TEST_F(SETUP_WRITER_TEST, ATreeWordThatDoesNotFitItsBitsIsNotWritten) {
  struct fit_case {
    const char* what;
    unsigned group, order, opened;
  };
  for (const auto& c : std::vector<fit_case>{{"order 64", 1, 64, 0},
                                             {"group 0xFE (top level)", 0xFE, 0, 0},
                                             {"group 32", 32, 0, 0},
                                             {"opened group 32", 1, 0, 32}}) {
    SCOPED_TRACE(c.what);
    const built_f000 built = load(layout_with({item_in(1, 0, "Item", 2), item_in(2, 0, "Child")}));
    const int i = find("Item");
    const std::uint16_t entry = built.entry_offsets[0][0];
    const std::uint16_t old_word = f000_word(static_cast<std::uint16_t>(entry + 17));
    store->set_group(i, c.group);
    store->set_order(i, c.order);
    store->set_opened_group(i, c.opened);
    store->set_flags(i, 0x0004);
    EXPECT_EQ(write_setup_screen(), 1);
    EXPECT_EQ(f000_word(static_cast<std::uint16_t>(entry + 17)), old_word);
    EXPECT_EQ(f000_word(entry), 0x0004);  // the rest of the entry is written
  }
}

TEST_F(SETUP_WRITER_TEST, PowerOnMessageAndItsLengthByte) {
  struct message_case {
    std::string text;
    std::uint8_t length_byte;
  };
  for (const auto& c : std::vector<message_case>{{"", 0xFE}, {"A", 0x00}, {"Hello", 0x08},
                                                 {std::string(79, 'x'), 0x9C}}) {
    SCOPED_TRACE(c.text);
    f000_image.fill(0x55);
    bios_message.fill(0);
    std::snprintf(bios_message.data(), bios_message.size(), "%s", c.text.c_str());
    write_bios_message();
    const std::size_t n = c.text.size();
    EXPECT_EQ(image_bytes(0xE0C1, n), c.text);
    EXPECT_EQ(f000_image[0xE0C1 + n], 0);
    EXPECT_EQ(f000_image[0xE0C1 + n + 1], 0x55);
    EXPECT_EQ(f000_image[0xE0C0], c.length_byte);
    EXPECT_EQ(f000_image[0xE0BF], 0x55);
  }
}

}  // namespace
