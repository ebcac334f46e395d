// The key-hint texts of row 25 that more than one box shows: the main screen's hint, which
// every box puts back when it closes, and the hint of the editors that change values in place.
#pragma once

// Bytes below 16 switch the colour (show_hint_line).
extern const char* const main_hint;
extern const char* const modify_value_hint;
