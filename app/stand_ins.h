// The entries whose editors or save are not built yet: each is one call point that
// shows the "under construction" message and changes nothing.
#pragma once

extern const char* const under_construction_text;  // "!! Function under construction !!"
void show_under_construction();

// The editors of the Tool menu and of the main list's small menu boxes.
void open_bios_timing_table();
void open_bios_options();
void open_install_options();
void open_register_defaults();
void open_pm_table();
void open_auto_table();
void open_cyrix_registers();
// The setup-screen structure tree ("Edit Setup Screen ").
void open_setup_tree();
