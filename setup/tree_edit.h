// Marking, grouping and moving items of the setup-screen tree, and their status: every
// operation keeps tree_grid the layout of the tree and the records' tree fields in step.
#pragma once
#include <cstdint>

// Marking state between keys: a marked group (a heading with its subtree), or single items
// of one group, with that group's number; mark_span is the marked group's depth in columns.
extern std::uint8_t group_marked;
extern std::uint8_t marked_count;
extern std::uint8_t marked_group;
extern std::uint16_t mark_span;

// Each takes a grid row and column; a true answer means the tree changed and is redrawn.
bool mark_item(int row, int column, bool clear);
bool insert_marked(int row, int column, bool as_children);
bool create_group_heading(int row, int column);
bool toggle_disabled(int row, int column);
bool toggle_show_only(int row, int column);
bool step_status(int row, int column, bool forward);
bool set_status(int row, int column, int status);
int free_group_number();  // 1-31, or 0 when none is free

// The record index in a grid cell; 0 for an empty cell and for cells outside the rows in
// use (tree_rows) or the seven columns.
std::uint16_t grid_item(int row, int column);
// True when the cell's item has its first child in the next column of its row.
bool heads_group_on_screen(int row, int column);
// One past the last of the subtree rows of the item in (row, column).
int subtree_end(int row, int column);

// Refusal texts of the moves (each shown in a "MESSAGE" box; nothing changes).
extern const char* const marked_target_text;    // target marked or inside the marked group
extern const char* const marked_heading_text;   // Alt+C on a marked item
extern const char* const menu_bar_target_text;  // an item moved to the top level (the menu bar)
extern const char* const menu_bar_entry_text;   // a menu-bar entry moved
extern const char* const group_zero_text;       // an item moved into group 0
extern const char* const menu_bar_status_text;  // a status key on a menu-bar entry
extern const char* const group_full_text;       // a group would hold more than 64 items
extern const char* const load_differs_text;     // the next load would hang items elsewhere
