// The register grid: the chipset register entries of a run in the F000 image shown as index
// digits over rows of bit cells ("0", "1", "X"), page by page, with the editable bits flipped.
#pragma once
#include <cstdint>
#include <span>

// One bit cell: where it stands, whether the entry's mask lets it be changed and its value
// (always set for a bit outside the mask, which shows "X"). The high cells of an 8-bit
// entry are neither editable nor set and show nothing.
struct register_cell {
  std::uint8_t column = 0, row = 0;
  bool editable = false, set = false;
  std::uint16_t page = 0;
};

constexpr int register_cells_per_entry = 16;
constexpr int register_entry_size = 7;  // flags, index word, mask word, data word
// The largest run the grid takes: its cell table, 32 bytes an entry, has a 16-bit size.
constexpr int max_register_entries = 2047;

// The six INDEX/DATA label pairs at column 16 and the lines between them, from column
// `left` (0xC3) to column `right` (0xB4).
void draw_register_frame(int left, int right);

// Edits the entries from `start` to `end` (F000 offsets, 7 bytes each; the run may wrap
// past 0xFFFF) until Esc, then writes the data words back. A run without any editable bit
// is shown read-only and nothing is written.
void run_register_grid(std::uint16_t start, std::uint16_t end, int first_column, int first_row);

// Clears the grid area and draws the entries from the one at `entry_offset` (whose cells
// `cells` begins with) up to the start of the next page, or `entries` of them.
void draw_register_page(std::uint16_t entry_offset, std::span<const register_cell> cells, int entries, int first_column,
                        int first_row);
