// Colours shared by the settings editors: the label colour, the plain value cells on the
// box background and the highlighted cursor cells, with their monochrome substitutes.
#pragma once
#include <cstdint>

struct editor_cell_colours {
  std::uint8_t background;
  std::uint8_t text;
};

editor_cell_colours plain_cell_colours();   // background 3 [0], text 15 [15]
editor_cell_colours cursor_cell_colours();  // background 4 [7], text 14 [0]
std::uint8_t editor_label_colour();         // 8 [7]

// Sets background and text colour of `width` cells from (x, y); the characters stay.
void paint_editor_cells(editor_cell_colours colours, int x, int y, int width);
// Writes `text` from (x, y) in the given colours, background included.
void put_editor_text(editor_cell_colours colours, int x, int y, const char* text);
