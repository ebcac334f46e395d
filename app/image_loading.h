// The interactive load of a BIOS image: file choice, LOADING box, the refusals and
// fatal failures, and the name and size shown on the menu bar row.
#pragma once

void load_image();

// Row 2: the file name (cut to fit), "SIZE = " and the size label.
void show_loaded_file_on_menu_bar();
