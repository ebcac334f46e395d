// The help box with the keyboard summary, the version box and the QUIT box of the
// main screen.
#include "app/help_boxes.h"

#include <array>

#include "app/program_name.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/message_box.h"
#include "ui/read_box.h"
#include "ui/screen.h"
#include "ui/shadow_block.h"

namespace {

// The help text line by line, without the line-break code that joins them.
const std::array<const char*, 51> help_lines = {
    "\\5 Keyboard Usage: \x10",
    "\\1  \\0         Main Menu Content",
    "  \\0  ",
    "  \\1  Alt+F  : Open \\BFile\\1 menu",
    "  \\1  Alt+T  : Open \\BTool\\1 menu",
    "  \\1  Alt+H  : Open \\BHelp\\1 menu",
    "  \\1  Alt+X  : Exit Korvax6 program",
    "  \\1  F1     : Start Help content",
    "  \\1  F2     : Save BIOS",
    "  \\1  F3     : Load BIOS",
    "  \\1  F4     : Save BIOS as..",
    "  \\0  ",
    "  \\0         Setup Screen Content",
    "  \\0  ",
    "  \\1  +,-    : Make change",
    "  \\1  Delete : Disable item function",
    "",
    "\\5  \\1  Spacebar:Highlight/De-highlight a  ",
    "  \\1           group or multiple item ",
    "  \\1           within a group",
    "  \\1  Alt+B  : Activate \\BTool Help Box",
    "  \\1  Alt+I  : View item contents",
    "  \\1  Alt+E  : Rename item name",
    "  \\1  Alt+V  : Open \\Bvalue-edit box ",
    "  \\1  Ins    : Insert grouped items.     ",
    "  \\1           Command useless if work   ",
    "  \\1           alone. This command should",
    "  \\1           work together with space  ",
    "  \\1           bar. Use spacebar to group",
    "  \\1           items you want to move and",
    "  \\1           place the cursor to a     ",
    "  \\1           desired place & press INS ",
    "  \\1  Alt+C  : Create a group heading in ",
    "  \\1           current directory/path.   ",
    "  \\1           Command useless if work   ",
    "  \\1           alone. This command should",
    "  \\1           work together with space  ",
    "  \\1           bar. Use spacebar to group",
    "  \\1           items you want to include ",
    "  \\1           in a new heading and press",
    "  \\1           ALT+C",
    " \\5Utility \x10",
    "\\0 \\1Zarel Korvax6 is a system BIOS     ",
    " \\1modification utility that can modify ",
    " \\1ZarelBIOS version 6.0 binary code.   ",
    " \\1Since Korvax6 Beta 1.6 is a pre-     ",
    " \\1released product prior to commercial",
    " \\1release, it may contain bugs.        ",
    " \\1We welcome any bug report you have   ",
    " \\1using this product and will make     ",
    " \\1every effort to improve it.",
};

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
