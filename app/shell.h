// Start-up and shutdown of the editor: the shell's globals, the clean-up step run
// before every exit, the farewell line, and the start-up sequence behind main.
#pragma once
#include <cstdint>

// Set once the setup-screen structure tree has been built for the loaded image.
extern std::uint8_t tree_loaded;

// The step before every exit; safe at any point of the run, also before start-up ends.
void final_cleanup();
// Registered with the exit list at start-up; restores the terminal and prints one line.
void print_farewell();

// How the display is started: the terminal backend in the editor, a headless stand-in
// in tests. Answers false with a reason (one line, no line end) when it cannot start.
struct display_starter {
  bool (*start)() = nullptr;
  const char* (*failure_reason)() = nullptr;
};

// The start-up sequence up to the main loop and the clean-up after it (exit code 0).
int run_korvax(const display_starter& display);
