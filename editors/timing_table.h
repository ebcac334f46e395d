// The "BIOS Timing" box: the twelve peripheral time-out counts of the F000 image from
// 0xE73C, edited as hexadecimal digits in place and written back on Esc.
#pragma once

void edit_timing_table();
// The flat index of digit `position` of row `row` among the 70 digits shown, row after row;
// 0 for a position that does not exist.
int timing_digit_index(int row, int position);
