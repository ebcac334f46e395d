// The whole load of a BIOS image, as the editor and the dump tool both run it: the image
// steps of the image layer, then the setup screen read into the item store and tree_grid.
#pragma once
#include <string>

#include "image/image_loader.h"

// Resets the setup state (record count, tree layout, group-used table, tree_grid), loads the
// image at `image_path` with the work files in `work_directory` (ends with '/') and, once it
// is accepted, calls `on_image_accepted` (when not null), reads the setup screen into
// item_store (the power-on message first) and builds the item tree. Answers where the load
// ended; a refused image leaves the setup state reset. Fatal failures end the program.
load_result load_image_and_setup_screen(const std::string& image_path, const std::string& work_directory,
                                        void (*on_image_accepted)());
