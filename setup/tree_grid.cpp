// The tree grid of the setup-screen structure view, the group-used table, the globals
// that describe the layout (rows, columns, column width, placement row), the cycle test.
#include "setup/tree_grid.h"

std::array<std::array<tree_cell, tree_grid_columns>, tree_grid_rows> tree_grid{};
std::array<std::uint16_t, 32> group_used{};
std::uint16_t tree_rows = 0;
std::uint8_t tree_levels = 0;
std::uint8_t column_width = 20;
std::uint16_t placement_row = 0;
std::uint8_t reload_stage = 0;
std::uint8_t question_marks_length = 4;  // the length of "????"

void clear_tree_grid() {
  for (auto& row : tree_grid) row.fill(tree_cell{});
}

std::vector<bool> cycle_members(const std::vector<std::uint16_t>& link) {
  const std::size_t n = link.size();
  std::vector<bool> on_cycle(n, false);
  std::vector<std::uint8_t> state(n, 0);  // 0 not seen, 1 on the walk, 2 finished
  std::vector<std::uint16_t> walk;
  for (std::size_t start = 1; start < n; ++start) {
    if (state[start]) continue;
    walk.clear();
    std::size_t x = start;
    while (x != 0 && x < n && state[x] == 0) {
      state[x] = 1;
      walk.push_back(static_cast<std::uint16_t>(x));
      x = link[x];
    }
    if (x != 0 && x < n && state[x] == 1) {
      std::size_t y = x;
      do {
        on_cycle[y] = true;
        y = link[y];
      } while (y != x);
    }
    for (auto w : walk) state[w] = 2;
  }
  return on_cycle;
}
