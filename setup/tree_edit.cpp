// Marking, grouping and moving items of the setup-screen tree and their status: each
// move re-lays the tree out in tree_grid and writes the moved records' tree fields.
#include "setup/tree_edit.h"

#include <algorithm>
#include <array>
#include <vector>

#include "setup/item_store.h"
#include "setup/tree_grid.h"
#include "ui/message_box.h"

std::uint8_t group_marked = 0;
std::uint8_t marked_count = 0;
std::uint8_t marked_group = 0;
std::uint16_t mark_span = 0;

const char* const marked_target_text = "!! Can't insert into the marked items !!";
const char* const marked_heading_text = "!! Can't create new group on a marked item !!";
const char* const menu_bar_target_text = "!! Can't move items into the menu bar !!";
const char* const menu_bar_entry_text = "!! Menu bar entries can't be moved !!";
const char* const menu_bar_status_text = "!! Menu bar entries have no status to save !!";
const char* const group_zero_text = "!! Can't insert into a group without a number !!";
const char* const group_full_text = "!! Group item overflow !!";
const char* const load_differs_text = "!! The saved tree would not keep this move !!";

namespace {

constexpr std::uint8_t highest_group = 31;  // the tree word holds 5 bits of group
constexpr int group_item_limit = 64;        // ... and 6 bits of order
constexpr int last_column = tree_grid_columns - 1;

const char* const mark_refusal_text = "!! You can only mark a group or multiple items within a group !!";

void show_refusal(const char* text) { show_message("MESSAGE", text, 0); }

tree_cell& cell_at(int row, int column) {
  return tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
}

bool in_use(int row, int column) {
  return row >= 0 && row < tree_rows && row < tree_grid_rows && column >= 0 && column < tree_grid_columns;
}

// The tree as the grid shows it: each record placed in the grid with the record it hangs
// under (its parent field, or the top level when that parent is not in the grid) and its
// siblings in screen order. Index 0 is the top level.
struct TREE_FOREST_DATA {
  std::array<std::vector<std::uint16_t>, store_records> children;
  std::array<std::uint16_t, store_records> parent{};
  std::array<std::uint8_t, store_records> status{};
  std::array<std::uint8_t, store_records> depth{};
  std::array<bool, store_records> placed{};
  std::array<bool, store_records> visited{};
  std::vector<std::uint16_t> reading_order;
};
TREE_FOREST_DATA forest;

void build_forest(KORVAX_CLASS& store) {
  for (auto& list : forest.children) list.clear();
  forest.placed.fill(false);
  forest.reading_order.clear();
  for (int r = 0; r < tree_rows && r < tree_grid_rows; ++r)
    for (int c = 0; c < tree_grid_columns; ++c) {
      const tree_cell& cell = cell_at(r, c);
      if (cell.item == 0 || cell.item >= store_records || forest.placed[cell.item]) continue;
      forest.placed[cell.item] = true;
      forest.status[cell.item] = cell.status;
      forest.reading_order.push_back(cell.item);
    }
  for (const auto item : forest.reading_order) {
    std::uint16_t p = store.get_parent(item);
    if (p >= store_records || p == item || !forest.placed[p]) p = 0;
    forest.parent[item] = p;
    forest.children[p].push_back(item);
  }
}

// Columns below `item` that its subtree fills (0 for an item without children).
int subtree_height(std::uint16_t item, int depth = 0) {
  int height = 0;
  if (depth > tree_grid_columns) return height;
  for (const auto child : forest.children[item]) height = std::max(height, 1 + subtree_height(child, depth + 1));
  return height;
}

// True when `node` is one of `moved` or lies below one of them.
bool lies_within(std::uint16_t node, const std::vector<std::uint16_t>& moved) {
  for (int steps = 0; node != 0 && steps < store_records; ++steps) {
    if (std::find(moved.begin(), moved.end(), node) != moved.end()) return true;
    node = forest.parent[node];
  }
  return false;
}

// The parent that the next load gives each record for the records' opened groups and the
// given groups, by the tree builder's rules: a record on a cycle of first openers stands at
// the top level; otherwise the last record that opens its group heads it, and an item of
// group 0 (or of a group nobody opens) hangs under the first record that opens its group
// number, 0 included; parent links that still close a cycle go to the top level.
std::vector<std::uint16_t> parents_after_load(const std::vector<std::uint8_t>& opened,
                                              const std::vector<std::uint8_t>& group) {
  const std::size_t n = opened.size();
  std::array<std::uint16_t, 256> first_opener{}, last_opener{};
  for (std::size_t q = n; q-- > 1;) first_opener[opened[q]] = static_cast<std::uint16_t>(q);
  for (std::size_t q = 1; q < n; ++q)
    if (opened[q] != 0) last_opener[opened[q]] = static_cast<std::uint16_t>(q);
  std::vector<std::uint16_t> link(n, 0);
  for (std::size_t r = 1; r < n; ++r) link[r] = first_opener[group[r]];
  const std::vector<bool> cut = cycle_members(link);
  std::vector<std::uint16_t> parent(n, 0);
  for (std::size_t r = 1; r < n; ++r) {
    if (cut[r]) continue;
    parent[r] = group[r] != 0 && last_opener[group[r]] != 0 ? last_opener[group[r]] : link[r];
  }
  const std::vector<bool> loops = cycle_members(parent);
  for (std::size_t r = 1; r < n; ++r)
    if (loops[r]) parent[r] = 0;
  return parent;
}

// The parent the next load gives every record for the opened groups and groups the records
// have now.
std::vector<std::uint16_t> load_parents(KORVAX_CLASS& store) {
  const auto n = static_cast<std::size_t>(std::min<int>(record_count, store_records));
  std::vector<std::uint8_t> opened(n, 0), group(n, 0);
  for (std::size_t r = 1; r < n; ++r) {
    opened[r] = store.get_opened_group(static_cast<int>(r));
    group[r] = store.get_group(static_cast<int>(r));
  }
  return parents_after_load(opened, group);
}

// What the next load does with the moved items' new group: false when it would not give
// them `new_parent`; otherwise `rehung` gets the other records whose parent it changes (a
// record cut out of a group cycle that the move opens), with the parent they get.
bool load_takes_move(KORVAX_CLASS& store, const std::vector<std::uint16_t>& moved, std::uint8_t new_group,
                     std::uint16_t new_parent, std::vector<std::pair<std::uint16_t, std::uint16_t>>& rehung) {
  const auto n = static_cast<std::size_t>(std::min<int>(record_count, store_records));
  std::vector<std::uint8_t> opened(n, 0), group(n, 0);
  for (std::size_t r = 1; r < n; ++r) {
    opened[r] = store.get_opened_group(static_cast<int>(r));
    group[r] = store.get_group(static_cast<int>(r));
  }
  const std::vector<std::uint16_t> before = parents_after_load(opened, group);
  for (const auto item : moved)
    if (item < n) group[item] = new_group;
  const std::vector<std::uint16_t> after = parents_after_load(opened, group);
  rehung.clear();
  for (std::size_t r = 1; r < n; ++r) {
    const auto index = static_cast<std::uint16_t>(r);
    if (std::find(moved.begin(), moved.end(), index) != moved.end()) {
      if (after[r] != new_parent) return false;
    } else if (after[r] != before[r]) {
      rehung.emplace_back(index, after[r]);
    }
  }
  return true;
}

int layout_row = 0;

void place_subtree(std::uint16_t item, int depth, int parent_column, bool first);

void place_children_of(std::uint16_t parent, int depth, int parent_column) {
  bool first = true;
  for (const auto item : forest.children[parent]) {
    if (forest.visited[item]) continue;
    place_subtree(item, depth, parent_column, first);
    first = false;
  }
}

int layout_columns = 0;

void place_subtree(std::uint16_t item, int depth, int parent_column, bool first) {
  if (layout_row >= tree_grid_rows) return;
  forest.visited[item] = true;
  const int column = std::min(depth, last_column);
  layout_columns = std::max(layout_columns, column + 1);
  int row = layout_row;
  if (first && row > 0 && column > parent_column) --row;
  tree_cell& cell = cell_at(row, column);
  cell.item = item;
  cell.status = forest.status[item];
  cell.mark = 0;
  forest.depth[item] = static_cast<std::uint8_t>(depth);
  layout_row = row + 1;
  place_children_of(item, depth + 1, column);
}

// Lays the forest out in tree_grid as the tree builder does: depth first, the first child
// on its parent's row, siblings in order, rows from 0 without gaps. A record whose parent
// links close a loop would never be reached from the top level; it is put there instead.
void lay_out(KORVAX_CLASS& store) {
  clear_tree_grid();
  forest.visited.fill(false);
  layout_row = 0;
  layout_columns = 1;
  place_children_of(0, 0, -1);
  for (const auto item : forest.reading_order) {
    if (forest.visited[item]) continue;
    auto& old_list = forest.children[forest.parent[item]];
    old_list.erase(std::remove(old_list.begin(), old_list.end(), item), old_list.end());
    forest.parent[item] = 0;
    store.set_parent(item, 0);
    forest.children[0].push_back(item);
    place_subtree(item, 0, -1, false);
  }
  tree_rows = static_cast<std::uint16_t>(layout_row);
  tree_levels = static_cast<std::uint8_t>(layout_columns);
}

// The level code of every record of the subtree: 7 at the top, one less for each level
// below it, never below 1 (a tree deeper than the grid keeps 1).
void set_subtree_levels(KORVAX_CLASS& store, std::uint16_t item) {
  store.set_level(item, static_cast<unsigned>(std::max(1, 7 - forest.depth[item])));
  for (const auto child : forest.children[item]) set_subtree_levels(store, child);
}

// The top level is not renumbered (the reader places it by record index, and the save
// writes no menu-bar entry), nor the items of group 0, which the reader never renumbers
// and whose order 0 could make a tree word of 0.
void renumber_children(KORVAX_CLASS& store, std::uint16_t parent) {
  if (parent == 0 || store.get_opened_group(parent) == 0) return;
  const auto& list = forest.children[parent];
  for (std::size_t k = 0; k < list.size(); ++k)
    if (store.get_order(list[k]) != static_cast<unsigned>(k)) store.set_order(list[k], static_cast<unsigned>(k));
}

// Every record's child_count becomes the number of its children in the grid.
void count_children(KORVAX_CLASS& store) {
  auto agree = [&](std::uint16_t p) {
    const auto n = static_cast<unsigned>(std::min<std::size_t>(forest.children[p].size(), 255));
    if (store.get_child_count(p) != n) store.set_child_count(p, n);
  };
  agree(0);
  for (const auto item : forest.reading_order) agree(item);
}

// True when renumbering `list` gives an item that the save writes an order above 63.
bool order_overflows(const std::vector<std::uint16_t>& list) {
  for (std::size_t k = group_item_limit; k < list.size(); ++k)
    if (!menu_bar_record(list[k])) return true;
  return false;
}

void set_subtree_marks(int row, int column, std::uint8_t mark) {
  cell_at(row, column).mark = mark;
  const int end = subtree_end(row, column);
  for (int r = row; r < end; ++r)
    for (int c = column + 1; c < tree_grid_columns; ++c)
      if (cell_at(r, c).item != 0) cell_at(r, c).mark = mark;
}

int deepest_column(int row, int column) {
  int deepest = column;
  const int end = subtree_end(row, column);
  for (int r = row; r < end; ++r)
    for (int c = column + 1; c < tree_grid_columns; ++c)
      if (cell_at(r, c).item != 0) deepest = std::max(deepest, c);
  return deepest;
}

bool parent_cell_marked(KORVAX_CLASS& store, std::uint16_t item) {
  const std::uint16_t p = store.get_parent(item);
  if (p == 0) return false;
  for (int r = 0; r < tree_rows && r < tree_grid_rows; ++r)
    for (int c = 0; c < tree_grid_columns; ++c)
      if (cell_at(r, c).item == p) return cell_at(r, c).mark != 0;
  return false;
}

void clear_marking() {
  group_marked = 0;
  marked_count = 0;
  marked_group = 0;
  for (int r = 0; r < tree_rows && r < tree_grid_rows; ++r)
    for (int c = 0; c < tree_grid_columns; ++c) cell_at(r, c).mark = 0;
}

// The first free group number from 1 to 31, without taking it.
int peek_free_group(KORVAX_CLASS& store) {
  for (int i = 1; i < record_count; ++i) {
    const std::uint8_t g = store.get_opened_group(i);
    if (g < group_used.size()) group_used[g] = 1;
  }
  for (int g = 1; g <= highest_group; ++g)
    if (group_used[static_cast<std::size_t>(g)] == 0) return g;
  return 0;
}

}  // namespace

std::uint16_t grid_item(int row, int column) { return in_use(row, column) ? cell_at(row, column).item : 0; }

bool heads_group_on_screen(int row, int column) { return grid_item(row, column + 1) != 0; }

int subtree_end(int row, int column) {
  int r = row + 1;
  for (; r < tree_rows && r < tree_grid_rows; ++r) {
    bool closes = false;
    for (int c = 0; c <= column && c < tree_grid_columns && !closes; ++c) closes = cell_at(r, c).item != 0;
    if (closes) break;
  }
  return r;
}

bool mark_item(int row, int column, bool clear) {
  if (clear) {
    clear_marking();
    return true;
  }
  const std::uint16_t item = grid_item(row, column);
  if (item == 0 || !item_store) return true;
  KORVAX_CLASS& store = *item_store;
  if (column > 0 && parent_cell_marked(store, item)) return false;
  const bool heads = heads_group_on_screen(row, column);
  if (cell_at(row, column).mark == 0) {
    if (heads) {
      if (group_marked == 1 || marked_count >= 1) {
        show_refusal(mark_refusal_text);
        return false;
      }
      group_marked = 1;
    } else {
      if (group_marked == 1) {
        show_refusal(mark_refusal_text);
        return false;
      }
      const std::uint8_t group = store.get_group(item);
      if (marked_count == 0) {
        marked_group = group;
      } else if (static_cast<std::int8_t>(group) != static_cast<int>(marked_group)) {
        show_refusal(mark_refusal_text);
        return false;
      }
      ++marked_count;
    }
    set_subtree_marks(row, column, 1);
  } else {
    if (heads)
      group_marked = 0;
    else if (marked_count >= 1)
      --marked_count;
    set_subtree_marks(row, column, 0);
  }
  if (heads) mark_span = static_cast<std::uint16_t>(deepest_column(row, column) - column);
  return true;
}

bool insert_marked(int row, int column, bool as_children) {
  int first_row = -1, first_column = -1;
  for (int r = 0; r < tree_rows && r < tree_grid_rows && first_row < 0; ++r)
    for (int c = 0; c < tree_grid_columns; ++c)
      if (cell_at(r, c).item != 0 && cell_at(r, c).mark != 0) {
        first_row = r;
        first_column = c;
        break;
      }
  if (first_row < 0) return false;
  const std::uint16_t target = grid_item(row, column);
  if (target == 0 || !item_store) return false;
  KORVAX_CLASS& store = *item_store;
  build_forest(store);

  const bool group_move = heads_group_on_screen(first_row, first_column);
  std::vector<std::uint16_t> moved;
  if (group_move) {
    moved.push_back(cell_at(first_row, first_column).item);
  } else {
    for (int r = first_row; r < tree_rows && r < tree_grid_rows; ++r)
      for (int c = 0; c < tree_grid_columns; ++c) {
        const tree_cell& cell = cell_at(r, c);
        if (cell.item != 0 && cell.mark != 0 && std::find(moved.begin(), moved.end(), cell.item) == moved.end())
          moved.push_back(cell.item);
      }
  }
  const std::uint16_t new_parent = as_children ? target : forest.parent[target];
  const std::uint8_t new_group = as_children ? store.get_opened_group(target) : store.get_group(target);

  // Refusals that change nothing: a target among the moved items or below them (the move
  // would hang items under themselves), a tree word the save cannot write.
  if (cell_at(row, column).mark != 0 || lies_within(new_parent, moved) || (!as_children && lies_within(target, moved))) {
    show_refusal(marked_target_text);
    return false;
  }
  // The save writes only the tree words of ordinary items: a menu-bar entry's place, and
  // an item at the top level (where the reader places items by record index), would come
  // back as before. An item of group 0 with order 0 that opens no group has the tree word
  // 0, which the reader drops: nothing goes into group 0.
  for (const auto item : moved)
    if (menu_bar_record(item)) {
      show_refusal(menu_bar_entry_text);
      return false;
    }
  if (new_parent == 0 || new_group > highest_group) {
    show_refusal(menu_bar_target_text);
    return false;
  }
  if (new_group == 0) {
    show_refusal(group_zero_text);
    return false;
  }
  // The lists as they will be renumbered.
  std::vector<std::uint16_t> new_list = forest.children[new_parent];
  new_list.erase(std::remove_if(new_list.begin(), new_list.end(),
                                [&](std::uint16_t i) { return std::find(moved.begin(), moved.end(), i) != moved.end(); }),
                 new_list.end());
  const auto at = as_children ? new_list.begin() : std::find(new_list.begin(), new_list.end(), target);
  new_list.insert(at, moved.begin(), moved.end());
  std::vector<std::uint16_t> old_parents;
  for (const auto item : moved)
    if (std::find(old_parents.begin(), old_parents.end(), forest.parent[item]) == old_parents.end())
      old_parents.push_back(forest.parent[item]);
  bool overflow = order_overflows(new_list);
  if (!group_move)
    for (const auto p : old_parents) {
      if (p == new_parent) continue;
      std::vector<std::uint16_t> rest = forest.children[p];
      rest.erase(std::remove_if(rest.begin(), rest.end(),
                                [&](std::uint16_t i) { return std::find(moved.begin(), moved.end(), i) != moved.end(); }),
                 rest.end());
      overflow = overflow || order_overflows(rest);
    }
  if (overflow) {
    show_refusal(group_full_text);
    return false;
  }
  // The tree the next load builds from the tree words must be the one on screen: a move is
  // refused when the load would give the moved items another heading (another record
  // opens the same group); an item cut out of a group cycle that the move opens hangs
  // under its heading again, on screen too, in the place its order gives it.
  std::vector<std::pair<std::uint16_t, std::uint16_t>> rehung;
  if (!load_takes_move(store, moved, new_group, new_parent, rehung)) {
    show_refusal(load_differs_text);
    return false;
  }

  // The grid has seven columns: a move whose deepest item would land beyond them is
  // refused, and the marks go; so is one that hangs a cut item's subtree too deep.
  const int target_column = as_children ? column + 1 : column;
  const int span = group_move ? deepest_column(first_row, first_column) - first_column : 0;
  bool too_deep = false;
  for (const auto& [item, parent] : rehung) {
    auto parent_after = [&](std::uint16_t node) -> std::uint16_t {
      if (std::find(moved.begin(), moved.end(), node) != moved.end()) return new_parent;
      for (const auto& entry : rehung)
        if (entry.first == node) return entry.second;
      return forest.parent[node];
    };
    int column_after = 0;
    for (std::uint16_t x = parent; x != 0 && column_after <= last_column; x = parent_after(x)) ++column_after;
    too_deep = too_deep || column_after + subtree_height(item) > last_column;
  }
  if (target_column + span > last_column || too_deep) {
    show_refusal("!! Group class overflow !!");
    clear_marking();
    return true;
  }

  for (const auto item : moved) {
    auto& list = forest.children[forest.parent[item]];
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
  }
  forest.children[new_parent] = new_list;
  for (const auto item : moved) {
    forest.parent[item] = new_parent;
    store.set_parent(item, new_parent);
    store.set_group(item, new_group);
  }
  for (const auto& [item, parent] : rehung) {
    auto& from = forest.children[forest.parent[item]];
    from.erase(std::remove(from.begin(), from.end(), item), from.end());
    auto& to = forest.children[parent];
    const unsigned order = store.get_order(item);
    const auto at = std::find_if(to.begin(), to.end(), [&](std::uint16_t sibling) {
      return std::find(moved.begin(), moved.end(), sibling) == moved.end() && store.get_order(sibling) > order;
    });
    to.insert(at, item);
    forest.parent[item] = parent;
    store.set_parent(item, parent);
  }
  lay_out(store);
  for (const auto item : moved) set_subtree_levels(store, item);
  for (const auto& entry : rehung) set_subtree_levels(store, entry.first);
  if (!group_move)
    for (const auto p : old_parents)
      if (p != new_parent) renumber_children(store, p);
  renumber_children(store, new_parent);
  for (const auto& entry : rehung) renumber_children(store, entry.second);
  count_children(store);
  clear_marking();
  return true;
}

int free_group_number() {
  if (!item_store) return 0;
  const int g = peek_free_group(*item_store);
  if (g != 0) group_used[static_cast<std::size_t>(g)] = 1;
  return g;
}

bool create_group_heading(int row, int column) {
  const std::uint16_t heading = grid_item(row, column);
  if (heading == 0 || !item_store) return false;
  KORVAX_CLASS& store = *item_store;
  if (cell_at(row, column).mark != 0) {
    show_refusal(marked_heading_text);
    return false;
  }
  const bool opens_none = store.get_opened_group(heading) == 0;
  if (opens_none && peek_free_group(store) == 0) {
    show_refusal("!! Free Group not found !!");
    return false;
  }
  // A heading with a child on its row, and a menu-bar entry that opens no group (the save
  // does not write menu-bar entries, so a group given to it would be lost), get no group.
  if (heads_group_on_screen(row, column) || (opens_none && menu_bar_record(heading))) {
    show_refusal("!! Can't create new group here !!");
    return false;
  }
  if (opens_none) {
    // The group the heading opens must not move any other record at the next load: the
    // first record that opens no group heads group 0, and a record of group 0 cut out as a
    // loop under itself would hang under the next such record instead.
    const std::vector<std::uint16_t> before = load_parents(store);
    store.set_opened_group(heading, static_cast<unsigned>(peek_free_group(store)));
    const bool others_move = load_parents(store) != before;
    store.set_opened_group(heading, 0);
    if (others_move) {
      show_refusal(load_differs_text);
      return false;
    }
    store.set_opened_group(heading, static_cast<unsigned>(free_group_number()));
  }
  // The first marked item tells afterwards whether the marked items went under the heading.
  std::uint16_t first_marked = 0;
  for (int r = 0; r < tree_rows && r < tree_grid_rows && first_marked == 0; ++r)
    for (int c = 0; c < tree_grid_columns && first_marked == 0; ++c)
      if (cell_at(r, c).mark != 0) first_marked = cell_at(r, c).item;
  const bool answer = insert_marked(row, column, true);
  // A refused move leaves the heading as it was: the group is given only with nothing
  // marked or with the marked items below it.
  if (opens_none && first_marked != 0 && store.get_parent(first_marked) != heading) store.set_opened_group(heading, 0);
  return answer;
}

bool set_status(int row, int column, int status) {
  if (grid_item(row, column) == 0) return false;
  auto apply = [status](tree_cell& cell) {
    cell.status = static_cast<std::uint8_t>(status);
    if (!item_store) return;
    std::uint16_t flags = item_store->get_flags(cell.item);
    if (status == 0) flags = static_cast<std::uint16_t>(flags & ~(flag_show_only | flag_disabled));
    if (status == 4) flags = static_cast<std::uint16_t>((flags & ~flag_disabled) | flag_show_only);
    if (status == 8) flags = static_cast<std::uint16_t>(flags | flag_disabled);
    item_store->set_flags(cell.item, flags);
  };
  apply(cell_at(row, column));
  const int end = subtree_end(row, column);
  for (int r = row; r < end; ++r)
    for (int c = column + 1; c < tree_grid_columns; ++c)
      if (cell_at(r, c).item != 0) apply(cell_at(r, c));
  return true;
}

namespace {
// The next status of a status key from the cell's status (0, 4, 8); -1 for no change.
struct status_step {
  int from_normal, from_show_only, from_disabled;
};
constexpr status_step disable_key{8, -1, 0}, show_only_key{4, 0, -1}, plus_key{4, 8, 0}, minus_key{8, 0, 4};

bool step_by(int row, int column, const status_step& step) {
  if (grid_item(row, column) == 0 || cell_at(row, column).mark != 0) return false;
  // The save writes no menu-bar entry: a status given to one would be lost.
  if (menu_bar_record(grid_item(row, column))) {
    show_refusal(menu_bar_status_text);
    return false;
  }
  const int now = cell_at(row, column).status;
  const int next = now == 4 ? step.from_show_only : now == 8 ? step.from_disabled : step.from_normal;
  if (next < 0) return false;
  return set_status(row, column, next);
}
}  // namespace

bool toggle_disabled(int row, int column) { return step_by(row, column, disable_key); }
bool toggle_show_only(int row, int column) { return step_by(row, column, show_only_key); }
bool step_status(int row, int column, bool forward) { return step_by(row, column, forward ? plus_key : minus_key); }
