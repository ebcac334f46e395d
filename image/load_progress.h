// The progress step that the loader and the setup reader call once per unit of work,
// so that the LOADING box's spinner turns; the application points it at loading_box.
#pragma once

extern void (*load_progress_step)();
inline void load_step() {
  if (load_progress_step) load_progress_step();
}
