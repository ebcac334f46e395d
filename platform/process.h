// Process exits: the terminal is restored before anything is printed on the console.
// The shell's fatal exits (clean-up hook, message, code 1), the work files' (code 1) and the codec's (code 1).
#pragma once
#include <string>

// Set by the terminal backend while the full screen is up; restores the user's terminal.
extern void (*terminal_restore_hook)();
void restore_terminal();  // runs the hook once; safe to call at any time

// The application's clean-up step before every fatal exit (final_cleanup); may be null.
extern void (*shell_cleanup_hook)();
// Exit code of the shell's fatal exits: 1 (a failure, never 0); tools may set their own.
extern int shell_fatal_exit_code;

// Clean-up hook, then the text as it stands on standard output, then exit.
[[noreturn]] void shell_fatal(const std::string& text);
// Exit code of the fatal exits for a work file that was refused (a link, a second link, a
// FIFO or device at its name) or could not be written (a full disk): never 0, since the run
// failed. 1 in the editor; tools set their own.
extern int work_file_fatal_exit_code;
// As shell_fatal, with work_file_fatal_exit_code.
[[noreturn]] void work_file_fatal(const std::string& text);
// Terminal restored, text and a line end on standard output, exit code 1 (no clean-up hook).
[[noreturn]] void codec_fatal(const std::string& text);
// Restores the terminal, then exits with the code (exit hooks run).
[[noreturn]] void exit_program(int code);
