// Start-up and shutdown: the start-up sequence up to the main loop, the clean-up after
// it, and the farewell line printed from the exit list.
#include "app/shell.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/image_loading.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/program_end.h"
#include "app/program_name.h"
#include "app/windows.h"
#include "image/work_paths.h"
#include "platform/files.h"
#include "platform/process.h"
#include "setup/tree_grid.h"
#include "ui/screen.h"

void print_farewell() {
  restore_terminal();
  std::printf("%s %s %s\n", "Thanks for using", program_name, program_version);
  std::fflush(stdout);
}

int run_korvax(const display_starter& display, const std::string& image_path) {
  // The display that the caller starts, then the screen toolkit on it.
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
  // The length of the unknown-name mark, and the start directory (ending with '/') as the
  // working directory; there are no drive letters to record.
  question_marks_length = static_cast<std::uint8_t>(std::strlen("????"));
  start_directory = current_directory();
  working_directory = start_directory;
  working_drive.clear();
  // From here on every exit prints the farewell line.
  static bool farewell_registered = false;
  if (!farewell_registered) farewell_registered = std::atexit(print_farewell) == 0;
  draw_main_screen();
  if (image_path.empty())
    load_image();
  else
    load_given_image(image_path);
  show_page(0);
  main_loop();
  final_cleanup();
  return 0;
}
