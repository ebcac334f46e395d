// Building the item tree from the records read: parents, heights, child counts, sorted
// groups, level codes and the placement of the tree in tree_grid.
#include <algorithm>
#include <new>
#include <vector>

#include "image/load_progress.h"
#include "platform/process.h"
#include "setup/item_store.h"
#include "setup/setup_writer.h"
#include "setup/setup_reader.h"
#include "setup/tree_grid.h"

namespace {

// What the builder keeps of each record in use while it works; the record's own fields
// are written back to the store as they become final. Exchanging two records in the
// store exchanges their entries here too.
struct tree_node {
  std::uint8_t group = 0;
  std::uint8_t opened_group = 0;
  int level = 0;
  std::uint16_t parent = 0;
  int child_count = 0;
  bool cut = false;  // part of a group cycle: stands at the top level
};

std::vector<tree_node> nodes;

void exchange_records(KORVAX_CLASS& store, int a, int b) {
  store.read_record(a);
  const item_record first = store.record_buffer;
  store.read_record(b);
  store.write_record(a, store.record_buffer);
  store.write_record(b, first);
  std::swap(nodes[static_cast<std::size_t>(a)], nodes[static_cast<std::size_t>(b)]);
}

// Sorts group `group` by order: renumbers the orders 0, 1, 2 ... and exchanges whole
// records so that the group's records keep their set of indexes in ascending order.
void sort_group(KORVAX_CLASS& store, std::uint8_t group, int members, int in_use) {
  std::vector<std::pair<std::uint16_t, std::uint8_t>> pairs;
  std::vector<std::uint16_t> indexes;
  try {
    pairs.reserve(static_cast<std::size_t>(members));
    indexes.reserve(static_cast<std::size_t>(members));
  } catch (const std::bad_alloc&) {
    shell_fatal("Memory not enough !\n");
  }
  for (int i = 1; i < in_use && static_cast<int>(pairs.size()) < members; ++i) {
    load_step();
    if (nodes[static_cast<std::size_t>(i)].group == group)
      pairs.emplace_back(static_cast<std::uint16_t>(i), store.get_order(i));
  }
  const std::size_t m = pairs.size();
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t k = 0; k + 1 < m; ++k) {
      load_step();
      if (pairs[k].second > pairs[k + 1].second) {
        std::swap(pairs[k], pairs[k + 1]);
        swapped = true;
      }
    }
  }
  for (std::size_t k = 0; k < m; ++k) {
    store.set_order(pairs[k].first, static_cast<unsigned>(k));
    indexes.push_back(pairs[k].first);
  }
  for (bool swapped = true; swapped;) {
    swapped = false;
    for (std::size_t k = 0; k + 1 < m; ++k) {
      load_step();
      if (indexes[k] > indexes[k + 1]) {
        std::swap(indexes[k], indexes[k + 1]);
        exchange_records(store, indexes[k], indexes[k + 1]);
        swapped = true;
      }
    }
  }
}

std::vector<std::vector<std::uint16_t>> children;
bool grid_full = false;

int column_of(int index) {
  const int column = 7 - nodes[static_cast<std::size_t>(index)].level;
  return column < 0 || column >= tree_grid_columns ? tree_grid_columns - 1 : column;
}

// Places one item; the first child shares its parent's row, unless both stand in the
// seventh column (a tree deeper than the grid), where it takes the next row instead.
bool place_item(KORVAX_CLASS& store, int index, bool first_child, int parent_column) {
  if (reload_stage == 2) {
    placement_row = 0;
    reload_stage = 1;
  }
  const int column = column_of(index);
  int row = placement_row;
  if (first_child && row > 0 && column > parent_column) --row;
  if (row >= tree_grid_rows) return false;  // every row taken: nothing more is placed
  const std::uint16_t flags = store.get_flags(index);
  tree_cell& cell = tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  cell.item = static_cast<std::uint16_t>(index);
  cell.status = (flags & flag_disabled) ? 8 : (flags & flag_show_only) ? 4 : 0;
  placement_row = static_cast<std::uint16_t>(row + 1);
  tree_rows = placement_row;
  return true;
}

// The depth-first walk below `parent` (a forest: every record is visited once).
void place_children(KORVAX_CLASS& store, int parent) {
  const int parent_column = parent == 0 ? -1 : column_of(parent);
  bool first = true;
  for (auto i : children[static_cast<std::size_t>(parent)]) {
    if (grid_full) return;
    load_step();
    if (!place_item(store, i, first, parent_column)) {
      grid_full = true;
      return;
    }
    first = false;
    place_children(store, i);
  }
}

// Level codes along the parent links: 7 at the top, one less below each heading; items
// deeper than the seventh column keep level 1 and stand in the seventh column.
void give_levels(int parent) {
  for (auto i : children[static_cast<std::size_t>(parent)]) {
    load_step();
    nodes[i].level = std::max(1, nodes[static_cast<std::size_t>(parent)].level - 1);
    give_levels(i);
  }
}

constexpr std::array<std::uint8_t, 8> width_by_columns = {0, 60, 35, 24, 18, 14, 11, 8};

}  // namespace

void build_item_tree() {
  if (!item_store) return;
  KORVAX_CLASS& store = *item_store;
  const int in_use = std::min<int>(record_count, store_records);
  const auto n = static_cast<std::size_t>(in_use);
  nodes.assign(n, tree_node{});
  for (std::size_t r = 0; r < n; ++r) {
    load_step();
    nodes[r].group = store.get_group(static_cast<int>(r));
    nodes[r].opened_group = store.get_opened_group(static_cast<int>(r));
    // Headings start at level 1, everything else at 0; no parents, no children yet.
    nodes[r].level = nodes[r].opened_group ? 1 : 0;
  }

  // The parent of a record is the first record from index 1 that opens its group. Records
  // on a cycle of such parents (an item inside the group that it opens, directly or through
  // other headings) take none: they stand at the top level.
  std::array<std::uint16_t, 256> first_opener{};
  for (std::size_t q = n; q-- > 1;) first_opener[nodes[q].opened_group] = static_cast<std::uint16_t>(q);
  std::vector<std::uint16_t> link(n, 0);
  for (std::size_t r = 1; r < n; ++r) link[r] = first_opener[nodes[r].group];
  const std::vector<bool> on_cycle = cycle_members(link);
  for (std::size_t r = 1; r < n; ++r) nodes[r].cut = on_cycle[r];

  // Heights, from depth 0 upwards, while some record finds its parent.
  for (int depth = 0; depth <= in_use; ++depth) {
    bool found = false;
    for (std::size_t r = 1; r < n; ++r) {
      load_step();
      if (nodes[r].level != depth || nodes[r].cut || link[r] == 0) continue;
      nodes[r].parent = link[r];
      nodes[link[r]].level = depth + 1;
      found = true;
    }
    if (!found) break;
    tree_levels = static_cast<std::uint8_t>(std::min(depth + 1, 255));
  }

  // Child counts of the headings and of the records found as parents.
  for (std::size_t r = 0; r < n; ++r) {
    if (nodes[r].level == 0) continue;
    int count = 0;
    for (std::size_t q = 0; q < n; ++q)
      if (nodes[q].group == nodes[r].opened_group) ++count;
    nodes[r].child_count = count;
  }

  // Top-level records get level 7, the rest 0 until the level codes are given.
  for (auto& node : nodes) node.level = node.parent == 0 ? 7 : 0;

  // Sort every group that a record opens, each group once.
  std::array<bool, 256> sorted{};
  std::vector<std::pair<std::uint8_t, int>> groups_to_sort;
  for (std::size_t r = 0; r < n; ++r) {
    const std::uint8_t g = nodes[r].opened_group;
    if (g == 0 || sorted[g]) continue;
    sorted[g] = true;
    groups_to_sort.emplace_back(g, nodes[r].child_count);
  }
  for (const auto& [g, members] : groups_to_sort) sort_group(store, g, members, in_use);

  // Every member of an opened group gets the heading as its parent (the last heading
  // that opens the group wins); records cut from a cycle stay at the top level.
  for (std::size_t i = 1; i < n; ++i) {
    if (nodes[i].opened_group == 0) continue;
    for (std::size_t j = 1; j < n; ++j) {
      load_step();
      if (nodes[j].group == nodes[i].opened_group && !nodes[j].cut) nodes[j].parent = static_cast<std::uint16_t>(i);
    }
  }
  // Parent links that still close a loop (a later heading of a record's own group, or a
  // parent index left from before the exchanges) are cut the same way.
  for (std::size_t r = 0; r < n; ++r) link[r] = nodes[r].parent;
  const std::vector<bool> loops = cycle_members(link);
  for (std::size_t r = 1; r < n; ++r) {
    if (!loops[r]) continue;
    nodes[r].parent = 0;
    nodes[r].level = 7;
    nodes[r].cut = true;
  }

  // The number of columns (at most the grid's seven) and the column width.
  tree_levels = static_cast<std::uint8_t>(std::min(tree_levels + 1, tree_grid_columns));
  if (tree_levels < width_by_columns.size() && width_by_columns[tree_levels]) column_width = width_by_columns[tree_levels];

  // Level codes below every top-level record.
  children.assign(n, {});
  for (std::size_t r = 1; r < n; ++r) children[nodes[r].parent].push_back(static_cast<std::uint16_t>(r));
  for (auto top : children[0]) {
    nodes[top].level = 7;
    give_levels(top);
  }

  for (std::size_t r = 0; r < n; ++r) {
    const int index = static_cast<int>(r);
    store.set_level(index, static_cast<unsigned>(nodes[r].level));
    store.set_parent(index, nodes[r].parent);
    store.set_child_count(index, static_cast<unsigned>(nodes[r].child_count));
  }

  // Place the tree in tree_grid.
  grid_full = false;
  place_children(store, 0);
  nodes.clear();
  children.clear();
  // What the records hold now is what the F000 image holds: the baseline of the next save.
  remember_setup_texts();
}
