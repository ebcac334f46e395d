// Reading the setup-screen definitions of the F000 image into the item store, and
// building the item tree: parents, levels, sorted groups and the placement in tree_grid.
#pragma once

void read_setup_screen();  // reads the power-on message first
void build_item_tree();

// What every load resets before reading: record_count 1, menu_entry_count, tree_levels and
// tree_rows 0, the group-used table and tree_grid cleared.
void reset_setup_state();
