// The mouse layer: the seven driver operations the program uses, in driver points
// (8 x 8 per text cell), and mouse_present.
#pragma once
#include <cstdint>

extern std::uint8_t mouse_present;

int mouse_reset();  // nonzero when a driver (a terminal with mouse support) is there
void mouse_show();
void mouse_hide();
int mouse_buttons();
void mouse_move_to(int px, int py);
int mouse_release_info(int button, int& count, int& px, int& py);
void mouse_set_range(int xmin, int ymin, int xmax, int ymax);
// A box that reads the mouse captures it while it is open (the terminal then reports
// clicks); released, the terminal's own text selection works again.
void mouse_capture(bool on);

// The text cell (1-based) under a driver point.
constexpr int point_column(int px) { return px / 8 + 1; }
constexpr int point_row(int py) { return py / 8 + 1; }
