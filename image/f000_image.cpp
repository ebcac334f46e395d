// The F000 image buffer, the layout record of the loaded image and the values
// derived from the F000 image at every load.
#include "image/f000_image.h"

f000_array f000_image{};
image_layout_record image_layout{};
std::string image_file_name;
std::uint8_t pm_table_index = 0;
std::uint8_t auto_table_index = 0;
std::uint16_t image_word_0018 = 0;
