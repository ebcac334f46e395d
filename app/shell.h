// Start-up and shutdown of the editor: the farewell line and the start-up sequence behind
// main. The shell stands on top of the application: no other unit of it includes this.
#pragma once
#include <string>

// Registered with the exit list at start-up; restores the terminal and prints one line.
void print_farewell();

// How the display is started: the terminal backend in the editor, a headless stand-in
// in tests. Answers false with a reason (one line, no line end) when it cannot start.
struct display_starter {
  bool (*start)() = nullptr;
  const char* (*failure_reason)() = nullptr;
};

// The start-up sequence up to the main loop and the clean-up after it (exit code 0).
// With `image_path` that image is loaded first, from its own directory, in place of the
// LOAD list (which follows when the image is refused).
int run_korvax(const display_starter& display, const std::string& image_path = std::string());
