// The mouse driver's state: availability, pointer, buttons and release counters.
// Positions are in driver points, 8 x 8 per text cell, as a DOS mouse driver gives them.
#include "platform/mouse_driver.h"

#include <algorithm>
#include <array>

#include "platform/backend.h"

namespace {
// Keeps the pointer, the pressed buttons and a release record per button in file-level state.
// Presses and releases fed in from outside update it, and the driver calls read, move or reset it.
// Backend reports depend on two flags together, shown and captured, so whatever changes either
// flag goes through update_reporting.
bool available = false;
bool visible = false;
bool captured = false;
bool reporting = false;
std::uint8_t buttons = 0;
int pointer_x = 0, pointer_y = 0;
// The starting range covers 80 x 25 cells: column 80 lies at (80 - 1) * 8 = 632, row 25 at 24 * 8
// = 192.
int range_xmin = 0, range_ymin = 0, range_xmax = 632, range_ymax = 192;
std::array<mouse_release_record, 3> releases{};
int calls = 0;

// Tells the backend when reporting changes: on while shown and captured.
void update_reporting() {
  const bool on = visible && captured;
  // Repeated show or hide calls stop here, so the backend hears only of real changes.
  if (on == reporting) return;
  reporting = on;
  if (active_backend.switch_mouse_reports) active_backend.switch_mouse_reports(on);
}
}  // namespace

bool mouse_driver_reset() {
  buttons = 0;
  releases = {};
  visible = false;
  captured = false;
  update_reporting();
  return available;
}

void mouse_driver_show() {
  ++calls;
  visible = true;
  update_reporting();
}

void mouse_driver_hide() {
  ++calls;
  visible = false;
  update_reporting();
}

std::uint8_t mouse_driver_buttons() {
  ++calls;
  return buttons & 7;
}

void mouse_driver_move_to(int px, int py) {
  ++calls;
  pointer_x = std::clamp(px, range_xmin, range_xmax);
  pointer_y = std::clamp(py, range_ymin, range_ymax);
}

std::uint8_t mouse_driver_release_info(int button, mouse_release_record& record) {
  ++calls;
  // The mask leaves 0 to 3 and min folds 3 into 2, which keeps the index inside the three records.
  const int b = std::min(button & 3, 2);
  record = releases[b];
  // Reading uses up the count, so the next call tells only of later releases; the stored position
  // stays.
  releases[b].count = 0;
  return buttons & 7;
}

void mouse_driver_set_range(int xmin, int ymin, int xmax, int ymax) {
  ++calls;
  // Minimums must not exceed maximums, as std::clamp requires; the pointer itself is not moved
  // until the next move, press or release.
  range_xmin = xmin;
  range_ymin = ymin;
  range_xmax = xmax;
  range_ymax = ymax;
}

int mouse_driver_calls() { return calls; }

void mouse_driver_set_available(bool on) { available = on; }

bool mouse_driver_visible() { return visible; }

void mouse_driver_capture(bool on) {
  ++calls;
  captured = on;
  update_reporting();
}

bool mouse_driver_reporting() { return reporting; }

void mouse_driver_press(int button, int column, int row) {
  const int b = std::clamp(button, 0, 2);
  buttons = static_cast<std::uint8_t>(buttons | (1 << b));
  // Cells count from 1, so column 10 gives 72 points.
  pointer_x = std::clamp((column - 1) * 8, range_xmin, range_xmax);
  pointer_y = std::clamp((row - 1) * 8, range_ymin, range_ymax);
}

void mouse_driver_release(int button, int column, int row) {
  const int b = std::clamp(button, 0, 2);
  buttons = static_cast<std::uint8_t>(buttons & ~(1 << b));
  pointer_x = std::clamp((column - 1) * 8, range_xmin, range_xmax);
  pointer_y = std::clamp((row - 1) * 8, range_ymin, range_ymax);
  auto& r = releases[b];
  // Stops at 0xFFFF, since wrapping to 0 would read as no release.
  if (r.count < 0xFFFF) ++r.count;
  r.px = static_cast<std::uint16_t>(pointer_x);
  r.py = static_cast<std::uint16_t>(pointer_y);
}
