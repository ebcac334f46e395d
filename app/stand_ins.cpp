// The entries whose editors are not built yet show one message and change nothing.
#include "app/stand_ins.h"

#include "ui/message_box.h"

const char* const under_construction_text = "!! Function under construction !!";

void show_under_construction() { show_message("MESSAGE", under_construction_text, 0); }
