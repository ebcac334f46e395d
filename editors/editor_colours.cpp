// The settings editors' colour scheme for the colour display and its monochrome
// substitutes, and the two cell painters that the boxes draw their values with.
#include "editors/editor_colours.h"

#include "platform/screen.h"
#include "ui/screen_cells.h"

editor_cell_colours plain_cell_colours() {
  return monochrome_display() ? editor_cell_colours{0, 15} : editor_cell_colours{3, 15};
}

editor_cell_colours cursor_cell_colours() {
  return monochrome_display() ? editor_cell_colours{7, 0} : editor_cell_colours{4, 14};
}

std::uint8_t editor_label_colour() { return monochrome_display() ? 7 : 8; }

void paint_editor_cells(editor_cell_colours colours, int x, int y, int width) {
  for (int i = 0; i < width; ++i) {
    set_background_cell(colours.background, x + i, y);
    set_foreground_cell(colours.text, x + i, y);
  }
}

void put_editor_text(editor_cell_colours colours, int x, int y, const char* text) {
  for (int i = 0; text[i] != '\0'; ++i) {
    set_background_cell(colours.background, x + i, y);
    put_char_cell(colours.text, x + i, y, text[i]);
  }
}
