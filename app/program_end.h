// The end of the program: the clean-up step that runs before every exit, and the one way
// the application's own code leaves the program.
#pragma once

// Back to the start directory, screen buffers freed, mouse hidden, screen cleared and the
// terminal restored; safe at any point of the run, also before start-up ends.
void final_cleanup();

// final_cleanup, then the exit with `code` (the exit list prints the farewell line).
[[noreturn]] void end_program(int code);
