// A small toolkit program for the terminal tests: a desktop, a shadowed window, a menu and a
// list on the real terminal, and the key codes and mouse releases it receives on rows 22-24.
#include <array>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "platform/terminal.h"
#include "ui/menu_box.h"
#include "ui/mouse.h"
#include "ui/screen.h"
#include "ui/select_box.h"
#include "ui/shadow_block.h"

// Keys: Ctrl+X and then one letter ends the program in one of its ways:
//   q  normal end: terminal restored, a last line printed, exit code 0
//   c  the codec's fatal exit (no clean-up, exit code 1)
//   e  a plain exit with code 3 that skips every restore step but the exit hook
//   t  SIGTERM to itself
//   w  (does not end) writes a line to standard error while the full screen is up
//   n, i, h  (do not end) the normal cursor at (10,5), the insert cursor at (12,6), no cursor
namespace {
constexpr std::uint8_t exit_prefix = 0x18;  // Ctrl+X

std::string status_line(const char* label, const std::string& text) {
  std::string line = std::string(label) + text;
  line.resize(78, ' ');
  return line;
}

void show_row(int row, std::uint8_t attribute, const std::string& text) {
  for (int x = 1; x <= screen_columns; ++x) {
    const int at = cell_offset(x, row);
    video_memory[at] = ' ';
    video_memory[at + 1] = attribute;
  }
  put_string_at(attribute & 0x0F, 2, static_cast<std::uint8_t>(row), text.c_str());
}

std::string hex_bytes(const std::vector<std::uint8_t>& bytes) {
  std::string text;
  for (std::uint8_t b : bytes) {
    std::array<char, 4> cell{};
    std::snprintf(cell.data(), cell.size(), "%02X ", b);
    text += cell.data();
  }
  return text;
}

struct mouse_tally {
  int left_releases = 0;
  int px = -1, py = -1;
};

bool poll_mouse(mouse_tally& tally) {
  if (mouse_present == 0) return false;
  int count = 0, px = 0, py = 0;
  mouse_release_info(0, count, px, py);
  if (count == 0) return false;
  tally.left_releases += count;
  tally.px = px;
  tally.py = py;
  return true;
}

void show_mouse(const mouse_tally& tally) {
  std::array<char, 80> text{};
  std::snprintf(text.data(), text.size(), "%s, left releases %d at %d,%d", mouse_present ? "present" : "absent",
                tally.left_releases, tally.px, tally.py);
  show_row(23, 0x0F, status_line("MOUSE: ", text.data()));
}
}  // namespace

int main() {
  // As the editor does before its windows exist: the display kind from the terminal.
  headless_monochrome = terminal_prefers_monochrome();
  if (!start_terminal()) {
    std::printf("Video function can't install !\n%s\n", terminal_failure_reason());
    return 0;
  }
  start_screen();
  const bool mono = current_video_mode() == 7;

  // The desktop: blue shades on light grey, so that a shadow (black background) shows.
  fill_background(7, 1, 1, 80, 21);
  fill_screen(1, static_cast<char>(0xB0));
  SHADOW_BLOCK window(" DEMO WINDOW ", 4, 3, 36, 12, 1, 15, 14);
  window.show(1);
  put_string_at(15, 6, 5, "Box drawing and shades:");
  put_string_at(15, 6, 7, "\xDA\xC4\xBF \xC9\xCD\xBB \xB0\xB1\xB2 \x18\x19\x1A\x1B \x10\x1E\x1F \x08");
  MENU_BOX menu("FILE", 42, 3, 60, 8, 7, 0, 0, 0, 4, 15);
  menu.set_items("~Load BIOS\\~Save BIOS\\~Quit");
  menu.show(1);
  SELECT_BOX list(" LIST ", 42, 11, 70, 19, 1, 15, 15);
  list.set_items("first entry\x01second entry\x01third entry\x01" "fourth entry");
  list.show(1);

  show_row(22, 0x0F,
           status_line("DISPLAY: ", std::string("video mode ") + (mono ? "7" : "3") + ", prefers monochrome " +
                                        (terminal_prefers_monochrome() ? "yes" : "no")));
  show_row(24, 0x0F, status_line("KEYS 0000: ", ""));
  // A blinking cell: bright yellow on red with the blink bit.
  video_memory[cell_offset(76, 22)] = '!';
  video_memory[cell_offset(76, 22) + 1] = 0xCE;
  show_hint_line(15, "\x18\x19\x07-Move \x0F^X q\x07-Quit \x0F^X c\x07-Codec exit \x0F^X e\x07-Exit 3");
  put_char_at(14, 80, 25, '#');  // the bottom-right cell, which a terminal cannot scroll past
  mouse_tally tally;
  if (mouse_reset()) {
    mouse_present = 1;
    mouse_move_to(0, 0);
    mouse_show();
    mouse_set_range(0, 0, 632, 192);
    mouse_capture(true);  // the demo's list reads the mouse the whole time
  }
  show_mouse(tally);
  hide_cursor();

  int bursts = 0;
  bool prefix = false;
  for (;;) {
    flush_screen();
    while (!key_waiting()) {
      if (poll_mouse(tally)) {
        show_mouse(tally);
        flush_screen();
      }
      wait_milliseconds(10);
    }
    // Everything that is already there counts as one burst of key bytes.
    std::vector<std::uint8_t> burst;
    do {
      burst.push_back(read_key_byte());
    } while (key_waiting());
    ++bursts;
    std::array<char, 16> label{};
    std::snprintf(label.data(), label.size(), "KEYS %04d: ", bursts % 10000);
    show_row(24, 0x0F, status_line(label.data(), hex_bytes(burst)));

    for (std::size_t i = 0; i < burst.size(); ++i) {
      const std::uint8_t b = burst[i];
      if (prefix) {
        prefix = false;
        switch (b) {
          case 'q':
            if (mouse_present) mouse_hide();
            restore_terminal();
            std::printf("toolkit demo: normal exit after %d key bursts\n", bursts);
            return 0;
          case 'c':
            codec_fatal("toolkit demo: codec failure");
          case 'e':
            std::exit(3);
          case 't':
            std::raise(SIGTERM);
            break;
          case 'w':
            std::fputs("toolkit demo: text on the error stream\n", stderr);
            break;
          case 'n':
            console_goto(10, 5);
            normal_cursor();
            break;
          case 'i':
            console_goto(12, 6);
            insert_cursor();
            break;
          case 'h':
            hide_cursor();
            break;
          default:
            break;
        }
        continue;
      }
      if (b == exit_prefix) {
        prefix = true;
      } else if (b == 0 && i + 1 < burst.size()) {
        list.handle_key(burst[++i]);  // the arrows move the list's bar
      }
    }
  }
}
