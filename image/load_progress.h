// The progress step that the loader and the setup reader call once per unit of work,
// so that the LOADING box's spinner turns; the application points it at loading_box.
#pragma once

extern void (*load_progress_step)();
inline void load_step() {
  if (load_progress_step) load_progress_step();
}

// Called once by the image scan between the chain walk and the boot block search; the
// application blanks the hint row there.
extern void (*load_chain_walked)();
inline void chain_walked() {
  if (load_chain_walked) load_chain_walked();
}
