// The power-on message editor and the BIOS information box, opened from the main
// list and from the Tool menu.
#pragma once

void edit_bios_message();
void show_bios_information();
