// The chipset register boxes: "Register Default", "PM Table" and "Auto Table", each one run
// of register entries of the F000 image edited bit by bit in the register grid.
#pragma once

void edit_register_default();
void edit_pm_table();
void edit_auto_table();
