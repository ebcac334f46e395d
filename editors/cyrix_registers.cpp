// Finding the Cyrix register table (offset word, count byte and the 0xAA marker at 0xECD0)
// and the box around the Cyrix grid; a missing table shows "!! Function disabled !!".
#include "editors/cyrix_registers.h"

#include <cstdint>

#include "editors/cyrix_grid.h"
#include "editors/register_grid.h"
#include "image/f000_image.h"
#include "ui/message_box.h"
#include "ui/shadow_block.h"

namespace {
constexpr std::uint16_t cyrix_table_word = 0xECD0;
constexpr std::uint16_t cyrix_count_offset = 0xECD2;
constexpr std::uint16_t cyrix_marker_offset = 0xECD3;
constexpr std::uint8_t cyrix_marker = 0xAA;
constexpr int cyrix_entry_distance = 2;  // index byte, value byte
}  // namespace

void edit_cyrix_registers() {
  // Wider than the register boxes by three columns, so that a row's ninth pair and its last
  // blank stand inside the frame.
  SHADOW_BLOCK box("Cyrix CPU", 14, 4, cyrix_box_right, 22, 3, 15, 15);
  const std::uint8_t count = f000_image[cyrix_count_offset];
  if (f000_image[cyrix_marker_offset] != cyrix_marker || count == 0) {
    show_message("MESSAGE", "!! Function disabled !!", 0);
    return;
  }
  box.show(0);
  draw_register_frame(14, cyrix_box_right);
  const std::uint16_t table = f000_word(cyrix_table_word);
  run_cyrix_grid(count, table, static_cast<std::uint16_t>(table + 1), cyrix_entry_distance);
  box.hide();
}
