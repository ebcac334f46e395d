// The main screen: title line, desktop, menu bar, the File/Tool/Help pull-down menus,
// the descriptive pages of the info panel and the four small menu boxes.
#pragma once
#include <cstdint>

#include "ui/hint_texts.h"  // main_hint

// Entry strings of the pull-down menus and of the main list.
extern const char* const file_menu_items;
extern const char* const tool_menu_items;
extern const char* const help_menu_items;
extern const char* const main_list_items;

// Results of pull_down_menu.
namespace menu_result {
constexpr int nothing = 0, tool_ran = 1, leave = 2, load = 3, help_shown = 5, version_shown = 6;
}

void draw_main_screen();
void draw_title_line();
void draw_menu_bar(bool normal);
void highlight_menu_title(int index, bool on);
int pull_down_menu(std::uint8_t scan_code);

constexpr int page_count = 8;
void show_page(int page);
void clear_page_area();
// Line `line` of page `page` as stored (with its leading colour mark), or null past the end.
const char* page_line(int page, int line);

int run_file_box();  // 3 when Load BIOS was chosen, else 0
void run_bios_option_menu();
void run_chipset_menu();
void run_cpu_menu();
