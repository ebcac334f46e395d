// Tests of building the item tree: parents, levels, child counts, sorting whole records,
// column count and width, the placement in tree_grid, status cells and reload handling.
#include "tests/setup/setup_test_support.h"

namespace {

using ITEM_TREE_TEST = SETUP_STORE_TEST;

// The nine fillers occupy records 1 to 9, so the group 5 items take records 10 to 12. They arrive
// with orders 2, 0, 1 and must end up as 0, 1, 2.
TEST_F(ITEM_TREE_TEST, GroupSortedByOrderExchangesWholeRecords) {
  std::vector<fixture_item> items;
  for (unsigned k = 0; k < 9; ++k) items.push_back(item_in(1, k, "Filler " + std::to_string(k)));
  const unsigned orders[] = {2, 0, 1};
  for (unsigned k = 0; k < 3; ++k) {
    fixture_item item = item_in(5, orders[k], "Order " + std::to_string(orders[k]));
    // Name, default and value strings are all derived from the order, so a sort that moved only
    // some of the fields would leave a record with mixed contents.
    item.bios_default = static_cast<std::uint16_t>(0x100 + orders[k]);
    item.max_value = 1;
    item.value_names = value_strings({"N" + std::to_string(orders[k]), "Y"});
    items.push_back(item);
  }
  const built_f000 built = load(layout_with(items, {menu_entry(1, "Main"), menu_entry(5, "Five")}));
  for (int k = 0; k < 3; ++k) {
    const int i = 10 + k;
    SCOPED_TRACE(i);
    EXPECT_EQ(name(i), "Order " + std::to_string(k));
    EXPECT_EQ(store->get_order(i), k);
    EXPECT_EQ(store->get_bios_default(i), 0x100 + k);
    EXPECT_EQ(value_names(i), "N" + std::to_string(k) + "\1Y\1");
  }
  // The order-0 item was the second entry of its run (entry 11 of the run).
  EXPECT_EQ(store->get_entry_offset(10), built.entry_offsets[0][10]);
  const int five = find("Five");
  EXPECT_EQ(store->get_child_count(five), 3);
  for (int i = 10; i <= 12; ++i) EXPECT_EQ(store->get_parent(i), five);
  // The grid shows them in their order under "Five".
  const auto heading = cell_of(five);
  // cell_of gives row and column. The first child shares the row of its heading, one column to the
  // right, and each further child goes one row down.
  EXPECT_EQ(cell_of(10), std::make_pair(heading.first, 1));
  EXPECT_EQ(cell_of(11), std::make_pair(heading.first + 1, 1));
  EXPECT_EQ(cell_of(12), std::make_pair(heading.first + 2, 1));
}

// B1 and B2 both come in with order 1 and must not change places. Afterwards the orders are
// renumbered without ties, so B2 ends with 2 instead of 1.
TEST_F(ITEM_TREE_TEST, EqualOrdersKeepTheirPlace) {
  load(layout_with({item_in(2, 1, "B1"), item_in(2, 0, "A"), item_in(2, 1, "B2")}, {menu_entry(2, "M")}));
  EXPECT_EQ(name(1), "A");
  EXPECT_EQ(name(2), "B1");
  EXPECT_EQ(name(3), "B2");
  EXPECT_EQ(store->get_order(3), 2);
}

// No item opens group 9, so Leaf and Heading stand at the top level. Heading opens group 2, whose
// first child shares row 1 with it while the second takes row 2, which makes three rows in total.
TEST_F(ITEM_TREE_TEST, TopLevelHeadingWithTwoChildren) {
  load(layout_with({item_in(9, 0, "Leaf"), item_in(9, 1, "Heading", 2), item_in(2, 0, "Child 1"),
                    item_in(2, 1, "Child 2")}));
  const int leaf = find("Leaf"), heading = find("Heading"), c1 = find("Child 1"), c2 = find("Child 2");
  EXPECT_EQ(cell_of(leaf), std::make_pair(0, 0));
  EXPECT_EQ(cell_of(heading), std::make_pair(1, 0));
  EXPECT_EQ(cell_of(c1), std::make_pair(1, 1));
  EXPECT_EQ(cell_of(c2), std::make_pair(2, 1));
  EXPECT_EQ(tree_rows, 3);
  // After a load, placement_row is the next free row, here equal to the number of rows used.
  EXPECT_EQ(placement_row, 3);
  // Levels count down from 7 at the top, so a child has 6 and its grid column is 7 minus its
  // level.
  EXPECT_EQ(store->get_level(heading), 7);
  EXPECT_EQ(store->get_level(c1), 6);
  EXPECT_EQ(store->get_parent(c1), heading);
  EXPECT_EQ(store->get_parent(c2), heading);
  // Parent 0 means no parent; the items themselves are numbered from 1.
  EXPECT_EQ(store->get_parent(heading), 0);
  EXPECT_EQ(store->get_child_count(heading), 2);
  EXPECT_EQ(store->get_child_count(leaf), 0);
  EXPECT_EQ(tree_levels, 2);
  EXPECT_EQ(column_width, 35);
}

// The menu entry opens group 1 and the heading inside it opens group 2, so the leaf is at depth
// three. Every record here is a first child or the root, so all three share row 0.
TEST_F(ITEM_TREE_TEST, DepthThreeGivesThreeColumnsOfWidth24) {
  load(layout_with({item_in(1, 0, "Heading", 2), item_in(2, 0, "Leaf")}, {menu_entry(1, "Main")}));
  const int menu = find("Main"), heading = find("Heading"), leaf = find("Leaf");
  EXPECT_EQ(tree_levels, 3);
  EXPECT_EQ(column_width, 24);
  EXPECT_EQ(store->get_level(menu), 7);
  EXPECT_EQ(store->get_level(heading), 6);
  EXPECT_EQ(store->get_level(leaf), 5);
  EXPECT_EQ(cell_of(menu), std::make_pair(0, 0));
  EXPECT_EQ(cell_of(heading), std::make_pair(0, 1));
  EXPECT_EQ(cell_of(leaf), std::make_pair(0, 2));
}

TEST_F(ITEM_TREE_TEST, ColumnWidthByColumnCount) {
  const int widths[] = {60, 35, 24, 18, 14, 11, 8};
  for (int depth = 1; depth <= 7; ++depth) {
    SCOPED_TRACE(depth);
    std::vector<fixture_item> chain;
    // Each link sits in group k and opens group k + 1. For depth 3 this gives L1 opening 2, L2
    // opening 3, and Last in group 3; for depth 1 only Last remains.
    for (int k = 1; k < depth; ++k) chain.push_back(item_in(static_cast<unsigned>(k), 0, "L" + std::to_string(k),
                                                          static_cast<unsigned>(k + 1)));
    chain.push_back(item_in(static_cast<unsigned>(depth), 0, "Last"));
    // 20 is none of the expected widths, so a load that left column_width alone would fail at
    // every depth.
    column_width = 20;
    load(layout_with(chain));
    EXPECT_EQ(tree_levels, depth);
    EXPECT_EQ(column_width, widths[depth - 1]);
    EXPECT_EQ(cell_of(find("Last")), std::make_pair(0, depth - 1));
  }
}

// The cell status takes up flag bits 4 and 8, and 8 wins when both are set: 0x000C gives 8, not
// 12. The four items are top level, so they fill column 0 from row 0 down.
TEST_F(ITEM_TREE_TEST, CellStatusFromTheFlags) {
  fixture_item show = item_in(1, 0, "Show"), off = item_in(1, 1, "Off"), both = item_in(1, 2, "Both");
  show.flags = 0x0004;
  off.flags = 0x0008;
  both.flags = 0x000C;
  load(layout_with({show, off, both, item_in(1, 3, "Plain")}));
  EXPECT_EQ(tree_grid[0][0].status, 4);
  EXPECT_EQ(tree_grid[1][0].status, 8);
  EXPECT_EQ(tree_grid[2][0].status, 8);
  EXPECT_EQ(tree_grid[3][0].status, 0);
  EXPECT_EQ(tree_grid[3][0].item, 4);
}

// The first load leaves placement_row at 2. If the second load carried on from there, the items
// would land in rows 2 and 3 instead of 0 and 1.
TEST_F(ITEM_TREE_TEST, ReloadStartsTheGridAtTheTop) {
  const f000_layout layout = layout_with({item_in(1, 0, "A"), item_in(1, 1, "B")});
  load(layout);
  EXPECT_EQ(placement_row, 2);
  // Set between the two loads; the second load must take the stage down to 1.
  reload_stage = 2;
  load(layout);
  EXPECT_EQ(reload_stage, 1);
  EXPECT_EQ(cell_of(1), std::make_pair(0, 0));
  EXPECT_EQ(cell_of(2), std::make_pair(1, 0));
  EXPECT_EQ(tree_rows, 2);
}

TEST_F(ITEM_TREE_TEST, ResetClearsTheLoadState) {
  load(demo_layout());
  // Makes sure something was loaded, as the checks after the reset would otherwise prove nothing.
  // An empty state has a record_count of 1, not 0, because index 0 is not used for an item.
  ASSERT_GT(record_count, 1);
  // Set by hand so that the reset has a nonzero mark to clear in a cell away from the first row
  // and column.
  tree_grid[5][3].mark = 1;
  reset_setup_state();
  EXPECT_EQ(record_count, 1);
  EXPECT_EQ(menu_entry_count, 0);
  EXPECT_EQ(tree_levels, 0);
  EXPECT_EQ(tree_rows, 0);
  EXPECT_EQ(group_used, (std::array<std::uint16_t, 32>{}));
  for (const auto& row : tree_grid)
    for (const auto& cell : row) EXPECT_TRUE(cell.item == 0 && cell.status == 0 && cell.mark == 0);
}

// Checks rules that must hold for any loaded tree rather than fixed positions, so the demo layout
// can change without new expected numbers here.
TEST_F(ITEM_TREE_TEST, DemoTreeIsConsistent) {
  load(demo_layout());
  expect_each_record_placed_once();
  for (int i = 1; i < record_count; ++i) {
    SCOPED_TRACE(name(i));
    const int parent = store->get_parent(i);
    const auto at = cell_of(i);
    EXPECT_EQ(at.second, 7 - store->get_level(i));
    if (parent == 0) {
      EXPECT_EQ(store->get_level(i), 7);
    } else {
      // The link between parent and child is the group number: the parent opens the group its
      // child belongs to.
      EXPECT_EQ(store->get_opened_group(parent), store->get_group(i));
      EXPECT_EQ(store->get_level(i), store->get_level(parent) - 1);
      // A child may share its parent's row but must not be placed above it.
      EXPECT_GE(at.first, cell_of(parent).first);
    }
    if (store->get_opened_group(i)) {  // orders 0, 1, 2 ... in index order inside each group
      // Counts the members of the opened group while checking their orders, so after the inner
      // loop it equals the number of children the record must report. An opened group without
      // members requires a count of 0.
      int expected_order = 0;
      for (int j = 1; j < record_count; ++j) {
        if (store->get_group(j) == store->get_opened_group(i)) {
          EXPECT_EQ(store->get_order(j), expected_order++);
        }
      }
      EXPECT_EQ(store->get_child_count(i), expected_order);
    }
  }
}

}  // namespace
