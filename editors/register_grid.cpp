// The register grid of the chipset register boxes: the cell table built from a run of
// entries, page drawing, the cursor keys with their page-bounded scans, and the write-back.
#include "editors/register_grid.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "editors/editor_colours.h"
#include "image/f000_image.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"

namespace {
constexpr int last_grid_column = 66;  // no entry reaches beyond it
constexpr int row_pairs = 6;
constexpr int row_step = 3;  // from one DATA row to the next

std::uint8_t index_label_colour() { return monochrome_display() ? 7 : 6; }
std::uint8_t data_label_colour() { return monochrome_display() ? 7 : 4; }
std::uint8_t x_cell_colour() { return monochrome_display() ? 7 : 8; }

std::uint16_t entry_at(std::uint16_t start, int entry) {
  return static_cast<std::uint16_t>(start + entry * register_entry_size);
}

// The register grid's working state while it runs.
struct grid_state {
  std::uint16_t start = 0;
  int entries = 0;
  int first_column = 0, first_row = 0;
  std::vector<register_cell> cells;
  std::vector<int> page_first_entry;  // entry index where each page begins
  int cursor = -1;                    // cell index; -1 on a page without an editable cell
};

// Places the entries from the first column of the first DATA row on: 8 or 16 columns and a
// gap each, the next DATA row when column 66 would be passed, a new page after the sixth.
void build_cells(grid_state& grid) {
  grid.cells.assign(static_cast<std::size_t>(grid.entries) * register_cells_per_entry, register_cell{});
  int column = grid.first_column, row = grid.first_row;
  std::uint16_t page = 0;
  grid.page_first_entry.assign(1, 0);
  for (int e = 0; e < grid.entries; ++e) {
    const std::uint16_t at = entry_at(grid.start, e);
    const bool wide = (f000_image[at] & 0x01) != 0;
    const int width = wide ? 16 : 8;
    if (column + width - 1 > last_grid_column) {
      column = grid.first_column;
      row += row_step;
      if (row > grid.first_row + row_step * (row_pairs - 1)) {
        row = grid.first_row;
        ++page;
        grid.page_first_entry.push_back(e);
      }
    }
    const std::uint16_t mask = f000_word(static_cast<std::uint16_t>(at + 3));
    const std::uint16_t data = f000_word(static_cast<std::uint16_t>(at + 5));
    for (int bit = 15; bit >= 0; --bit) {
      register_cell& cell = grid.cells[static_cast<std::size_t>(e * register_cells_per_entry + 15 - bit)];
      cell.row = static_cast<std::uint8_t>(row);
      cell.page = page;
      if (!wide && bit > 7) {
        cell.column = static_cast<std::uint8_t>(column);  // shares bit 7's place, shows nothing
        continue;
      }
      cell.column = static_cast<std::uint8_t>(column + (wide ? 15 - bit : 7 - bit));
      cell.editable = ((mask >> bit) & 1) != 0;
      cell.set = cell.editable ? ((data >> bit) & 1) != 0 : true;
    }
    column += width + 1;
  }
}

void draw_cell(const register_cell& cell, bool highlighted) {
  const editor_cell_colours colours = highlighted ? cursor_cell_colours() : plain_cell_colours();
  if (cell.editable) {
    put_char_cell(colours.text, cell.column, cell.row, cell.set ? '1' : '0');
  } else if (cell.set) {
    put_char_cell(highlighted ? colours.text : x_cell_colour(), cell.column, cell.row, 'X');
  } else {
    return;
  }
  set_background_cell(colours.background, cell.column, cell.row);
}

void show_cursor(const grid_state& grid, bool highlighted) {
  if (grid.cursor >= 0) draw_cell(grid.cells[static_cast<std::size_t>(grid.cursor)], highlighted);
}

// The first editable cell of page p, or -1.
int first_editable_cell(const grid_state& grid, int page) {
  const int first = grid.page_first_entry[static_cast<std::size_t>(page)] * register_cells_per_entry;
  for (int i = first; i < static_cast<int>(grid.cells.size()); ++i) {
    const register_cell& cell = grid.cells[static_cast<std::size_t>(i)];
    if (cell.page != page) break;
    if (cell.editable) return i;
  }
  return -1;
}

void draw_page(const grid_state& grid, int page) {
  const int entry = grid.page_first_entry[static_cast<std::size_t>(page)];
  const std::span<const register_cell> all(grid.cells);
  draw_register_page(entry_at(grid.start, entry), all.subspan(static_cast<std::size_t>(entry * register_cells_per_entry)),
                     grid.entries - entry, grid.first_column, grid.first_row);
}

// Left and Right: the previous or next editable cell in table order on the same page;
// the cursor stays at either end.
int step_cell(const grid_state& grid, int direction) {
  const int page = grid.cells[static_cast<std::size_t>(grid.cursor)].page;
  for (int i = grid.cursor + direction; i >= 0 && i < static_cast<int>(grid.cells.size()); i += direction) {
    const register_cell& cell = grid.cells[static_cast<std::size_t>(i)];
    if (cell.page != page) break;
    if (cell.editable) return i;
  }
  return grid.cursor;
}

// Up (direction -1) and Down (+1): past the editable cells of the cursor's own row, the first
// editable cell at or beyond the cursor's column on the next DATA row; a cell farther than one
// DATA row away is taken at once; the last candidate when the page or the table ends.
int step_row(const grid_state& grid, int direction) {
  const register_cell& from = grid.cells[static_cast<std::size_t>(grid.cursor)];
  int best = grid.cursor;
  bool other_row = false;
  for (int i = grid.cursor + direction; i >= 0 && i < static_cast<int>(grid.cells.size()); i += direction) {
    const register_cell& cell = grid.cells[static_cast<std::size_t>(i)];
    if (cell.page != from.page) break;
    if (!cell.editable) continue;
    if (!other_row) {
      if (cell.row == from.row) continue;
      other_row = true;
    }
    const bool beyond = direction < 0 ? cell.column <= from.column : cell.column >= from.column;
    if (std::abs(cell.row - from.row) > row_step || beyond) return i;
    best = i;
  }
  return best;
}

void write_back(const grid_state& grid) {
  for (int e = 0; e < grid.entries; ++e) {
    std::uint16_t data = 0;
    for (int bit = 15; bit >= 0; --bit) {
      const register_cell& cell = grid.cells[static_cast<std::size_t>(e * register_cells_per_entry + 15 - bit)];
      if (cell.editable && cell.set) data = static_cast<std::uint16_t>(data | (1u << bit));
    }
    set_f000_word(static_cast<std::uint16_t>(entry_at(grid.start, e) + 5), data);
  }
}
}  // namespace

void draw_register_frame(int left, int right) {
  for (int i = 0; i < row_pairs; ++i) {
    put_string_cell(index_label_colour(), 16, 5 + row_step * i, "INDEX ");
    put_string_cell(data_label_colour(), 16, 6 + row_step * i, " DATA ");
  }
  for (int i = 0; i < row_pairs - 1; ++i) {
    const int y = 7 + row_step * i;
    put_char_cell(15, left, y, static_cast<char>(0xC3));
    for (int x = left + 1; x < right; ++x) put_char_cell(15, x, y, static_cast<char>(0xC4));
    put_char_cell(15, right, y, static_cast<char>(0xB4));
  }
}

void draw_register_page(std::uint16_t entry_offset, std::span<const register_cell> cells, int entries, int first_column,
                        int first_row) {
  const editor_cell_colours plain = plain_cell_colours();
  for (int i = 0; i < row_pairs; ++i)
    for (int x = first_column; x < last_grid_column; ++x) {
      const int data_row = first_row + row_step * i;
      put_char_cell(index_label_colour(), x, data_row - 1, ' ');
      set_background_cell(plain.background, x, data_row - 1);
      put_char_cell(data_label_colour(), x, data_row, ' ');
      set_background_cell(plain.background, x, data_row);
    }
  const int available = static_cast<int>(cells.size()) / register_cells_per_entry;
  if (entries > available) entries = available;
  for (int e = 0; e < entries; ++e) {
    const register_cell& first = cells[static_cast<std::size_t>(e * register_cells_per_entry)];
    if (e > 0 && first.column == first_column && first.row == first_row) break;  // the next page
    const std::uint16_t at = entry_at(entry_offset, e);
    const std::uint16_t index = f000_word(static_cast<std::uint16_t>(at + 1));
    std::array<char, 8> digits{};
    if ((f000_image[at] & 0x02) != 0) {
      std::snprintf(digits.data(), digits.size(), "%04X", static_cast<unsigned>(index));
    } else {
      std::snprintf(digits.data(), digits.size(), "%02X", static_cast<unsigned>(index & 0xFF));
    }
    put_string_cell(15, first.column, first.row - 1, digits.data());
    for (int c = 0; c < register_cells_per_entry; ++c) draw_cell(cells[static_cast<std::size_t>(e * register_cells_per_entry + c)], false);
  }
}

void run_register_grid(std::uint16_t start, std::uint16_t end, int first_column, int first_row) {
  grid_state grid;
  grid.start = start;
  grid.entries = static_cast<std::uint16_t>(end - start) / register_entry_size;
  if (grid.entries > max_register_entries) return;  // the boxes refuse such a run before this
  grid.first_column = first_column;
  grid.first_row = first_row;
  build_cells(grid);

  bool editable = false;
  for (const register_cell& cell : grid.cells) editable = editable || cell.editable;

  int page = 0;
  draw_page(grid, page);
  grid.cursor = first_editable_cell(grid, page);
  show_cursor(grid, true);

  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::escape) break;
    int target = grid.cursor;
    int new_page = page;
    if (key == key::extended) {
      const std::uint8_t code = read_key();
      if (code == scan::page_up && page > 0) new_page = page - 1;
      if (code == scan::page_down && page + 1 < static_cast<int>(grid.page_first_entry.size())) new_page = page + 1;
      if (grid.cursor >= 0) {
        if (code == scan::left) target = step_cell(grid, -1);
        if (code == scan::right) target = step_cell(grid, 1);
        if (code == scan::up) target = step_row(grid, -1);
        if (code == scan::down) target = step_row(grid, 1);
      }
    } else if (key == key::backspace && grid.cursor >= 0) {
      target = step_cell(grid, -1);
    } else if ((key == key::enter || key == ' ' || key == '+' || key == '-') && grid.cursor >= 0) {
      register_cell& cell = grid.cells[static_cast<std::size_t>(grid.cursor)];
      cell.set = !cell.set;
      target = step_cell(grid, 1);
    }
    if (new_page != page) {
      page = new_page;
      draw_page(grid, page);
      grid.cursor = first_editable_cell(grid, page);
    } else {
      show_cursor(grid, false);
      grid.cursor = target;
    }
    show_cursor(grid, true);
  }

  if (editable) write_back(grid);
}
