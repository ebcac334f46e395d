// Tests of reading the setup screen: item and menu-bar entries, dropped entries, names and
// their end rules, value names and their limits, the group-used table, the power-on message.
#include <set>

#include "image/f000_texts.h"
#include "tests/setup/setup_test_support.h"

namespace {

using SETUP_READER_TEST = SETUP_STORE_TEST;

TEST_F(SETUP_READER_TEST, ItemFieldsComeFromTheEntry) {
  fixture_item item = item_in(3, 5, "Video", 9);
  item.flags = 0x0104;
  item.bios_default_mask = 0x0030;
  item.setup_default_mask = 0x0C00;
  item.entry_byte8 = 0x42;
  item.min_value = 1;
  item.max_value = 2;
  item.bios_default = 0x0020;
  item.setup_default = 0x0800;
  item.value_names = value_strings({"Mono", "Colour"});
  // The builder hands back the offsets at which it put each entry and text, indexed by run and
  // then by entry, so the two offset checks below compare the reader with the image itself and not
  // with fixed numbers.
  const built_f000 built = load(layout_with({item}));
  // Records are numbered from 1 and record_count is one past the last of them, so a single item
  // gives 2.
  ASSERT_EQ(record_count, 2);
  EXPECT_EQ(name(1), "Video");
  EXPECT_EQ(store->get_flags(1), 0x0104);
  EXPECT_EQ(store->get_bios_default_mask(1), 0x0030);
  EXPECT_EQ(store->get_setup_default_mask(1), 0x0C00);
  EXPECT_EQ(store->get_entry_byte8(1), 0x42);
  EXPECT_EQ(store->get_min_value(1), 1);
  EXPECT_EQ(store->get_max_value(1), 2);
  EXPECT_EQ(store->get_bios_default(1), 0x0020);
  EXPECT_EQ(store->get_setup_default(1), 0x0800);
  EXPECT_EQ(store->get_group(1), 3);
  EXPECT_EQ(store->get_opened_group(1), 9);
  EXPECT_EQ(store->get_order(1), 5);  // no record opens group 3: it is not sorted
  EXPECT_EQ(store->get_entry_offset(1), built.entry_offsets[0][0]);
  EXPECT_EQ(store->get_name_offset(1), built.text_offsets[0][0]);
  EXPECT_EQ(store->get_name_length(1), 5);
  EXPECT_EQ(store->get_name_end(1), 0);
  // Each value name is followed by its separator, the last one included. An octal escape takes up
  // to three digits, so a name that starts with 0 to 7 could not follow \1 within the same
  // literal.
  EXPECT_EQ(value_names(1), std::string("Mono\1Colour\1"));
}

TEST_F(SETUP_READER_TEST, TreeWordZeroDropsTheEntryAndTheNextTakesItsIndex) {
  // Group, order and opened group are all 0 here, and the name is short. An 80-character name with
  // the same zeros is kept, as a later test shows.
  fixture_item dropped = item_in(0, 0, "Not an item");
  const built_f000 built = load(layout_with({item_in(1, 0, "First"), dropped, item_in(1, 1, "Third")}));
  EXPECT_EQ(record_count, 3);
  EXPECT_EQ(name(1), "First");
  EXPECT_EQ(name(2), "Third");
  // Record index and position in the run part ways after a drop: record 2 comes from the run's
  // third entry, which is offset index 2.
  EXPECT_EQ(store->get_entry_offset(2), built.entry_offsets[0][2]);
  EXPECT_EQ(group_used[0], 1);  // the dropped entry's group is marked as well
  EXPECT_EQ(group_used[1], 1);
}

TEST_F(SETUP_READER_TEST, EmptyTextIsStoredAsQuestionMarks) {
  load(layout_with({item_in(2, 0, ""), item_in(0, 0, "")}));
  EXPECT_EQ(record_count, 2);  // the second has tree word 0 as well: dropped
  EXPECT_EQ(name(1), "????");
  // The length stays that of the text in the image, so it can't be used to measure the stored
  // name, which has four characters here.
  EXPECT_EQ(store->get_name_length(1), 0);
}

// One row of the name table: text and end are the bytes put in the image one after the other, and
// the last three fields are what the record must hold. name_end is the colon or the control or
// high byte that ended the name, and 0 where a zero byte did.
struct name_case {
  const char* what;
  std::string text;
  std::string end;
  std::string name;
  std::uint8_t name_end;
  std::uint8_t name_length;
};

TEST_F(SETUP_READER_TEST, NameEndRules) {
  const std::vector<name_case> cases = {
      {"colon before a zero", "Date:", std::string(1, '\0'), "Date", ':', 4},
      {"colon before a letter", "Time:x", std::string(1, '\0'), "Time:x", 0, 6},
      {"colon before a high byte", "Mode:", "\x85", "Mode", ':', 4},
      {"colon before a control byte", "Speed:", "\r", "Speed", ':', 5},
      {"high byte", "Cache", "\xB3", "Cache", 0xB3, 5},
      {"control byte", "Boot", "\x07", "Boot", 0x07, 4},
      {"colon and a blank", "Wait: ", std::string(1, '\0'), "Wait: ", 0, 6},
  };
  std::vector<fixture_item> items;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // The order equals the table position, so row k becomes record k + 1 and the second loop can
    // look it up by index.
    fixture_item item = item_in(1, static_cast<unsigned>(k), cases[k].text);
    item.text_end = cases[k].end;
    items.push_back(item);
  }
  load(layout_with(items));
  ASSERT_EQ(record_count, static_cast<int>(cases.size()) + 1);
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    const int i = static_cast<int>(k) + 1;
    EXPECT_EQ(name(i), cases[k].name);
    EXPECT_EQ(store->get_name_end(i), cases[k].name_end);
    EXPECT_EQ(store->get_name_length(i), cases[k].name_length);
  }
}

TEST_F(SETUP_READER_TEST, NameOfEightyCharactersFillsTheFieldAndIsKeptWithTreeWordZero) {
  // This is five characters more than a name can hold, so the record keeps the first 80. The
  // second item's 79 characters stay just under the limit and are kept whole.
  const std::string long_text(85, 'L');
  load(layout_with({item_in(0, 0, long_text), item_in(1, 0, std::string(79, 'M'))}));
  ASSERT_EQ(record_count, 3);
  EXPECT_EQ(name(1), std::string(80, 'L'));
  EXPECT_EQ(store->get_name_length(1), 80);
  EXPECT_EQ(name(2), std::string(79, 'M'));
  EXPECT_EQ(store->get_name_length(2), 79);
}

TEST_F(SETUP_READER_TEST, ValueNamesWithTheirSeparators) {
  fixture_item item = item_in(1, 0, "Mode");
  item.max_value = 2;
  // The second list gives the byte after each string. The reader stores that byte plus one, so 0
  // becomes \1 and 1 becomes \2, which leaves zero free to mark the end of the stored list.
  item.value_names = value_strings({"Off", "On", "Auto"}, {0, 0, 1});
  fixture_item offset_range = item_in(1, 1, "Range");
  // The number of names read is max - min + 1, here 6 - 5 + 1 = 2. Reading starts at the first
  // string whatever the minimum is, so "Five" and "Six" are taken and "Seven" is not.
  offset_range.min_value = 5;
  offset_range.max_value = 6;
  offset_range.value_names = value_strings({"Five", "Six", "Seven"});
  load(layout_with({item, offset_range}));
  EXPECT_EQ(value_names(1), std::string("Off\1On\1Auto\2"));
  EXPECT_EQ(value_names(2), std::string("Five\1Six\1"));  // two values: two names
}

struct empty_list_case {
  const char* what;
  std::uint16_t flags;
  std::uint8_t byte8;
  std::uint16_t min_value, max_value;
  std::string strings;
  bool empty;
};

TEST_F(SETUP_READER_TEST, WhenValueNamesAreRead) {
  std::string seventeen, eighteen;
  std::vector<std::string> names;
  for (int k = 0; k < 18; ++k) names.push_back("V" + std::to_string(k));
  eighteen = value_strings(names);
  // Dropping the last name leaves V0 to V16, the longest list that is still read. The table pairs
  // it with the range 3 to 19, which is 17 values, and the full list with 3 to 20, which is 18.
  names.pop_back();
  seventeen = value_strings(names);
  const std::string two = value_strings({"No", "Yes"});
  const std::vector<empty_list_case> cases = {
      {"plain", 0, 0, 0, 1, two, false},
      {"flag 0x0040", 0x0040, 0, 0, 1, two, true},
      {"flag 0x0200", 0x0200, 0, 0, 1, two, true},
      {"byte 8 of 128", 0, 128, 0, 1, two, false},
      {"byte 8 above 128", 0, 129, 0, 1, two, true},
      {"first byte a control byte", 0, 0, 0, 1, "\x05" + two, true},
      {"first byte high", 0, 0, 0, 1, "\x90" + two, true},
      {"max below min", 0, 0, 2, 1, two, true},
      {"17 values", 0, 0, 3, 19, seventeen, false},
      {"18 values", 0, 0, 3, 20, eighteen, true},
  };
  std::vector<fixture_item> items;
  for (std::size_t k = 0; k < cases.size(); ++k) {
    fixture_item item = item_in(1, static_cast<unsigned>(k), "Item " + std::to_string(k));
    item.flags = cases[k].flags;
    item.entry_byte8 = cases[k].byte8;
    item.min_value = cases[k].min_value;
    item.max_value = cases[k].max_value;
    item.value_names = cases[k].strings;
    items.push_back(item);
  }
  load(layout_with(items));
  for (std::size_t k = 0; k < cases.size(); ++k) {
    SCOPED_TRACE(cases[k].what);
    const int i = static_cast<int>(k) + 1;
    EXPECT_EQ(value_names(i).empty(), cases[k].empty);
    if (!cases[k].empty) {
      // Only the first character is compared here, because the raw strings and the stored list
      // differ in their separators.
      EXPECT_EQ(store->get_value_names_char(i, 0), static_cast<std::uint8_t>(cases[k].strings[0]));
    }
  }
  std::string seventeen_list;
  for (int k = 0; k < 17; ++k) seventeen_list += "V" + std::to_string(k) + "\1";
  // Record 9 is the "17 values" row, the ninth of the table. A row added or removed above it
  // shifts this index.
  EXPECT_EQ(value_names(9), seventeen_list);
}

TEST_F(SETUP_READER_TEST, LongValueNamesAreCutTo256Bytes) {
  // In the middle of a string: 254 characters, then separator 1 and the end at 254 and 255.
  fixture_item cut = item_in(1, 0, "Cut");
  cut.max_value = 1;
  // Characters 0 to 253 are kept, and the rest of this string and all of "b" are lost.
  cut.value_names = value_strings({std::string(300, 'a'), "b"});
  // A separator lands at 254: the next string has no room and the list ends at 255.
  fixture_item full = item_in(1, 1, "Full");
  full.max_value = 2;
  full.value_names = value_strings({std::string(254, 'c'), "d", ""});
  // The last separator lands at 254 and the list ends.
  fixture_item exact = item_in(1, 2, "Exact");
  exact.max_value = 1;
  // The 253 characters fill 0 to 252, their separator goes to 253 as 1, and the empty string adds
  // only its own separator, 2, at 254. The closing zero then takes 255, the last byte.
  exact.value_names = value_strings({std::string(253, 'e'), ""}, {0, 1});
  // These marks have to be set before the load. They are checked after it to show that filling a
  // value list to its limit leaves the reserved text of the same records alone.
  store->set_reserved_text_char(1, 0, 'R');
  store->set_reserved_text_char(2, 0, 'R');
  store->set_reserved_text_char(3, 0, 'R');
  load(layout_with({cut, full, exact}));
  EXPECT_EQ(value_names(1), std::string(254, 'a') + "\1");
  EXPECT_EQ(store->get_value_names_char(1, 255), 0);
  EXPECT_EQ(value_names(2), std::string(254, 'c') + "\1");
  EXPECT_EQ(store->get_value_names_char(2, 255), 0);
  EXPECT_EQ(value_names(3), std::string(253, 'e') + "\1\2");
  EXPECT_EQ(store->get_value_names_char(3, 254), 2);
  EXPECT_EQ(store->get_value_names_char(3, 255), 0);
  for (int i = 1; i <= 3; ++i) EXPECT_EQ(store->get_reserved_text_char(i, 0), 'R') << i;
}

TEST_F(SETUP_READER_TEST, MenuBarEntries) {
  fixture_menu_entry colon = menu_entry(4, "File:");
  colon.text_end = "\x13";  // below 0x14: the colon ends the text
  fixture_menu_entry kept_colon = menu_entry(5, "Ed:");
  kept_colon.text_end = "\x15";  // 0x15 keeps the colon; the control byte ends the text
  load(layout_with({item_in(1, 0, "Item")},
                   {menu_entry(1, "Main"), menu_entry(0xFF, "Exit"), colon, kept_colon, menu_entry(6, "")}));
  // The count is one item, four menu-bar records and the unused index 0. The sixth entry, with the
  // empty text, makes no record but still marks its group 6 below.
  ASSERT_EQ(record_count, 6);
  EXPECT_EQ(menu_entry_count, 4);
  EXPECT_EQ(name(2), "Main");
  EXPECT_EQ(store->get_flags(2), 0x0001);
  // Menu-bar records share group 0xFE and take their place in the bar, counted from 0, as their
  // order.
  EXPECT_EQ(store->get_group(2), 0xFE);
  EXPECT_EQ(store->get_order(2), 0);
  EXPECT_EQ(store->get_opened_group(2), 1);
  EXPECT_EQ(store->get_name_length(2), 4);
  // An opened group of 0xFF replaces the entry's own text, here "Exit", with this fixed name and
  // is stored as group 0.
  EXPECT_EQ(name(3), " DUMMY MENU BAR ");
  EXPECT_EQ(store->get_name_length(3), 16);
  EXPECT_EQ(store->get_opened_group(3), 0);
  EXPECT_EQ(store->get_group(3), 0xFE);
  EXPECT_EQ(store->get_order(3), 1);
  EXPECT_EQ(name(4), "File");
  EXPECT_EQ(name(5), "Ed:");
  // group-used: item group 1, opened groups 1, 0 (for 0xFF), 4, 5 and 6 (the empty text's).
  std::array<std::uint16_t, 32> expected{};
  for (int g : {0, 1, 4, 5, 6}) expected[static_cast<std::size_t>(g)] = 1;
  EXPECT_EQ(group_used, expected);
}

TEST_F(SETUP_READER_TEST, DummyMenuBarStandsInColumnZeroAtLevelSeven) {
  load(layout_with({item_in(1, 0, "Inside")}, {menu_entry(1, "Main"), menu_entry(0xFF, "Exit")}));
  const int dummy = find(" DUMMY MENU BAR ");
  ASSERT_NE(dummy, 0);
  // Levels count down from 7 at the top, and parent 0 means that no heading holds the record.
  EXPECT_EQ(store->get_level(dummy), 7);
  EXPECT_EQ(store->get_parent(dummy), 0);
  EXPECT_EQ(cell_of(dummy).second, 0);
}

TEST_F(SETUP_READER_TEST, PowerOnMessageIsReadFirst) {
  f000_layout layout = layout_with({item_in(1, 0, "Item")});
  layout.message = "Hello board";
  // The filler makes a missing end visible: the comparison below succeeds only if a zero stands
  // right after the 11 characters of the message.
  bios_message.fill('x');
  load(layout);
  EXPECT_STREQ(bios_message.data(), "Hello board");
}

TEST_F(SETUP_READER_TEST, RunsAreReadInDirectoryOrder) {
  f000_layout layout;
  // The empty run in the middle must neither stop the walk through the directory nor use up a
  // record index, so "Three" follows "Two" directly.
  layout.runs = {{item_in(1, 0, "One"), item_in(1, 1, "Two")}, {}, {item_in(2, 0, "Three")}};
  layout.menu = {menu_entry(1, "Menu")};
  load(layout);
  ASSERT_EQ(record_count, 5);
  EXPECT_EQ(name(1), "One");
  EXPECT_EQ(name(2), "Two");
  EXPECT_EQ(name(3), "Three");
  EXPECT_EQ(name(4), "Menu");
}

TEST_F(SETUP_READER_TEST, DemoImageLoadsWholly) {
  const f000_layout layout = demo_layout();
  std::size_t items = 0;
  for (const auto& run : layout.runs) items += run.size();
  load(build_f000(layout).image);
  EXPECT_GE(items, 40u);
  // Equality here means that no demo entry was dropped, so an item with tree word 0 or a menu
  // entry with an empty text added to the demo layout would break it.
  EXPECT_EQ(record_count, static_cast<int>(items + layout.menu.size()) + 1);
  EXPECT_EQ(menu_entry_count, layout.menu.size());
  EXPECT_EQ(tree_levels, 4);  // menu, "Wake-Up Sources", "Interrupt Activity", its items
  // SetUp starts from a width of 20, so 18 must have been set during the load.
  EXPECT_EQ(column_width, 18);
  expect_each_record_placed_once();
  // Every heading's first child shares the heading's row.
  std::set<int> parents;
  for (int i = 1; i < record_count; ++i)
    if (store->get_parent(i)) parents.insert(store->get_parent(i));
  // A heading with three children makes four records but three rows, so each distinct parent saves
  // one row. The set counts a parent once however many children it has. The sum holds only while
  // the tree fits the seven columns, since deeper items each take a row of their own.
  EXPECT_EQ(tree_rows, record_count - 1 - static_cast<int>(parents.size()));
}

}  // namespace
