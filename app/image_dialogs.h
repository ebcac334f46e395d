// The LOAD list that picks an image file of the working directory, and the dialog
// that changes the working directory and the file mask.
#pragma once
#include <cstddef>
#include <string>

// Hint lines of the LOAD list and of the directory dialog.
extern const char* const load_hint;
extern const char* const directory_hint;

// Most names the LOAD list holds; further matches are left out.
constexpr std::size_t load_list_limit = 2000;
// Longest entry text handed to the list box (longer names are cut for display only).
constexpr std::size_t load_entry_limit = 80;

// -1 when no file of the working directory matches the mask (no box shown), 0 when the
// list could not be built, 1 when a file was chosen (image_file_name holds it).
// Esc ends the program.
int choose_image_file();

// -1 abort, 0 entry not usable (ask again), 1 a directory with matching files became
// the working and the current directory.
int change_working_directory(const std::string& initial_text);

// The mask of the LOAD list: file_mask, or "*.BIN" while it is empty.
std::string effective_file_mask();
// The text of the not-found message, cut so that its box stays on the screen.
std::string not_found_message(const std::string& mask, const std::string& directory);
// Keeps the end of a text that is longer than `width`, marking the cut with "...".
std::string cut_to_width(const std::string& text, std::size_t width);
