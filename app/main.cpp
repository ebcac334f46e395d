// The editor's entry point: starts the terminal display and runs the program.
// Takes no arguments and works in the directory it is started in.
#include "app/shell.h"
#include "platform/terminal.h"

namespace {
bool start_display() { return start_terminal(); }
const char* display_failure() { return terminal_failure_reason(); }
}  // namespace

int main() {
  display_starter display;
  display.start = start_display;
  display.failure_reason = display_failure;
  return run_korvax(display);
}
