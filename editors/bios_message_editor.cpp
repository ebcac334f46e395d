// Placeholders for the power-on message editor and the BIOS information box until
// their boxes are written: both show the "under construction" message.
#include "editors/bios_message_editor.h"

#include "ui/message_box.h"

void edit_bios_message() { show_message("MESSAGE", "!! Function under construction !!", 0); }

void show_bios_information() { show_message("MESSAGE", "!! Function under construction !!", 0); }
