// The "Change BIOS Options" and "Change Install Options" boxes: on/off and numeric
// defaults at fixed places near the top of the F000 image, written back on Esc.
#pragma once

void edit_bios_options();
void edit_install_options();
