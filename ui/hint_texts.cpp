// The shared key-hint texts: the main screen's and the one of the editors that change
// values in place (move, Esc, Enter to modify, +- to change).
#include "ui/hint_texts.h"

const char* const main_hint =
    "\x18\x19\x1A\x1B"
    "\x07"
    "-Move Cursor "
    "\x0F"
    " ESC"
    "\x07"
    "-Abort "
    "\x0F"
    " ENTER"
    "\x07"
    "-Accept";

const char* const modify_value_hint =
    "\x18\x19\x1A\x1B"
    "\x07"
    "-Move Cursor "
    "\x0F"
    " ESC"
    "\x07"
    "-Abort "
    "\x0F"
    " ENTER"
    "\x07"
    "-Modify Value "
    "\x0F"
    " +-"
    "\x07"
    "-Change Option";
