// Cell operations with full-width coordinates, for the boxes that compute rows and columns
// from their own fields: a cell off the 80 x 25 screen is skipped, never wrapped onto it.
#pragma once
#include <cstdint>

void put_char_cell(std::uint8_t colour, int x, int y, char ch);
void put_string_cell(std::uint8_t colour, int x, int y, const char* text);
void set_foreground_cell(std::uint8_t colour, int x, int y);
void set_background_cell(std::uint8_t colour, int x, int y);
void fill_foreground_cells(std::uint8_t colour, int left, int top, int right, int bottom);
void fill_background_cells(std::uint8_t colour, int left, int top, int right, int bottom);
void clear_cells(std::uint8_t colour, int left, int top, int right, int bottom);
