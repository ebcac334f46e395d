// Hostile setup screens: too many entries, group cycles, trees deeper than the grid,
// odd menu-bar entries, directories and runs that never end, records left from before.
#include <chrono>
#include <fstream>

#include "tests/setup/setup_test_support.h"

namespace {

using SETUP_HOSTILE_TEST = SETUP_STORE_TEST;

std::uintmax_t store_file_size(KORVAX_CLASS& store) {
  store.flush();
  return std::filesystem::file_size(store.file_name());
}

TEST_F(SETUP_HOSTILE_TEST, MoreThan359EntriesKeepTheFirst359) {
  std::vector<fixture_item> items;
  for (unsigned k = 0; k < 400; ++k) items.push_back(item_in(1, k % 64, "Item " + std::to_string(k)));
  load(layout_with(items, {menu_entry(1, "Main")}));
  EXPECT_EQ(record_count, 360);
  EXPECT_EQ(menu_entry_count, 0);  // the menu-bar entries come after: not read
  EXPECT_EQ(find("Item 359"), 0);
  EXPECT_NE(find("Item 358"), 0);
  EXPECT_EQ(store_file_size(*store), 224640u);
  EXPECT_EQ(tree_rows, 359);
  expect_each_record_placed_once();
}

TEST_F(SETUP_HOSTILE_TEST, GroupCyclesStandAtTheTopLevel) {
  load(layout_with({
      item_in(3, 0, "A", 4),  // A opens 4 and lies in 3, which B opens; B lies in 4
      item_in(4, 0, "B", 3),
      item_in(4, 1, "C"),
      item_in(6, 0, "Self", 6),  // in the group that it opens
      item_in(6, 1, "D"),
      item_in(9, 0, "H1", 2),  // a later heading of group 2 lies in group 2 itself
      item_in(2, 0, "H2", 2),
      item_in(2, 1, "E"),
  }));
  for (const char* top : {"A", "B", "Self", "H1", "H2"}) {
    SCOPED_TRACE(top);
    const int i = find(top);
    EXPECT_EQ(store->get_parent(i), 0);
    EXPECT_EQ(store->get_level(i), 7);
    EXPECT_EQ(cell_of(i).second, 0);
  }
  EXPECT_EQ(store->get_parent(find("C")), find("A"));
  EXPECT_EQ(store->get_parent(find("D")), find("Self"));
  EXPECT_EQ(store->get_parent(find("E")), find("H2"));
  EXPECT_EQ(cell_of(find("C")).second, 1);
  expect_each_record_placed_once();
  EXPECT_LE(tree_levels, 7);
}

TEST_F(SETUP_HOSTILE_TEST, GroupZeroItemsDoNotLoop) {
  // Group 0 is matched by every record that opens no group, the item itself included.
  load(layout_with({item_in(0, 1, "Zero"), item_in(0, 2, "Zero too")}));
  EXPECT_EQ(record_count, 3);
  expect_each_record_placed_once();
}

TEST_F(SETUP_HOSTILE_TEST, TreeDeeperThanSevenLevelsUsesTheSeventhColumn) {
  std::vector<fixture_item> chain;
  for (unsigned k = 1; k <= 10; ++k) chain.push_back(item_in(k, 0, "Level " + std::to_string(k), k + 1));
  chain.push_back(item_in(11, 0, "Deepest"));
  chain.push_back(item_in(11, 1, "Deepest too"));
  load(layout_with(chain));
  EXPECT_EQ(tree_levels, 7);
  EXPECT_EQ(column_width, 8);
  for (unsigned k = 1; k <= 10; ++k) {
    SCOPED_TRACE(k);
    const int i = find("Level " + std::to_string(k));
    // Down to the seventh column each first child shares its heading's row; below that
    // every item takes a row of its own in the seventh column.
    const int depth = static_cast<int>(k) - 1;
    EXPECT_EQ(cell_of(i), depth <= 6 ? std::make_pair(0, depth) : std::make_pair(depth - 6, 6));
    EXPECT_EQ(store->get_level(i), std::max(1, 7 - depth));
  }
  EXPECT_EQ(cell_of(find("Deepest")), std::make_pair(4, 6));
  EXPECT_EQ(cell_of(find("Deepest too")), std::make_pair(5, 6));
  EXPECT_EQ(tree_rows, 6);
  expect_each_record_placed_once();
}

TEST_F(SETUP_HOSTILE_TEST, PlacementStopsAtTheLastRow) {
  std::vector<fixture_item> items;
  for (unsigned k = 0; k < 100; ++k) items.push_back(item_in(1, k % 64, "Row " + std::to_string(k)));
  f000_image = build_f000(layout_with(items)).image;
  reset_setup_state();
  placement_row = 300;  // left from a load that was not marked as a reload
  read_setup_screen();
  build_item_tree();
  EXPECT_EQ(tree_rows, 360);
  EXPECT_EQ(placement_row, 360);
  EXPECT_EQ(cell_of(find("Row 0")), std::make_pair(299, 0));
  EXPECT_EQ(cell_of(find("Row 60")), std::make_pair(359, 0));
  EXPECT_EQ(cell_of(find("Row 61")), std::make_pair(-1, -1));
}

TEST_F(SETUP_HOSTILE_TEST, MenuGroupAbove31MarksNothing) {
  load(layout_with({item_in(2, 0, "Item")}, {menu_entry(40, "Forty"), menu_entry(0xFE, "Odd")}));
  std::array<std::uint16_t, 32> expected{};
  expected[2] = 1;
  EXPECT_EQ(group_used, expected);
  EXPECT_EQ(store->get_opened_group(find("Forty")), 40);
  expect_each_record_placed_once();
}

TEST_F(SETUP_HOSTILE_TEST, MenuTextHighBytesAreSkippedWithoutStaleCharacters) {
  load(layout_with({item_in(1, 0, "Item")}, {menu_entry(1, "XXXXXXXXXXXXXXXX")}));
  ASSERT_EQ(name(2), "XXXXXXXXXXXXXXXX");
  fixture_menu_entry high = menu_entry(1, "Ma\x81\xFFin");
  fixture_menu_entry only_high = menu_entry(2, "\x80\x81\x82");
  load(layout_with({item_in(1, 0, "Item")}, {high, only_high, menu_entry(3, "Next")}));
  EXPECT_EQ(name(2), "Main");
  EXPECT_EQ(store->get_name_length(2), 4);
  EXPECT_EQ(store->get_name_char(2, 4), 0);
  EXPECT_EQ(name(3), "Next");  // a text of high bytes only stores nothing and makes no record
  EXPECT_EQ(menu_entry_count, 2);
}

TEST_F(SETUP_HOSTILE_TEST, EmptyMenuTextRenamesNoRecord) {
  load(layout_with({item_in(1, 0, "Item")}, {menu_entry(1, "Main"), menu_entry(0xFF, "")}));
  EXPECT_EQ(record_count, 3);
  EXPECT_EQ(menu_entry_count, 1);
  EXPECT_EQ(name(2), "Main");
  EXPECT_EQ(find(" DUMMY MENU BAR "), 0);
}

TEST_F(SETUP_HOSTILE_TEST, AtMost255MenuBarRecords) {
  std::vector<fixture_menu_entry> menu;
  for (int k = 0; k < 300; ++k) menu.push_back(menu_entry(1, "M" + std::to_string(k)));
  f000_layout layout = layout_with({}, menu);
  layout.runs.clear();
  load(layout);
  EXPECT_EQ(menu_entry_count, 255);
  EXPECT_EQ(record_count, 256);
  EXPECT_EQ(name(255), "M254");
}

// The spare record at index record_count still holds a heading of an earlier image.
TEST_F(SETUP_HOSTILE_TEST, UnusedRecordTakesNoPartInTheTree) {
  load(layout_with({item_in(1, 0, "Inside"), item_in(1, 1, "Other"), item_in(1, 2, "Old heading", 7)},
                   {menu_entry(1, "Main")}));
  ASSERT_EQ(store->get_opened_group(3), 7);
  reload_stage = 2;
  load(layout_with({item_in(1, 0, "Inside"), item_in(7, 0, "Orphan")}));
  EXPECT_EQ(record_count, 3);
  EXPECT_EQ(store->get_parent(find("Orphan")), 0);
  EXPECT_EQ(cell_of(find("Orphan")), std::make_pair(1, 0));
  EXPECT_EQ(tree_levels, 1);
  expect_each_record_placed_once();
}

TEST_F(SETUP_HOSTILE_TEST, RecordsLeftFromAnEarlierImageAreNotCounted) {
  load(layout_with({item_in(9, 0, "H", 2), item_in(2, 0, "C1"), item_in(2, 1, "C2"), item_in(2, 2, "C3")}));
  ASSERT_EQ(record_count, 5);
  load(layout_with({item_in(9, 0, "H", 2), item_in(2, 0, "C1"), item_in(2, 1, "C2")}));
  EXPECT_EQ(record_count, 4);
  EXPECT_EQ(store->get_child_count(find("H")), 2);
}

TEST_F(SETUP_HOSTILE_TEST, EveryOpenedGroupIsSortedOnce) {
  // Sorting group 3 moves heading H (which opens 7) below the index the sort loop has reached.
  load(layout_with({item_in(3, 1, "A"), item_in(9, 0, "O", 3), item_in(3, 0, "H", 7), item_in(7, 1, "C1"),
                    item_in(7, 0, "C2")}));
  EXPECT_EQ(name(1), "H");
  EXPECT_EQ(name(3), "A");
  EXPECT_EQ(name(4), "C2");
  EXPECT_EQ(store->get_order(4), 0);
  EXPECT_EQ(name(5), "C1");
  EXPECT_EQ(store->get_order(5), 1);
}

struct directory_case {
  const char* what;
  std::vector<std::array<std::uint16_t, 3>> entries;
  std::uint16_t directory_at;
};

TEST_F(SETUP_HOSTILE_TEST, DirectoryWalkEndsOnAnyImage) {
  const std::vector<directory_case> cases = {
      {"no end entry up to the image's end", {}, 0xFF00},
      {"a run that wraps around 0x10000", {{0xFFE0, 0xFFFF, 0}, {0xFFFF, 0xF400, 0xF403}}, 0xF000},
      {"menu run that wraps", {{0xFFFF, 0xFFF0, 0xFFFF}}, 0xF000},
      {"directory pointer at the very end", {}, 0xFFFE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    f000_array image = build_f000(layout_with({item_in(1, 0, "Item")})).image;
    fixture_word(image, 0xF85D, c.directory_at);
    if (c.entries.empty() && c.directory_at == 0xFF00)
      for (std::uint32_t d = 0xFF00; d + 6 <= 0x10000; d += 6) {  // the same run again and again
        fixture_word(image, static_cast<std::uint16_t>(d), 0x6000);
        fixture_word(image, static_cast<std::uint16_t>(d + 2), 0x6019);
      }
    std::uint16_t d = c.directory_at;
    for (const auto& e : c.entries) {
      for (int k = 0; k < 3; ++k) fixture_word(image, static_cast<std::uint16_t>(d + 2 * k), e[static_cast<std::size_t>(k)]);
      d = static_cast<std::uint16_t>(d + 6);
    }
    load(image);
    EXPECT_LE(record_count, 360);
    EXPECT_EQ(store_file_size(*store), 224640u);
    expect_each_record_placed_once();
  }
}

TEST_F(SETUP_HOSTILE_TEST, OverlappingRunsAreReadAtMostOneImageOfEntries) {
  f000_array image = build_f000(layout_with({item_in(1, 0, "Item")})).image;
  std::uint16_t d = 0xF000;
  for (int k = 0; k < 200; ++k, d = static_cast<std::uint16_t>(d + 6)) {
    fixture_word(image, d, 0x0000);
    fixture_word(image, static_cast<std::uint16_t>(d + 2), 0xFFFF);
  }
  fixture_word(image, d, 0xFFFF);  // the menu run still follows
  fixture_word(image, static_cast<std::uint16_t>(d + 2), 0xF800);
  fixture_word(image, static_cast<std::uint16_t>(d + 4), 0xF803);
  image[0xF800] = 1;
  fixture_word(image, 0xF801, 0xF810);
  fixture_bytes(image, 0xF810, std::string("Menu\0", 5));
  const auto start = std::chrono::steady_clock::now();
  load(image);
  const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  EXPECT_LT(seconds, 20.0);  // 200 runs of the whole image would take minutes
  EXPECT_EQ(menu_entry_count, 1);
  EXPECT_NE(find("Menu"), 0);
  EXPECT_EQ(store_file_size(*store), 224640u);
}

}  // namespace
