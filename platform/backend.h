// The hooks by which a terminal backend plugs into the platform core.
// Null hooks mean headless: keys come only from the script, nothing is rendered.
#pragma once
#include <cstdint>

struct platform_backend {
  void (*render)() = nullptr;                 // copy video_memory to the terminal
  bool (*fill_keys)(bool wait) = nullptr;     // translate terminal input into key bytes;
                                              // waits for one when `wait`; false if none came
  void (*cursor_changed)() = nullptr;         // cursor shape or position changed
  void (*switch_mouse_reports)(bool on) = nullptr;  // terminal mouse reporting on or off
  bool (*monochrome)() = nullptr;             // the terminal has no colours, or NO_COLOR
};

extern platform_backend active_backend;

// Headless display kind (what current_video_mode reports without a terminal).
extern bool headless_monochrome;
