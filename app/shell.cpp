// Start-up and shutdown: the start-up sequence up to the main loop, the clean-up step
// run before every exit, and the farewell line printed from the exit list.
#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/image_loading.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/windows.h"
#include "image/work_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/tree_grid.h"
#include "ui/mouse.h"
#include "ui/screen.h"

std::uint8_t tree_loaded = 0;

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

void print_farewell() {
  restore_terminal();
  std::printf("%s %s %s\n", "Thanks for using", program_name, program_version);
  std::fflush(stdout);
}

int run_korvax(const display_starter& display) {
  // 1. The screen toolkit, on the display that the caller starts.
  if (display.start != nullptr && !display.start()) {
    restore_terminal();
    std::printf("Video function can't install !\n");
    if (display.failure_reason != nullptr) std::printf("%s\n", display.failure_reason());
    std::fflush(stdout);
    return 1;
  }
  if (!start_screen()) {
    restore_terminal();
    std::printf("Video function can't install !\n");
    std::printf("The screen buffers could not be allocated.\n");
    std::fflush(stdout);
    return 1;
  }
  match_windows_to_display();
  // 2-5. The start directory (ending with '/') and the working directory; no drives here.
  question_marks_length = static_cast<std::uint8_t>(std::strlen("????"));
  start_directory = current_directory();
  working_directory = start_directory;
  working_drive.clear();
  // 6. The F000 image is a fixed global buffer: nothing to allocate.
  // 7. From here on every exit prints the farewell line.
  static bool farewell_registered = false;
  if (!farewell_registered) farewell_registered = std::atexit(print_farewell) == 0;
  draw_main_screen();
  load_image();
  show_page(0);
  main_loop();
  final_cleanup();
  return 0;
}
