// The windows of the main screen that live for the whole run, and the item store
// object that follows them; all are built before main in one fixed order.
#pragma once
#include "setup/item_store.h"
#include "ui/count_box.h"
#include "ui/menu_box.h"
#include "ui/select_box.h"
#include "ui/shadow_block.h"

extern SELECT_BOX main_list;
extern SHADOW_BLOCK info_panel;
extern SHADOW_BLOCK tree_window;
extern MENU_BOX file_menu;
extern MENU_BOX tool_menu;
extern MENU_BOX help_menu;
extern COUNT_BOX loading_box;
extern KORVAX_CLASS item_store_object;

// Gives the static windows the colours of the display that start_screen chose, in case
// it differs from the one foreseen before they were built.
void match_windows_to_display();

// One unit of loading work: turns the LOADING spinner (each new frame is shown at once).
void step_loading_box();

// Between the chain walk and the boot block search of a load: blanks the hint row.
void blank_hint_row();
