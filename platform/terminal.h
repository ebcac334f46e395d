// The ncurses terminal backend: starts and restores the full screen, renders the cells,
// and feeds the key stream and the mouse driver from the terminal.
#pragma once
#include <string>

// Takes over the terminal (full screen, keys unbuffered and unechoed, colours, mouse) and
// plugs the backend into the platform core. False when standard input or output is not a
// terminal, the terminal is not known or it is smaller than 80 x 25; the reason is then
// one line in terminal_failure_reason(). The terminal is given back by restore_terminal()
// (platform/process.h), at exit and on a fatal signal.
bool start_terminal();
const char* terminal_failure_reason();  // empty when nothing failed
bool terminal_running();

// True when NO_COLOR is set (non-empty), the terminal has fewer than eight colours, or there
// is no terminal. Touches neither the screen nor the terminal modes; callable before
// start_terminal (from a static initializer too), and agrees with the display it starts.
bool terminal_prefers_monochrome();
