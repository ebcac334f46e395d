// The layout of the setup-screen tree on screen (360 rows of 7 cells), the group-used
// table and the globals that go with them, and the cycle test of the records' links.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

struct tree_cell {
  std::uint16_t item = 0;   // record index, 0 = empty
  std::uint8_t status = 0;  // 0 normal, 4 show only, 8 disabled
  std::uint8_t mark = 0;    // 1 when marked
};

constexpr int tree_grid_rows = 360;
constexpr int tree_grid_columns = 7;

extern std::array<std::array<tree_cell, tree_grid_columns>, tree_grid_rows> tree_grid;
extern std::array<std::uint16_t, 32> group_used;
extern std::uint16_t tree_rows;
extern std::uint8_t tree_levels;
extern std::uint8_t column_width;  // initially 20
extern std::uint16_t placement_row;
extern std::uint8_t reload_stage;  // 2 before a reload; the first placement makes it 1
extern std::uint8_t question_marks_length;

void clear_tree_grid();

// The records that lie on a cycle of the links record -> link[record] (0 ends a chain at
// the top level; a link outside the table ends it too): the tree builder cuts them out to
// the top level, and the tree editor predicts that cut for the next load.
std::vector<bool> cycle_members(const std::vector<std::uint16_t>& link);
