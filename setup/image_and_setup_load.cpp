// The whole load of a BIOS image: the image layer's load, then the setup-screen reader
// and the tree builder on the accepted image.
#include "setup/image_and_setup_load.h"

#include "setup/setup_reader.h"

load_result load_image_and_setup_screen(const std::string& image_path, const std::string& work_directory,
                                        void (*on_image_accepted)()) {
  reset_setup_state();
  load_result result = load_image_at(image_path, work_directory);
  if (result.stop != load_stop::accepted) return result;
  if (on_image_accepted != nullptr) on_image_accepted();
  read_setup_screen();
  build_item_tree();
  return result;
}
