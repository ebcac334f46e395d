// Marking, grouping and moving items of the setup-screen tree, and their status: every
// operation keeps tree_grid the layout of the tree and the records' tree fields in step.
#pragma once
#include <cstdint>

// Each takes a grid row and column; a true answer means the tree changed and is redrawn.
bool mark_item(int row, int column, bool clear);
bool insert_marked(int row, int column, bool as_children);
bool create_group_heading(int row, int column);
bool toggle_disabled(int row, int column);
bool toggle_show_only(int row, int column);
bool step_status(int row, int column, bool forward);
bool set_status(int row, int column, int status);
int free_group_number();  // 1-31, or 0 when none is free
