// Fuzzing the setup-screen reader and tree builder: arbitrary bytes become an F000 image;
// the load must end, keep the store file at 360 records and leave a sound tree grid.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "image/f000_image.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/tree_grid.h"
#include "tests/fuzz/tree_checks.h"

namespace {

// Byte 0, bit 0 clear: the rest of the input is the image from offset 0, padded with zeros.
// Bit 0 set: bytes 1-2 give where the rest is placed (wrapping), bytes 3-4 the directory
// pointer at 0xF85D. Bit 1 asks for a reload (placement from the first row).
void make_image(const std::uint8_t* data, std::size_t size) {
  f000_image.fill(0);
  if (size == 0) return;
  if ((data[0] & 1) == 0 || size < 5) {
    for (std::size_t k = 1; k < size && k - 1 < f000_image.size(); ++k) f000_image[k - 1] = data[k];
    return;
  }
  const std::uint16_t at = static_cast<std::uint16_t>(data[1] | (data[2] << 8));
  for (std::size_t k = 5; k < size && k - 5 < f000_image.size(); ++k)
    f000_image[static_cast<std::uint16_t>(at + (k - 5))] = data[k];
  set_f000_word(0xF85D, static_cast<std::uint16_t>(data[3] | (data[4] << 8)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KORVAX_CLASS store("korvax_fuzz.tmp");  // one store for every input, as in a run
  item_store = &store;
  make_image(data, size);
  reset_setup_state();
  placement_row = 0;
  reload_stage = size > 0 && (data[0] & 2) ? 2 : 0;
  read_setup_screen();
  build_item_tree();

  require_sound_tree(store);
  return 0;
}
