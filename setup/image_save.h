// The save: the edited items and power-on message written into the F000 image, the system
// module recompressed and the image file rebuilt around it, with the SAVE box and messages.
#pragma once
#include <string>

// Saves over the loaded image file (empty name) or into the file `name` of the working
// directory. True when the image file was written (a module that fitted only with the
// tighter packing says so on row 25, with the bytes left free); false when nothing was
// written (an overflow or a refusal, shown in a box; the edits stay). Fatal failures end
// the program.
bool save_image(const std::string& name);
// The "Save as" dialog with its top-left corner at (column, row): 1 when a file was
// written, 0 when the dialog was cancelled or nothing was written.
int save_image_as(int column, int row);
