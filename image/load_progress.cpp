// The progress step of the loader and the setup reader; null until the application
// points it at the LOADING box, so the headless tools and tests run without a screen.
#include "image/load_progress.h"

void (*load_progress_step)() = nullptr;
void (*load_chain_walked)() = nullptr;
