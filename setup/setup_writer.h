// Writing the item records and the power-on message back into the F000 image, in place,
// at the offsets the setup-screen reader took them from.
#pragma once
#include <cstdint>

// Writes records 1 to record_count - menu_entry_count - 1 back into the F000 image: flag
// word, tree word and defaults of every item; its name (padded with blanks to name_length)
// and value names only when they differ from what the record held at the load or the last
// write, so that an unchanged record never overwrites text that an edited record shares.
// A tree word whose group, order or opened group does not fit its bits is not written (the
// entry keeps the word it has). Answers the number of such records.
int write_setup_screen();

// The texts of every record as the load left them: the baseline of the next write. Called
// at the end of build_item_tree (every load), and by write_setup_screen for what it wrote.
void remember_setup_texts();

// bios_message into the F000 image: its characters from F000:E0C1, a zero byte, and at
// F000:E0C0 the byte 2 x (length - 1) modulo 256 (0xFE for an empty message).
void write_bios_message();
