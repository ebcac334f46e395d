// The entries whose editors or save are not built yet show one message and change
// nothing; nothing is written, the save and the tree
// editor are placeholders in setup/ until they are built.
#include "app/stand_ins.h"

#include "ui/message_box.h"

const char* const under_construction_text = "!! Function under construction !!";

void show_under_construction() { show_message("MESSAGE", under_construction_text, 0); }

void open_bios_timing_table() { show_under_construction(); }
void open_bios_options() { show_under_construction(); }
void open_install_options() { show_under_construction(); }
void open_register_defaults() { show_under_construction(); }
void open_pm_table() { show_under_construction(); }
void open_auto_table() { show_under_construction(); }
void open_cyrix_registers() { show_under_construction(); }
void open_setup_tree() { show_under_construction(); }
