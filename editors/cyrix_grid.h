// The Cyrix register grid: (index, value) pairs shown nine to a row, six rows to a page, in
// hexadecimal, with the values overwritten digit by digit and written back on Esc.
#pragma once
#include <cstdint>

// The box's right frame column: the ninth pair of a row has its digits on columns 67 and 68
// and the row's last blank on 69, so the frame stands beyond them.
constexpr int cyrix_box_right = 70;

// Edits `count` values (1 to 255) whose indexes start at `index_offset` and values at
// `value_offset` in the F000 image, `distance` bytes apart; returns on Esc.
void run_cyrix_grid(int count, std::uint16_t index_offset, std::uint16_t value_offset, int distance);

// Writes table rows first_row .. first_row + rows - 1 (1-based, at most 6) into the six row
// pairs of the page, the last of them with `last_row_entries` pairs; clears the pairs below.
void draw_cyrix_rows(int first_row, int rows, int last_row_entries);
