// The entries whose editors or save are not built yet show one message and change
// nothing; nothing is written, the save and the tree
// editor are placeholders in setup/ until they are built.
#include "app/stand_ins.h"

#include "ui/message_box.h"

const char* const under_construction_text = "!! Function under construction !!";

void show_under_construction() { show_message("MESSAGE", under_construction_text, 0); }

void open_setup_tree() { show_under_construction(); }
