// The mouse driver stand-in: pointer position, buttons, release counts in driver points.
// The terminal backend feeds it from terminal mouse events; tests feed it directly.
#pragma once
#include <cstdint>

struct mouse_release_record {
  std::uint16_t count;  // releases since the last query
  std::uint16_t px, py; // point of the last release
};

bool mouse_driver_reset();  // true when a mouse is there (terminal reports mouse support)
void mouse_driver_show();
void mouse_driver_hide();
std::uint8_t mouse_driver_buttons();  // bits 0 left, 1 right, 2 middle
void mouse_driver_move_to(int px, int py);
std::uint8_t mouse_driver_release_info(int button, mouse_release_record& record);  // resets count
void mouse_driver_set_range(int xmin, int ymin, int xmax, int ymax);
int mouse_driver_calls();  // number of driver calls other than reset (for tests)

// Event input (backend and tests): a button goes down or up at a text cell (1-based).
void mouse_driver_set_available(bool available);
void mouse_driver_press(int button, int column, int row);
void mouse_driver_release(int button, int column, int row);
bool mouse_driver_visible();

// The terminal reports the mouse only while the pointer is shown and a box that reads the
// mouse has captured it; elsewhere the terminal's own text selection works. A reset
// releases the capture.
void mouse_driver_capture(bool on);
bool mouse_driver_reporting();  // shown and captured: what the terminal was told
