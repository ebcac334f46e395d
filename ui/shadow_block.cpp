// SHADOW_BLOCK: drawing the framed box with its title and drop shadow, saving and putting
// back the screen under it, hiding and re-showing it, and showing it pressed or raised.
#include "ui/shadow_block.h"

#include <algorithm>
#include <new>

#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
// Bytes of a saved rectangle of the given inclusive extent; 0 for an empty extent.
std::size_t rect_bytes(int left, int top, int right, int bottom) {
  const int columns = std::max(0, right - left + 1);
  const int rows = std::max(0, bottom - top + 1);
  return static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 2;
}

// A shadow cell: black background, the foreground one step darker, the character kept.
void dim_cell(int x, int y) {
  set_background_cell(0, x, y);
  if (x < 1 || x > screen_columns || y < 1 || y > screen_rows) return;
  const std::uint8_t f = get_foreground_at(static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
  if (f >= 9) {
    set_foreground_cell(static_cast<std::uint8_t>(f - 8), x, y);
  } else if (f == 8) {
    set_foreground_cell(0, x, y);
  } else if (f == 7) {
    set_foreground_cell(8, x, y);
  }
}
}  // namespace

SHADOW_BLOCK::SHADOW_BLOCK(const char* title_text, std::uint8_t left_column, std::uint8_t top_row,
                           std::uint8_t right_column, std::uint8_t bottom_row, std::uint8_t background_colour,
                           std::uint8_t frame, std::uint8_t text)
    : left(left_column),
      top(top_row),
      right(right_column),
      bottom(bottom_row) {
  give_window_colours(*this, {background_colour, frame, text});
  try {
    const std::size_t bytes = rect_bytes(left, top, right + 1, bottom + 1);
    background_buffer.assign(bytes, 0);
    contents_buffer.assign(bytes, 0);
    title = title_text != nullptr ? title_text : "";
  } catch (const std::bad_alloc&) {
    exit_out_of_memory(1);
  }
}

void give_window_colours(SHADOW_BLOCK& window, const window_colours& asked) {
  const window_colours& shown = monochrome_display() ? monochrome_window_colours : asked;
  window.background = shown.background;
  window.frame_colour = shown.frame;
  window.text_colour = shown.text;
}

void SHADOW_BLOCK::draw_shadow() {
  for (int x = left + 1; x <= right + 1; ++x) dim_cell(x, bottom + 1);
  for (int y = top + 1; y <= bottom; ++y) dim_cell(right + 1, y);
}

void SHADOW_BLOCK::show(int redraw) {
  if (redraw != 0) contents_saved = 0;
  if (background_saved == 0) {
    console_save_rect(left, top, right + 1, bottom + 1, background_buffer.data());
    background_saved = 1;
  }
  if (contents_saved == 1) {
    console_put_rect(left, top, right + 1, bottom + 1, contents_buffer.data());
    raised = 1;
    return;
  }
  clear_cells(background, left, top, right, bottom);
  draw_shadow();
  for (int x = left; x <= right; ++x) {
    put_char_cell(frame_colour, x, top, static_cast<char>(196));
    put_char_cell(frame_colour, x, bottom, static_cast<char>(196));
  }
  for (int y = top; y <= bottom; ++y) {
    put_char_cell(frame_colour, left, y, static_cast<char>(179));
    put_char_cell(frame_colour, right, y, static_cast<char>(179));
  }
  put_char_cell(frame_colour, left, top, static_cast<char>(218));
  put_char_cell(frame_colour, right, top, static_cast<char>(191));
  put_char_cell(frame_colour, left, bottom, static_cast<char>(192));
  put_char_cell(frame_colour, right, bottom, static_cast<char>(217));
  put_string_cell(text_colour, left + 2, top, title.c_str());
  raised = 1;
}

void SHADOW_BLOCK::hide() {
  if (background_saved != 1) return;
  console_save_rect(left, top, right + 1, bottom + 1, contents_buffer.data());
  console_put_rect(left, top, right + 1, bottom + 1, background_buffer.data());
  background_saved = 0;
  contents_saved = 1;
}

namespace {
void recolour_frame(const SHADOW_BLOCK& box, std::uint8_t colour) {
  fill_foreground_cells(colour, box.left, box.top, box.right, box.top);
  fill_foreground_cells(colour, box.left, box.bottom, box.right, box.bottom);
  fill_foreground_cells(colour, box.left, box.top, box.left, box.bottom);
  fill_foreground_cells(colour, box.right, box.top, box.right, box.bottom);
  put_string_cell(colour, box.left + 2, box.top, box.title.c_str());
}

std::vector<std::uint8_t> box_image_buffer(const SHADOW_BLOCK& box) {
  try {
    return std::vector<std::uint8_t>(rect_bytes(box.left, box.top, box.right, box.bottom), 0);
  } catch (const std::bad_alloc&) {
    exit_out_of_memory(1);
  }
}
}  // namespace

// Pressing and raising only move cells while the box is on the screen (its background is
// saved); on a box that was never shown or is hidden they change the flag and nothing else,
// so they cannot paint a stale or empty buffer over what is on the screen now.
void SHADOW_BLOCK::deactivate() {
  if (background_saved != 1) {
    raised = 0;
    return;
  }
  if (raised == 1 && frame_colour > 7) recolour_frame(*this, static_cast<std::uint8_t>(frame_colour - 8));
  if (raised == 1) {
    std::vector<std::uint8_t> image = box_image_buffer(*this);
    console_save_rect(left, top, right, bottom, image.data());
    console_put_rect(left, top, right + 1, bottom + 1, background_buffer.data());
    console_put_rect(left + 1, top + 1, right + 1, bottom + 1, image.data());
  }
  raised = 0;
}

void SHADOW_BLOCK::activate() {
  if (background_saved != 1) {
    raised = 1;
    return;
  }
  if (raised == 0) {
    std::vector<std::uint8_t> image = box_image_buffer(*this);
    console_save_rect(left + 1, top + 1, right + 1, bottom + 1, image.data());
    console_put_rect(left, top, right + 1, bottom + 1, background_buffer.data());
    console_put_rect(left, top, right, bottom, image.data());
    draw_shadow();
  }
  raised = 1;
  if (frame_colour >= 8) recolour_frame(*this, frame_colour);
}
