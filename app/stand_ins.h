// The entries whose editors are not built yet: each is one call point that shows the
// "under construction" message and changes nothing.
#pragma once

extern const char* const under_construction_text;  // "!! Function under construction !!"
void show_under_construction();

