// Tests of looking up, re-marking and overwriting an item's value names: separators 1 and 2,
// missing names, items without names for the boxes, names longer than the boxes' buffer.
#include <cstring>

#include "setup/item_boxes.h"
#include "tests/setup/setup_test_support.h"

namespace {

using VALUE_NAMES_TEST = SETUP_STORE_TEST;

// Puts an item on page 1 whose names carry their own separators: an entry of 0 in `ends` becomes
// separator 1 and an entry of 1 becomes separator 2, so {0, 0, 1} stores Off\1On\1Auto\2. With
// `ends` empty each name gets separator 1.
fixture_item named_item(unsigned order, const std::string& text, const std::vector<std::string>& names,
                        const std::vector<std::uint8_t>& ends, unsigned min_value, unsigned max_value) {
  fixture_item item = item_in(1, order, text);
  item.value_names = value_strings(names, ends);
  item.min_value = static_cast<std::uint16_t>(min_value);
  item.max_value = static_cast<std::uint16_t>(max_value);
  return item;
}

const std::string long_name = "Twenty-five characters!!!";  // 25 characters

struct lookup_case {
  const char* what;
  const char* item;
  int n;
  std::uint8_t separator;  // 0xFF: no name
  std::string shown;       // the buffer afterwards ("untouched" when there is no name)
};

// Each item stands for one shape of list: mixed separators, a min_value above 0, a name over 20
// characters, an empty name between two others, and no list at all.
class VALUE_NAME_LOOKUP_TEST : public VALUE_NAMES_TEST {
 protected:
  void load_items() {
    load(layout_with({
        named_item(0, "Three", {"Off", "On", "Auto"}, {0, 0, 1}, 0, 2),
        named_item(1, "Offset", {"Five", "Six"}, {1, 0}, 5, 6),
        named_item(2, "Long", {long_name, "Short"}, {}, 0, 1),
        named_item(3, "Empty middle", {"A", "", "C"}, {0, 1, 0}, 0, 2),
        named_item(4, "No names", {}, {}, 0, 0),
    }));
  }
};

TEST_F(VALUE_NAME_LOOKUP_TEST, NamesAreFoundByNumberWithTheirSeparator) {
  load_items();
  // The number n counts from 0 in the list and is not the item's value: with limits 5 to 6, "Five"
  // is name 0 and asking for 5 finds nothing.
  const lookup_case cases[] = {
      {"first name, separator 1", "Three", 0, 1, "Off"},
      {"last name, separator 2", "Three", 2, 2, "Auto"},
      {"past the last name", "Three", 3, 0xFF, "untouched"},
      {"negative number", "Three", -1, 0xFF, "untouched"},
      {"min_value 5: name 0 is the first", "Offset", 0, 2, "Five"},
      {"min_value 5: name 1", "Offset", 1, 1, "Six"},
      {"min_value 5: no name 5", "Offset", 5, 0xFF, "untouched"},
      {"longer than 20: cut to 20", "Long", 0, 1, long_name.substr(0, 20)},
      {"after a long name", "Long", 1, 1, "Short"},
      {"an empty name is a name", "Empty middle", 1, 2, ""},
      {"after an empty name", "Empty middle", 2, 1, "C"},
      {"empty list", "No names", 0, 0xFF, "untouched"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const int i = find(c.item);
    // An answer of 0 counts as not found, so a misspelt item name stops here instead of testing
    // item 0.
    ASSERT_NE(i, 0);
    // The buffer is larger than the 21 bytes a lookup may use and starts zeroed. "untouched" fills
    // only its first ten bytes, so a character written at index 21 would show.
    std::array<char, 32> buffer{};
    std::strcpy(buffer.data(), "untouched");
    EXPECT_EQ(value_name(i, c.n, buffer.data()), c.separator);
    EXPECT_EQ(std::string(buffer.data()), c.shown);
    EXPECT_EQ(buffer[value_name_buffer_size], 0);  // never beyond the 21-byte buffer
    // The status query must agree with the copying lookup, including 0xFF for a missing name.
    EXPECT_EQ(value_name_status(i, c.n), c.separator);
  }
}

TEST_F(VALUE_NAME_LOOKUP_TEST, WholeNameIsThereForTheEditor) {
  load_items();
  std::string text;
  // Unlike value_name, which cuts at 20 characters, this fills a string with all 25.
  ASSERT_TRUE(value_name_text(find("Long"), 0, text));
  EXPECT_EQ(text, long_name);
  EXPECT_FALSE(value_name_text(find("Long"), 2, text));
}

TEST_F(VALUE_NAME_LOOKUP_TEST, ReversedLimitsOrFlag0200MeanNoNames) {
  load_items();
  const int three = find("Three"), offset = find("Offset");
  // Limits compare as unsigned numbers. Read as signed, 0xFFFF would be -1, below the minimum of
  // 1, and the names would vanish.
  store->set_max_value(three, 0xFFFF);
  store->set_min_value(three, 0x0001);  // still in order: names stay
  EXPECT_EQ(value_name_status(three, 0), 1);
  store->set_min_value(offset, 7);  // 7 > max 6
  EXPECT_EQ(value_name_status(offset, 0), 0xFF);
  // Names hidden by reversed limits cannot be re-marked either.
  EXPECT_FALSE(set_value_name_status(offset, 0, 1));
  store->set_flags(three, 0x0200);
  std::array<char, 32> buffer{};
  EXPECT_EQ(value_name(three, 0, buffer.data()), 0xFF);
  // While the flag is set the replacement has to do nothing; the unchanged list is checked after
  // the flag is cleared.
  replace_value_name(three, 0, "Xyz");
  store->set_flags(three, 0);
  EXPECT_EQ(value_names(three), std::string("Off\1On\1Auto\2"));
}

TEST_F(VALUE_NAME_LOOKUP_TEST, NameCutByTheEndOfTheFieldIsNoName) {
  load_items();
  const int i = find("Three");
  std::string full(256, 'x');
  full[3] = 1;  // name 0 "xxx", then 252 bytes without a separator up to the field's end
  // All 256 bytes are overwritten, so no separator of the old list is left to end name 1.
  for (int k = 0; k < 256; ++k)
    store->set_value_names_char(i, k, static_cast<std::uint8_t>(full[static_cast<std::size_t>(k)]));
  EXPECT_EQ(value_name_status(i, 0), 1);
  EXPECT_EQ(value_name_status(i, 1), 0xFF);
}

TEST_F(VALUE_NAMES_TEST, StatusChangesOnlyTheSeparatorOfThatName) {
  load(layout_with({named_item(0, "Three", {"Off", "On", "Auto"}, {0, 0, 1}, 0, 2)}));
  // The only item loaded has index 1. Its name 0 changes from separator 1 to 2 while the letters
  // and the other separators stay.
  EXPECT_TRUE(set_value_name_status(1, 0, 2));
  EXPECT_EQ(value_names(1), std::string("Off\2On\1Auto\2"));
  EXPECT_TRUE(set_value_name_status(1, 2, 1));
  EXPECT_EQ(value_names(1), std::string("Off\2On\1Auto\1"));
  EXPECT_FALSE(set_value_name_status(1, 3, 2));  // no name 3: the list's end stays
  // Only 1 and 2 are separators: another byte would join or cut the names.
  EXPECT_FALSE(set_value_name_status(1, 1, 0));
  EXPECT_FALSE(set_value_name_status(1, 1, 3));
  // Both refused calls must leave the list exactly as the last accepted change made it.
  EXPECT_EQ(value_names(1), std::string("Off\2On\1Auto\1"));
}

struct replace_case {
  const char* what;
  int n;
  const char* text;
  std::string list;
};

// A replacement is written over the old name in place. Its length never changes, so the separators
// and the names after it keep their positions: "Au" over "Auto" gives "Au" and two blanks,
// "Disabled" over "Off" gives "Dis".
TEST_F(VALUE_NAMES_TEST, ReplacedNameKeepsItsLength) {
  const replace_case cases[] = {
      {"shorter text: padded with blanks", 2, "Au", "Off\1On\1Au  \2"},
      {"longer text: cut", 0, "Disabled", "Dis\1On\1Auto\2"},
      {"same length", 1, "No", "Off\1No\1Auto\2"},
      {"empty text: all blanks", 1, "", "Off\1  \1Auto\2"},
      {"separator bytes in the text become blanks", 2, "A\1\2B", "Off\1On\1A  B\2"},
      {"no such name: nothing changes", 3, "Xyz", "Off\1On\1Auto\2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Loaded afresh for each case, since a replacement alters the stored list.
    load(layout_with({named_item(0, "Three", {"Off", "On", "Auto"}, {0, 0, 1}, 0, 2)}));
    replace_value_name(1, c.n, c.text);
    EXPECT_EQ(value_names(1), c.list);
  }
}

TEST_F(VALUE_NAMES_TEST, LongNameIsReplacedOverItsWholeLength) {
  load(layout_with({named_item(0, "Long", {long_name, "Short"}, {}, 0, 1)}));
  // The new text has 22 characters and the old name 25, so three blanks follow. This shows that
  // the 20-character limit of the lookup buffer does not apply to writing, and that "Short" stays
  // where it was.
  replace_value_name(1, 0, "Twenty-two characters!");
  EXPECT_EQ(value_names(1), std::string("Twenty-two characters!   \1Short\1"));
}

}  // namespace
