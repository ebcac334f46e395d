// The tree grid of the setup-screen structure view, the group-used table and the
// globals that describe the layout (rows, columns, column width, placement row).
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
