// The key loop of the main screen and the sequence that loads another image while
// the program runs.
#pragma once

int main_loop();  // 2 when the user chose to leave, 0 on Ctrl+A
void reload_bios_image();
