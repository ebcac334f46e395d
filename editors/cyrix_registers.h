// The "Cyrix CPU" box: the Cyrix configuration-register table of the F000 image, described
// at 0xECD0, with its values edited in the Cyrix grid.
#pragma once

void edit_cyrix_registers();
