// The main screen: title line, desktop, menu bar, pull-down menus, the descriptive
// pages of the info panel and the small menu boxes opened from the main list.
#include "app/main_screen.h"

#include <array>
#include <cstring>

#include "app/help_boxes.h"
#include "app/program_name.h"
#include "app/stand_ins.h"
#include "setup/image_save.h"
#include "app/windows.h"
#include "editors/bios_message_editor.h"
#include "editors/bios_options.h"
#include "editors/cyrix_registers.h"
#include "editors/register_tables.h"
#include "editors/timing_table.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "ui/hint_texts.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/screen.h"

// Draws the fixed parts of the main screen and runs the menus over it. draw_main_screen hands the
// item texts to the menu windows and the main list, so it has to run before pull_down_menu or the
// list is used. A pull-down menu turns keys into an entry number, run_menu_entry acts on it, and a
// menu_result tells the caller whether to load, leave or redraw. The boxes opened from the main
// list share run_small_menu in the same way. The page texts are apart from this: show_page draws
// them line by line through page_line.
const char* const file_menu_items = "~Load      F3\\~Save      F2\\Save ~as   F4\\E~xit   Alt+X";
// Ten entries whose order is fixed by run_menu_entry: entry 0 opens the message editor and entries
// 1 to 9 index tool_entries. An entry added or moved here has to be added or moved there as well.
const char* const tool_menu_items =
    "BIOS ~Message\\~BIOS Option\\~Install Option\\BIOS ~timing table\\Chipset ~Regs. Default\\"
    "~PM Time-out Setting\\~Auto Table\\~Cyrix CPU\\BIOS ~Information\\Plugins ~Utility";
const char* const help_menu_items = "~Help content   F1\\~About";
// The position of an entry is both its case in run_main_list_entry and the number of its page in
// pages, so the three must keep the same order. These entries are separated by \x01, those of the
// menus by a backslash.
const char* const main_list_items =
    "File \x01"
    "Change BIOS Message \x01"
    "Change BIOS Option \x01"
    "Edit CT/OEM Reg. \x01"
    "Edit Cyrix CPU Reg. \x01"
    "Edit Setup Screen \x01"
    "Display BIOS Message \x01"
    "Plug in Utility ";

namespace {

// The menu-bar titles in slots of 8 bytes; the index of a title is that of its menu.
constexpr std::array<std::array<char, 8>, 3> menu_titles{{{"File"}, {"Tool"}, {"Help"}}};

// Gives columns 5, 15 and 25. Drawing and highlighting both use it, so a title is repainted
// exactly where it stands.
int title_column(int index) { return 5 + 10 * index; }

// In the order of menu_titles, since one index selects both the window and its title.
MENU_BOX* const pull_down_menus[3] = {&file_menu, &tool_menu, &help_menu};

// The descriptive pages; each ends with the line "$".
const char* const page_0[] = {"Function:                                    ",
                              "  Save or load ZarelBIOS version 6.0 binary ",
                              "  file.",
                              "  * Save option allows you to write all the ",
                              "    modified data out to an output file. ",
                              "    The output file can be a new file or an ",
                              "    existing one.",
                              "  * Load option allows you to select a",
                              "    desired binary file from the binary file ",
                              "    list.",
                              "~ Press [ENTER] to open option box...",
                              "",
                              "Option:",
                              "  Save BIOS",
                              "  Load BIOS",
                              "$"};
const char* const page_1[] = {"Function:                                    ",
                              "  Change ZarelBIOS default message and type ",
                              "  the message you want to display when the ",
                              "  system is powered on. Message length cannot",
                              "  exceed 79 characters.",
                              "$"};
const char* const page_2[] = {"Function:                                    ",
                              "  This option allows you to edit BIOS kernel ",
                              "  related features, including: ",
                              "  * BIOS Timing: Edit time table of ",
                              "    peripheral input/output time out. ",
                              "  * BIOS Option: Edit numeral BIOS features, ",
                              "    e.g.: floppy speed, password etc. ",
                              "  * Installed Option: Edit default value of  ",
                              "    installed option the BIOS check for.",
                              "~ Press [ENTER] to open option box...",
                              "",
                              "Option:",
                              "  BIOS Timing",
                              "  BIOS Option",
                              "  Installed Option",
                              "$"};
// Its seventeen lines fill rows 5 to 21 exactly. One more would land on row 22, which
// clear_page_area does not blank.
const char* const page_3[] = {"Function:                                    ",
                              "  This option allows you to edit chipset or ",
                              "  OEM dependent features, including:",
                              "  * Register Default: Edit default value of ",
                              "    location of chipset/OEM Register. ",
                              "  * Auto Table: Edit auto-programming chipset",
                              "    /OEM register according to CPU speed, ",
                              "    single & double bank of cache. ",
                              "  * Pre-defined PM time-out Setting: Edit ",
                              "    power saving register defined in Power ",
                              "    management.",
                              "~ Press [ENTER] to open option box...",
                              "",
                              "Option:",
                              "  Register Default",
                              "  Auto Table",
                              "  Pre-defined PM Time-out Setting",
                              "$"};
const char* const page_4[] = {"Function:                                    ",
                              "  This option allows you to toggle the ",
                              "  performance of CPU internal cache but it ",
                              "  depends on your hardware design. ",
                              "$"};
const char* const page_5[] = {"Function:                                    ",
                              "  This function allows you to re-arrange the ",
                              "  way the setup screen appears in your BIOS.",
                              "  In the setup screen structure tree, you can",
                              "  employ the providing tools to rename the ",
                              "  item name, disable item function, change ",
                              "  item sequence or mark a group heading the ",
                              "  way you like. ",
                              "~ Press [ENTER] to open setup screen stucture",
                              "~ tree...",
                              "$"};
const char* const page_6[] = {"Function:                                    ",
                              "  This will display ZarelBIOS version, make ",
                              "  date, chipset name, BIOS message and ",
                              "  ZarelBIOS source code part number. In ",
                              "  addition to BIOS ID string display, you can",
                              "  also view. ",
                              "  * Display CMOS Option: View CMOS data.",
                              "  * Display Combined Option ROMs: View option",
                              "    ROMs already combined in the system BIOS.",
                              "~ Press [ENTER] to open option box...",
                              "",
                              "Option:",
                              "  Display CMOS Option",
                              "  Display Combined Option ROMs",
                              "$"};
// The YARREL line has 46 characters; drawn from column 32 it ends on column 77, the last one that
// clear_page_area blanks.
const char* const page_7[] = {"Function:                                    ",
                              "  Plug in Zarel Software utilities for ",
                              "  expansion function, including:",
                              "  * TESSIK: Check conflict CMOS map. ",
                              "  * YARREL: Combine option ROMs to system BIOS",
                              "  * Sorvend: Zarel flash writer utility. ",
                              "~ Press [ENTER] to open option box...",
                              "",
                              "Option:",
                              "  TESSIK",
                              "  YARREL",
                              "  Sorvend",
                              "$"};

// Indexed by main list entry. A page_count larger than the number of pages listed would leave null
// pointers at the end, which page_line would follow.
const char* const* const pages[page_count] = {page_0, page_1, page_2, page_3, page_4, page_5, page_6, page_7};

// The extended key of a key just read (its scan code), or -1 for an ordinary key in `key`.
int read_key_code(std::uint8_t& key) {
  // An extended key arrives as two reads, the marker and then the scan code, and both are taken
  // here so that the code is not mistaken for the next key. A scan code is 0 to 255 and cannot
  // collide with -1. Callers test the returned code first, because `key` holds just the marker
  // when it is not -1.
  key = read_key();
  if (key != key::extended) return -1;
  return read_key();
}

// Undoes what pull_down_menu did on opening, the window and the title highlight. It needs the
// index of the menu still open, so it is called before the index changes.
void close_pull_down(int index) {
  pull_down_menus[index]->hide();
  highlight_menu_title(index, false);
}

// The Tool menu's entries 1 to 9 in order (entry 0 is the power-on message editor).
void (*const tool_entries[])() = {edit_bios_options,      edit_install_options, edit_timing_table,
                                  edit_register_default, edit_pm_table,        edit_auto_table,
                                  edit_cyrix_registers,   show_under_construction, show_under_construction};

// Runs entry `entry` of the open pull-down menu `index`; answers the menu's result.
int run_menu_entry(int index, int entry) {
  if (index == 0) {
    switch (entry) {
      case 0:
        close_pull_down(index);
        return menu_result::load;
      case 1: {
        // The menu stays on the screen during the save and is closed afterwards. A written file
        // answers leave, on which main_loop returns 2; a save that wrote nothing returns to the
        // main screen.
        const bool written = save_image("");
        close_pull_down(index);
        return written ? menu_result::leave : menu_result::nothing;
      }
      case 2: {
        // Here the window goes before the dialog opens, while the title stays highlighted until
        // the dialog is done. That is why the two halves of close_pull_down are done separately.
        file_menu.hide();
        const bool written = save_image_as(14, 11);
        highlight_menu_title(index, false);
        return written ? menu_result::leave : menu_result::nothing;
      }
      default:
        close_pull_down(index);
        // Reached by Exit, entry 3. No question is asked on this way out, while main_loop calls
        // confirm_quit for Esc and Alt+X.
        return menu_result::leave;
    }
  }
  if (index == 1) {
    // Closed before the editor starts, so that the editor does not open over the menu.
    close_pull_down(index);
    // Entry 0 has no place in tool_entries, hence the shift by one: entry 3, the timing table,
    // runs tool_entries[2]. The range test keeps other numbers out of the array.
    if (entry == 0)
      edit_bios_message();
    else if (entry >= 1 && entry <= 9)
      tool_entries[entry - 1]();
    return menu_result::tool_ran;
  }
  close_pull_down(index);
  if (entry == 0) {
    show_help_content();
    return menu_result::help_shown;
  }
  show_version_box();
  return menu_result::version_shown;
}

// A small menu box: constructed, shown, run until Esc, hidden and destroyed. `run`
// handles the chosen entry and answers true when the box is to close with `result`.
template <typename RUN>
int run_small_menu(const char* title, std::uint8_t left, std::uint8_t top, std::uint8_t right,
                   std::uint8_t bottom, const char* items, RUN run) {
  // The box lives only for this call, so its items are set on each opening. Up, Down, Enter and
  // Esc act; other keys, letters included, are read and dropped.
  MENU_BOX box(title, left, top, right, bottom, 7, 0, 0, 0, 1, 15);
  box.set_items(items);
  box.show(0);
  for (;;) {
    std::uint8_t key = 0;
    const int code = read_key_code(key);
    if (code == scan::up || code == scan::down) {
      box.handle_key(code);
    } else if (code < 0 && key == key::enter) {
      int result = 0;
      // When `run` answers false the box stays open for another choice, and whatever it put in
      // `result` is discarded, as `result` starts again at 0 with the next Enter.
      if (run(box, box.handle_key(key::query), result)) {
        box.hide();
        return result;
      }
    } else if (code < 0 && key == key::escape) {
      box.hide();
      return 0;
    }
  }
}

// An entry that opens an editor: the box is shown pressed while it runs.
bool run_pressed(MENU_BOX& box, void (*editor)()) {
  // The constant false is the answer run_small_menu expects from `run` to stay open, so after an
  // editor the user is back in the box and leaves it with Esc.
  box.deactivate();
  editor();
  box.activate();
  return false;
}

}  // namespace

void draw_title_line() {
  put_string_at(15, 2, 1, program_name);
  // Each part starts one blank after the previous one, so the columns follow the lengths of the
  // texts. The notice has a fixed column: with the text quoted in command_line.h, 24 characters
  // from column 2, the date ends on column 25 and the notice starts on 28. Longer texts would be
  // overwritten by it.
  const int version_column = 2 + static_cast<int>(std::strlen(program_name)) + 1;
  put_string_at(15, static_cast<std::uint8_t>(version_column), 1, program_version);
  const int date_column = version_column + static_cast<int>(std::strlen(program_version)) + 1;
  put_string_at(15, static_cast<std::uint8_t>(date_column), 1, program_date);
  put_string_at(7, 28, 1, maker_notice);
}

// Draws neither the menu titles nor the list and panel; those are left to draw_menu_bar and the
// windows' own show. It runs again on each reload through reload_bios_image.
void draw_main_screen() {
  hide_cursor();
  console_set_background(0);
  // Cleared first, so a failed reset leaves it 0. choose_image_file then waits for keys alone
  // instead of polling the mouse.
  mouse_present = 0;
  if (mouse_reset()) {
    mouse_present = 1;
    mouse_move_to(0, 0);
    mouse_show();
    // At 8 units to a character cell the limits are column 79 and row 24 counted from 0, the last
    // cell of an 80 x 25 screen.
    mouse_set_range(0, 0, 632, 192);
  }
  console_clear();
  // The desktop pattern goes down before rows 1, 2 and 25 are cleared; in the other order it would
  // cover them.
  fill_screen(8, static_cast<char>(0xB0));
  clear_row(0, 1);
  clear_row(7, 2);
  clear_row(0, 25);
  draw_title_line();
  file_menu.set_items(file_menu_items);
  tool_menu.set_items(tool_menu_items);
  help_menu.set_items(help_menu_items);
  main_list.set_items(main_list_items);
}

// With `normal` false the titles are drawn in one dull colour, as choose_image_file does while its
// list is open. Otherwise the first letter has a colour of its own, since Alt with that letter
// opens the menu.
void draw_menu_bar(bool normal) {
  const bool mono = monochrome_display();
  const std::uint8_t background = mono ? 0 : 7;
  for (int i = 0; i < 3; ++i) {
    const char* title = menu_titles[static_cast<std::size_t>(i)].data();
    for (int j = 0; title[j] != 0; ++j) {
      const auto x = static_cast<std::uint8_t>(title_column(i) + j);
      std::uint8_t colour;
      if (normal)
        colour = j == 0 ? (mono ? 15 : 4) : (mono ? 7 : 0);
      else
        colour = mono ? 7 : 8;
      set_background_at(background, x, 2);
      put_char_at(colour, x, 2, title[j]);
    }
  }
}

void highlight_menu_title(int index, bool on) {
  if (index < 0 || index > 2) return;
  const bool mono = monochrome_display();
  const char* title = menu_titles[static_cast<std::size_t>(index)].data();
  const int length = static_cast<int>(std::strlen(title));
  // The colours used for `on` false equal those of draw_menu_bar(true), which is what makes a
  // closed menu's title look untouched. Change both together.
  const std::uint8_t background = on ? (mono ? 7 : 0) : (mono ? 0 : 7);
  for (int j = 0; j < length; ++j) set_background_at(background, static_cast<std::uint8_t>(title_column(index) + j), 2);
  for (int j = 0; j < length; ++j) {
    std::uint8_t colour;
    if (on)
      colour = mono ? 0 : 15;
    else
      colour = j == 0 ? (mono ? 15 : 4) : (mono ? 7 : 0);
    put_char_at(colour, static_cast<std::uint8_t>(title_column(index) + j), 2, title[j]);
  }
}

// Scan codes other than Alt+T and Alt+H open the File menu. The loop ends through Esc or through
// run_menu_entry, and both close the menu and restore its title.
int pull_down_menu(std::uint8_t scan_code) {
  int index = 0;
  if (scan_code == scan::alt_t) index = 1;
  if (scan_code == scan::alt_h) index = 2;
  pull_down_menus[index]->show(1);
  highlight_menu_title(index, true);
  for (;;) {
    std::uint8_t key = 0;
    const int code = read_key_code(key);
    // Fetched anew on each turn, because Left and Right change the index.
    MENU_BOX& menu = *pull_down_menus[index];
    if (code >= 0) {
      if (code == scan::up || code == scan::down) {
        menu.handle_key(code);
      } else if (code == scan::left || code == scan::right) {
        close_pull_down(index);
        // Adding 2 instead of subtracting 1 keeps the value from going negative: Left from File
        // gives (0 + 2) % 3 = 2, Help, and Right from Help gives (2 + 1) % 3 = 0, File.
        index = code == scan::left ? (index + 2) % 3 : (index + 1) % 3;
        pull_down_menus[index]->show(1);
        highlight_menu_title(index, true);
      }
      continue;
    }
    if (key == key::escape) {
      close_pull_down(index);
      return menu_result::nothing;
    }
    if (key == key::enter) return run_menu_entry(index, menu.handle_key(key::query));
    if ((key >= 'A' && key <= 'Z') || (key >= 'a' && key <= 'z')) {
      // The letters whose codes are the scan codes of Home, Up, End and Down move the bar
      // in handle_key instead of choosing an entry.
      const int entry = menu.handle_key(key);
      // For example 'H' is 0x48, the scan code of Up, so it moves the highlight and the menu stays
      // open. The test compares exact codes, so 'h', 0x68, is not held back by it. A negative
      // entry means that no entry was chosen, and the loop reads on.
      const bool moves_bar = key == scan::home || key == scan::up || key == scan::end || key == scan::down;
      if (entry >= 0 && !moves_bar) return run_menu_entry(index, entry);
    }
  }
}

// Answers nullptr for a page or line outside the texts, which show_page uses as its end mark.
const char* page_line(int page, int line) {
  if (page < 0 || page >= page_count || line < 0) return nullptr;
  const char* const* lines = pages[page];
  for (int i = 0; i < line; ++i)
    if (std::strcmp(lines[i], "$") == 0) return nullptr;
  return std::strcmp(lines[line], "$") == 0 ? nullptr : lines[line];
}

// The whole interior of the panel: the widest page line ends on column 77, which a
// narrower clearing would leave standing under the next page.
void clear_page_area() {
  // Starts at column 31, one to the left of the text.
  for (std::uint8_t y = 5; y <= 21; ++y)
    for (std::uint8_t x = 31; x <= 77; ++x) put_char_at(15, x, y, ' ');
}

void show_page(int page) {
  // Cleared before the range test, so a page number out of range leaves an empty panel and not the
  // previous page.
  clear_page_area();
  if (page < 0 || page >= page_count) return;
  for (int i = 0; const char* line = page_line(page, i); ++i) {
    std::uint8_t colour = 11;
    // The first character selects the colour: "~" marks a highlighted line and is skipped, not
    // drawn, a blank marks body text, and the rest are headings. An empty line draws nothing but
    // still takes up its row, because the row comes from `i`.
    if (line[0] == '~') {
      colour = 14;
      ++line;
    } else if (line[0] == ' ') {
      colour = 15;
    }
    put_string_at(colour, 32, static_cast<std::uint8_t>(5 + i), line);
  }
}

int run_file_box() {
  // Load closes the box and hands the reload to the caller, run_main_list_entry. Esc answers 0,
  // which starts no reload.
  return run_small_menu(" FILE ", 30, 12, 42, 15, "~Save BIOS\\~Load BIOS", [](MENU_BOX& box, int entry, int& result) {
    if (entry == 1) {
      result = menu_result::load;
      return true;
    }
    // The box stays open whatever the dialog did.
    box.deactivate();
    save_image_as(14, 11);
    box.activate();
    return false;
  });
}

void run_bios_option_menu() {
  run_small_menu(" BIOS OPTION ", 32, 12, 49, 16, "BIOS ~Timing   \\~BIOS Option   \\~Install Option",
                 [](MENU_BOX& box, int entry, int&) {
                   // In the order of the item text above, as the entry number indexes it directly.
                   void (*const editors[])() = {edit_timing_table, edit_bios_options, edit_install_options};
                   // The range test comes first, so a bad entry never reaches the array. As
                   // run_pressed answers false, the whole expression is false and the box closes
                   // only on Esc.
                   return entry >= 0 && entry < 3 && run_pressed(box, editors[entry]);
                 });
}

void run_chipset_menu() {
  run_small_menu(" Chipset/OEM ", 32, 12, 65, 16,
                 "~Register Default              \\~Auto Table                    \\~Predefined PM Time-out Setting",
                 [](MENU_BOX& box, int entry, int&) {
                   // Auto Table comes before the PM table here, the reverse of tool_entries,
                   // because the order follows this box's own items.
                   void (*const editors[])() = {edit_register_default, edit_auto_table, edit_pm_table};
                   return entry >= 0 && entry < 3 && run_pressed(box, editors[entry]);
                 });
}

void run_cpu_menu() {
  // With a single item, entry 0 is the one that runs an editor; the box then stays open until Esc,
  // like the others.
  run_small_menu(" CPU ", 34, 12, 54, 14, "~Cyrix CPU",
                 [](MENU_BOX& box, int entry, int&) { return entry == 0 && run_pressed(box, edit_cyrix_registers); });
}
