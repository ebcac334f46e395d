// The editor's entry point: reads the command line, starts the terminal display and runs
// the program in the directory it is started in (or in the directory of the image given).
#include <cstdio>

#include "app/command_line.h"
#include "app/shell.h"
#include "platform/terminal.h"

namespace {
bool start_display() { return start_terminal(); }
const char* display_failure() { return terminal_failure_reason(); }
}  // namespace

int main(int argc, char** argv) {
  const command_line command = read_command_line(argc, argv);
  switch (command.kind) {
    case command_kind::help:
      std::fputs(command_line_help().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case command_kind::version:
      std::fputs(command_line_version().c_str(), stdout);
      return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
    case command_kind::wrong:
      std::fprintf(stderr, "korvax6: %s\n%s\n", command.problem.c_str(), usage_line());
      return usage_exit_code;
    case command_kind::open_image: {
      const std::string problem = image_file_problem(command.image);
      if (!problem.empty()) {
        std::fprintf(stderr, "korvax6: %s: %s\n", command.image.c_str(), problem.c_str());
        return 1;
      }
      break;
    }
    case command_kind::start: break;
  }
  display_starter display;
  display.start = start_display;
  display.failure_reason = display_failure;
  return run_korvax(display, command.image);
}
