// The help box with the keyboard summary, the version box and the QUIT box of the
// main screen.
#include "app/help_boxes.h"

#include "app/help_lines.h"
#include "app/program_name.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/message_box.h"
#include "ui/read_box.h"
#include "ui/screen.h"
#include "ui/shadow_block.h"

namespace {

std::string build_help_text() {
  std::string text;
  for (std::size_t i = 0; i < help_lines.size(); ++i) {
    if (i > 0) text += "\\\x01";
    text += help_lines[i];
  }
  return text;
}

}  // namespace

const std::string& help_text() {
  static const std::string text = build_help_text();
  return text;
}

void show_help_content() {
  READ_BOX box(" Help Content ", 18, 6, 62, 20, 3, 8, 0);
  box.set_text(help_text().c_str());
  box.show(0);
  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::escape) break;
    if (key != key::extended) continue;
    const std::uint8_t code = read_key();
    if (code == scan::home || code == scan::up || code == scan::page_up || code == scan::end ||
        code == scan::down || code == scan::page_down)
      box.handle_key(code);
  }
  box.hide();
}

void show_version_box() {
  SHADOW_BLOCK box(" Version ", 24, 8, 54, 16, 7, 8, 0);
  box.show(0);
  const bool mono = monochrome_display();
  put_string_at(mono ? 15 : 1, 36, 9, program_name);
  put_string_at(mono ? 7 : 0, 33, 11, "Version ");
  put_string_at(mono ? 15 : 4, 41, 11, program_version);
  put_string_at(mono ? 7 : 0, 26, 13, maker_notice_line1);
  put_string_at(mono ? 7 : 0, 27, 15, maker_notice_line2);
  // Any key closes the box; an extended key is taken whole so its code does not linger.
  if (read_key() == key::extended) read_key();
  box.hide();
}

bool confirm_quit() { return show_message("QUIT", "Abort and Quit ? (Y/N)", 'Y') == 1; }
