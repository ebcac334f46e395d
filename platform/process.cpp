// Fatal exits and the terminal-restore hook shared by every subsystem.
// The hook runs before any text reaches the console, so the user's shell is never left raw.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>

void (*terminal_restore_hook)() = nullptr;
void (*shell_cleanup_hook)() = nullptr;
int shell_fatal_exit_code = 1;
int work_file_fatal_exit_code = 1;

void restore_terminal() {
  if (auto hook = terminal_restore_hook) {
    terminal_restore_hook = nullptr;
    hook();
  }
}

namespace {
[[noreturn]] void fatal_exit(const std::string& text, int code) {
  if (shell_cleanup_hook) shell_cleanup_hook();
  restore_terminal();
  std::fputs(text.c_str(), stdout);
  std::fflush(stdout);
  std::exit(code);
}
}  // namespace

void shell_fatal(const std::string& text) { fatal_exit(text, shell_fatal_exit_code); }

void work_file_fatal(const std::string& text) { fatal_exit(text, work_file_fatal_exit_code); }

void codec_fatal(const std::string& text) {
  restore_terminal();
  std::fputs(text.c_str(), stdout);
  std::fputs("\n", stdout);
  std::fflush(stdout);
  std::exit(1);
}

void exit_program(int code) {
  restore_terminal();
  std::fflush(stdout);
  std::exit(code);
}
