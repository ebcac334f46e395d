// The help box with the keyboard summary, the version box and the QUIT confirmation
// of the main screen.
#pragma once
#include <string>

// The help text in the read-box markup: 51 display lines.
const std::string& help_text();

void show_help_content();  // until Esc
void show_version_box();   // until any key
bool confirm_quit();       // true for Y or y
