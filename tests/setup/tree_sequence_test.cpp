// Randomized sequences of marking, moving, grouping and status keys on fixture trees, with
// the tree's invariants checked after every operation.
#include <random>

#include "tests/setup/tree_test_support.h"

namespace {

class TREE_SEQUENCE_TEST : public TREE_TEST {
 protected:
  // The marks agree with the marking state; statuses with the flag bits; orders rise in
  // screen order under every heading.
  void check_marks_statuses_orders(bool orders_rise) {
    int marked_cells = 0, first_row = -1, first_column = -1;
    for (int r = 0; r < tree_rows; ++r)
      for (int c = 0; c < tree_grid_columns; ++c) {
        const tree_cell& cell = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        if (cell.item == 0) continue;
        const std::uint16_t flags = store->get_flags(cell.item);
        const int expected = (flags & flag_disabled) ? 8 : (flags & flag_show_only) ? 4 : 0;
        ASSERT_EQ(cell.status, expected) << name(cell.item);
        if (!cell.mark) continue;
        if (marked_cells++ == 0) {
          first_row = r;
          first_column = c;
        }
      }
    if (group_marked) {
      ASSERT_EQ(marked_count, 0);
      int subtree_cells = 1;
      for (int r = first_row; r < subtree_end(first_row, first_column); ++r)
        for (int c = first_column + 1; c < tree_grid_columns; ++c)
          subtree_cells += tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item != 0;
      ASSERT_EQ(marked_cells, subtree_cells);
    } else {
      ASSERT_EQ(marked_cells, marked_count);
    }
    if (!orders_rise) return;
    std::vector<int> last(record_count, -1);
    for (int r = 0; r < tree_rows; ++r)
      for (int c = 0; c < tree_grid_columns; ++c) {
        const int item = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item;
        if (item == 0) continue;
        const int parent = store->get_parent(item);
        if (parent == 0) continue;
        ASSERT_GT(store->get_order(item), last[static_cast<std::size_t>(parent)]) << name(item) << " under " << name(parent);
        last[static_cast<std::size_t>(parent)] = store->get_order(item);
      }
  }

  // Runs `steps` random keys on the loaded tree; answers how many moves changed it.
  int run_sequence(unsigned seed, int steps, bool clean_tree, bool through_loads = true) {
    std::mt19937 random(seed);
    int moves = 0;
    bool counts_agree = clean_tree;  // the reader's cut items count in their heading
    for (int step = 0; step < steps; ++step) {
      if (tree_rows == 0) break;
      const int row = static_cast<int>(random() % tree_rows);
      std::vector<int> columns;
      for (int c = 0; c < tree_grid_columns; ++c)
        if (grid_item(row, c)) columns.push_back(c);
      const int column = columns[random() % columns.size()];
      const unsigned kind = random() % 20;
      std::string what;
      bool changed = false;
      const std::vector<std::string> grid_before = grid_text();
      message_during([&] {
        if (kind < 9) {
          what = "mark";
          mark_item(row, column, false);
        } else if (kind < 13) {
          what = "insert";
          changed = insert_marked(row, column, false);
        } else if (kind < 14) {
          what = "heading";
          changed = create_group_heading(row, column);
        } else if (kind < 15) {
          what = "clear";
          mark_item(row, column, true);
        } else if (kind < 16) {
          what = "disable";
          toggle_disabled(row, column);
        } else if (kind < 17) {
          what = "show only";
          toggle_show_only(row, column);
        } else {
          what = "step";
          step_status(row, column, kind % 2 == 0);
        }
      });
      // A refused group move answers true (its marks go) without moving anything.
      if (changed && grid_text() != grid_before) {
        ++moves;
        counts_agree = true;
      }
      const std::string trace = "step " + std::to_string(step) + " " + what + " at " + std::to_string(row) + "," +
                                std::to_string(column);
      check_invariants(counts_agree, trace);
      if (::testing::Test::HasFatalFailure()) return moves;
      check_marks_statuses_orders(clean_tree);
      if (::testing::Test::HasFatalFailure()) {
        ADD_FAILURE() << trace;
        return moves;
      }
      // Now and then the tree goes through the save's tree words and a new load, and the
      // sequence goes on with the tree that load gives.
      if (through_loads && step % 25 == 24) {
        expect_reload_shows_the_same_tree(trace);
        if (::testing::Test::HasFatalFailure()) return moves;
        counts_agree = clean_tree;
      }
    }
    return moves;
  }
};

TEST_F(TREE_SEQUENCE_TEST, RandomKeysOnTheDemoTreeKeepItSound) {
  for (unsigned seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE(seed);
    reload(demo_layout());
    check_invariants(true, "load");
    const int moves = run_sequence(seed, 600, true);
    if (HasFatalFailure()) return;
    EXPECT_GT(moves, 20);  // the sequence really moved things
  }
}

// The reader's quirks: a group cycle cut to the top level; a placeholder menu-bar entry; a
// page seven levels deep, all the columns the grid has.
std::vector<fixture_item> quirky_items() {
  std::vector<fixture_item> items = {item_in(3, 0, "A", 4), item_in(4, 0, "B", 3), item_in(4, 1, "C"),
                                     item_in(4, 2, "C2")};
  for (unsigned k = 0; k < 6; ++k) items.push_back(item_in(1, k, "P" + std::to_string(k), k == 2 ? 20 : 0));
  for (unsigned k = 0; k < 3; ++k) items.push_back(item_in(20, k, "Q" + std::to_string(k), k == 0 ? 21 : 0));
  for (unsigned g = 21; g < 24; ++g) items.push_back(item_in(g, 0, "Deep " + std::to_string(g), g + 1));
  items.push_back(item_in(24, 0, "Bottom"));
  for (unsigned k = 0; k < 4; ++k) items.push_back(item_in(2, k, "R" + std::to_string(k)));
  return items;
}
const std::vector<fixture_menu_entry> quirky_menu = {menu_entry(1, "Main"), menu_entry(2, "Second"),
                                                     menu_entry(0xFF, "Exit")};

TEST_F(TREE_SEQUENCE_TEST, RandomKeysOnAQuirkyTreeKeepItSound) {
  for (unsigned seed = 7; seed < 19; ++seed) {
    SCOPED_TRACE(seed);
    reload(layout_with(quirky_items(), quirky_menu));
    ASSERT_EQ(tree_levels, 7);
    check_invariants(false, "load");
    const int moves = run_sequence(seed, 600, false);
    if (HasFatalFailure()) return;
    EXPECT_GT(moves, 10);
  }
}

// Group-0 items as well: they hang under the first record that opens no group, counted by
// record index, which the next load's group sort changes; the tree stays sound on screen.
TEST_F(TREE_SEQUENCE_TEST, RandomKeysWithGroupZeroItemsKeepItSound) {
  std::vector<fixture_item> items = quirky_items();
  items.insert(items.begin(), {item_in(0, 1, "Zero"), item_in(0, 2, "Zero too")});
  for (unsigned seed : {7u, 8u, 9u}) {
    SCOPED_TRACE(seed);
    reload(layout_with(items, quirky_menu));
    check_invariants(false, "load");
    const int moves = run_sequence(seed, 600, false, false);
    if (HasFatalFailure()) return;
    EXPECT_GT(moves, 10);
  }
}

}  // namespace
