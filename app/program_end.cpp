// The end of the program: the clean-up step before every exit and the exit after it.
// Every other unit of the application may call these; they call none of them.
#include "app/program_end.h"

#include "image/work_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "ui/mouse.h"
#include "ui/screen.h"

void final_cleanup() {
  if (!start_directory.empty()) change_directory(start_directory);
  free_screen_buffers();
  if (mouse_reset()) mouse_hide();
  console_set_background(0);
  console_set_foreground(7);
  console_clear();
  normal_cursor();
  flush_screen();
  restore_terminal();
}

void end_program(int code) {
  final_cleanup();
  exit_program(code);
}
