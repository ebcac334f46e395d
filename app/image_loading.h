// The interactive load of a BIOS image: file choice, LOADING box, the refusals and
// fatal failures, and the name and size shown on the menu bar row.
#pragma once
#include <cstdint>
#include <string>

// Set once the setup-screen structure tree has been built for the loaded image; every
// load clears it.
extern std::uint8_t tree_loaded;

void load_image();
// The image named on the command line: its directory becomes the working and the current
// directory and it is loaded at once; when it is refused, load_image follows.
void load_given_image(const std::string& path);

// Row 2: the file name (cut to fit), "SIZE = " and the size label.
void show_loaded_file_on_menu_bar();
