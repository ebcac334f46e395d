// Shared set-up of the tree editor tests: a store with a loaded fixture tree on the colour
// screen, the grid as text, refusal boxes caught, and the checker of the tree's invariants.
#pragma once
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/tree_edit.h"
#include "setup/tree_keys.h"
#include "setup/tree_view.h"
#include "tests/setup/setup_test_support.h"
#include "tests/ui/key_feed_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/screen.h"

// Menu bar Main (group 1), Advanced (group 2), Exit; three levels below Main.
//   0  Main      Date
//   1            Time
//   2            Drive     Type
//   3                      Mode      Fast
//   4                                Slow
//   5                      Size
//   6            Floppy
//   7  Advanced  Cache
//   8            Boot
//   9            Keys      Rate
//  10                      Delay
//  11  Exit
inline f000_layout small_tree_layout() {
  return layout_with({item_in(1, 0, "Date"), item_in(1, 1, "Time"), item_in(1, 2, "Drive", 10),
                      item_in(1, 3, "Floppy"), item_in(10, 0, "Type"), item_in(10, 1, "Mode", 11),
                      item_in(10, 2, "Size"), item_in(11, 0, "Fast"), item_in(11, 1, "Slow"),
                      item_in(2, 0, "Cache"), item_in(2, 1, "Boot"), item_in(2, 2, "Keys", 12),
                      item_in(12, 0, "Rate"), item_in(12, 1, "Delay")},
                     {menu_entry(1, "Main"), menu_entry(2, "Advanced"), menu_entry(9, "Exit")});
}

class TREE_TEST : public SETUP_STORE_TEST {
 protected:
  void SetUp() override {
    SETUP_STORE_TEST::SetUp();
    found_screen = take_headless_screen();
    mark_item(0, 0, true);
    reset_cursor();
  }
  void TearDown() override {
    key_feed::stop();
    clear_key_bytes();
    give_back_screen(found_screen);
    mark_item(0, 0, true);
    SETUP_STORE_TEST::TearDown();
  }
  // Another load in the same test, placed from row 0 as after a reload.
  void reload(const f000_layout& layout) {
    placement_row = 0;
    load(layout);
    mark_item(0, 0, true);  // as the editor's first drawing after a load does
  }
  static void reset_cursor() {
    cursor_column = cursor_row = window_top = 0;
    previous_cursor = {};
    locate_ring.fill({});
    locate_index = locate_full = locate_used = 0;
  }
  void use_monochrome() {
    headless_monochrome = true;
    ASSERT_TRUE(start_screen());
    ASSERT_TRUE(monochrome_display());
    monochrome_screen.fill(0);
  }

  // The grid as one line a row: "column:name" for each item, blank-separated.
  std::vector<std::string> grid_text() {
    std::vector<std::string> rows;
    for (int r = 0; r < tree_rows; ++r) {
      std::string line;
      for (int c = 0; c < tree_grid_columns; ++c) {
        const int item = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item;
        if (item == 0) continue;
        if (!line.empty()) line += ' ';
        line += std::to_string(c) + ":" + name(item);
      }
      rows.push_back(line);
    }
    return rows;
  }
  // The grid as text with each item's status: "column:name/status".
  std::vector<std::string> grid_with_statuses() {
    std::vector<std::string> rows;
    for (int r = 0; r < tree_rows; ++r) {
      std::string line;
      for (int c = 0; c < tree_grid_columns; ++c) {
        const tree_cell& cell = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
        if (cell.item == 0) continue;
        if (!line.empty()) line += ' ';
        line += std::to_string(c) + ":" + name(cell.item) + "/" + std::to_string(cell.status);
      }
      rows.push_back(line);
    }
    return rows;
  }
  // What the save writes of the tree, each ordinary item's flag word and tree word at its
  // entry, put into the F000 image, and the image read again: the tree the next load shows.
  // Every tree word must fit its bits.
  void reload_through_tree_words() {
    for (int i = 1; i < record_count - menu_entry_count; ++i) {
      const unsigned group = store->get_group(i), order = store->get_order(i), opened = store->get_opened_group(i);
      ASSERT_LE(group, 31u) << name(i);
      ASSERT_LE(order, 63u) << name(i);
      ASSERT_LE(opened, 31u) << name(i);
      const unsigned entry = store->get_entry_offset(i);
      const unsigned word = ((opened * 64) + order) * 32 + group;
      const unsigned flags = store->get_flags(i);
      f000_image[entry & 0xFFFF] = static_cast<std::uint8_t>(flags);
      f000_image[(entry + 1) & 0xFFFF] = static_cast<std::uint8_t>(flags >> 8);
      f000_image[(entry + 17) & 0xFFFF] = static_cast<std::uint8_t>(word);
      f000_image[(entry + 18) & 0xFFFF] = static_cast<std::uint8_t>(word >> 8);
    }
    const f000_array written = f000_image;
    placement_row = 0;
    load(written);
    mark_item(0, 0, true);
  }
  // The tree on screen is the tree that the save and the next load give.
  void expect_reload_shows_the_same_tree(const std::string& after = "") {
    SCOPED_TRACE("reloaded after " + after);
    const std::vector<std::string> before = grid_with_statuses();
    reload_through_tree_words();
    if (::testing::Test::HasFatalFailure()) return;
    ASSERT_EQ(grid_with_statuses(), before);
  }
  // Grid row and column of the item named `text`.
  std::pair<int, int> at(const std::string& text) { return cell_of(find(text)); }
  const tree_cell& cell(const std::string& text) {
    const auto [r, c] = at(text);
    return tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)];
  }
  bool mark(const std::string& text) {
    const auto [r, c] = at(text);
    return mark_item(r, c, false);
  }
  bool insert_before(const std::string& text) {
    const auto [r, c] = at(text);
    return insert_marked(r, c, false);
  }
  // The names of the children of `text` (record order by screen rows) with their orders.
  std::vector<std::string> children_of(const std::string& text) {
    const int heading = find(text);
    std::vector<std::pair<int, std::string>> found;
    for (int i = 1; i < record_count; ++i)
      if (store->get_parent(i) == heading) found.emplace_back(cell_of(i).first, name(i) + "=" + std::to_string(store->get_order(i)));
    std::sort(found.begin(), found.end());
    std::vector<std::string> out;
    for (auto& f : found) out.push_back(f.second);
    return out;
  }

  // Runs `operation` with one key ready for a message box; answers the text of row 12
  // (where show_message puts its text) while the box was up, or "" when none came.
  template <typename OPERATION>
  std::string message_during(OPERATION operation) {
    key_feed::start(" ");
    operation();
    std::string text;
    if (key_feed::snapshot_taken)
      for (int x = 1; x <= screen_columns; ++x) text += static_cast<char>(key_feed::char_in_snapshot(x, 12));
    key_feed::stop();
    clear_key_bytes();
    const auto first = text.find("!!"), last = text.rfind("!!");
    return first == std::string::npos ? text : text.substr(first, last + 2 - first);
  }

  // The invariants every operation keeps: each record in the grid once; the grid the layout
  // of the parent links (first child on its parent's row, rows without gaps, siblings
  // under one another); parent links acyclic; child_count and group agreeing with them.
  void check_invariants(bool counts_agree = true, const std::string& after = "") {
    SCOPED_TRACE("after " + after);
    std::vector<int> cells(record_count, 0);
    for (int r = 0; r < tree_grid_rows; ++r)
      for (int c = 0; c < tree_grid_columns; ++c) {
        const int item = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item;
        if (item == 0) continue;
        ASSERT_LT(r, tree_rows) << "item below the rows in use";
        ASSERT_LT(item, record_count);
        ++cells[static_cast<std::size_t>(item)];
      }
    for (int i = 1; i < record_count; ++i) ASSERT_EQ(cells[static_cast<std::size_t>(i)], 1) << name(i);
    for (int i = 1; i < record_count; ++i) {
      int x = i, steps = 0;
      while (x != 0 && steps++ <= record_count) x = store->get_parent(x);
      ASSERT_EQ(x, 0) << "parent links of " << name(i) << " loop";
    }
    std::vector<int> grid_children(record_count, 0);
    for (int r = 0; r < tree_rows; ++r) {
      int leftmost = -1;
      for (int c = 0; c < tree_grid_columns && leftmost < 0; ++c)
        if (tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item) leftmost = c;
      ASSERT_GE(leftmost, 0) << "empty row " << r;
      for (int c = leftmost; c < tree_grid_columns; ++c) {
        const int item = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item;
        if (item == 0) {
          for (int d = c + 1; d < tree_grid_columns; ++d)
            ASSERT_EQ(tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(d)].item, 0) << "gap on row " << r;
          break;
        }
        // The parent on screen: the nearest item in column c - 1 on this row or above it,
        // with no item further left in between.
        int parent = 0;
        if (c > 0) {
          for (int q = r; q >= 0 && parent == 0; --q) {
            parent = tree_grid[static_cast<std::size_t>(q)][static_cast<std::size_t>(c - 1)].item;
            for (int d = 0; d + 1 < c && parent == 0; ++d)
              ASSERT_EQ(tree_grid[static_cast<std::size_t>(q)][static_cast<std::size_t>(d)].item, 0)
                  << name(item) << " on row " << r << " hangs under nothing";
          }
          ASSERT_NE(parent, 0) << name(item) << " hangs under nothing";
        }
        ASSERT_EQ(store->get_parent(item), parent) << name(item) << " on row " << r;
        ASSERT_EQ(store->get_level(item), 7 - c) << name(item);
        if (parent != 0) {
          ++grid_children[static_cast<std::size_t>(parent)];
          ASSERT_EQ(store->get_group(item), store->get_opened_group(parent)) << name(item);
        }
        if (item < record_count - menu_entry_count) {
          ASSERT_LE(store->get_group(item), 31) << name(item);
          ASSERT_LE(store->get_order(item), 63) << name(item);
        }
      }
    }
    // A heading's first child stands on its row.
    for (int r = 0; r < tree_rows; ++r)
      for (int c = 0; c + 1 < tree_grid_columns; ++c) {
        const int item = tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item;
        if (item && grid_children[static_cast<std::size_t>(item)] > 0) {
          ASSERT_NE(tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c + 1)].item, 0) << name(item);
        }
      }
    if (!counts_agree) return;
    for (int i = 1; i < record_count; ++i)
      ASSERT_EQ(store->get_child_count(i), grid_children[static_cast<std::size_t>(i)]) << name(i);
  }

  screen_state found_screen;
};
