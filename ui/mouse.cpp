// The mouse layer over the driver stand-in: reset, show, hide, buttons, pointer position,
// release information and pointer range, in driver points; and mouse_present.
#include "ui/mouse.h"

#include "platform/mouse_driver.h"

std::uint8_t mouse_present = 0;

int mouse_reset() { return mouse_driver_reset() ? 1 : 0; }

void mouse_show() { mouse_driver_show(); }

void mouse_hide() { mouse_driver_hide(); }

int mouse_buttons() { return mouse_driver_buttons() & 7; }

void mouse_move_to(int px, int py) { mouse_driver_move_to(px, py); }

int mouse_release_info(int button, int& count, int& px, int& py) {
  mouse_release_record record{};
  const int bits = mouse_driver_release_info(button & 3, record) & 7;
  count = record.count;
  px = record.px;
  py = record.py;
  return bits;
}

void mouse_set_range(int xmin, int ymin, int xmax, int ymax) { mouse_driver_set_range(xmin, ymin, xmax, ymax); }

void mouse_capture(bool on) { mouse_driver_capture(on); }
