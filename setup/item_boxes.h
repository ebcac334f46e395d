// The boxes the tree editor opens on one item: name edit, EDIT ITEM VALUE with its value
// names, Item Information and Item Structure, and the operations on an item's value names.
#pragma once
#include <cstdint>
#include <string>

// The cursor's item (cursor_column, cursor_row and column_width place the Edit box).
void edit_item_name(int item);
void edit_item_value(int item);
// `count` lines, one per value name from name 0 on (at most the names the list holds and
// the lines the screen holds).
void edit_value_names(int item, int count);
// `row` and `column` are the item's cell in tree_grid (window_top + cursor_row for the
// cursor's cell): its status and mark give the status text and its colour.
void show_item_information(int row, int column, int item);
// `status` is the cell's status (0, 4, 8), `row` and `column` the cell in tree_grid, `name`
// the title of the sub-item list. The record index of a sub-item chosen with Right, or -1.
int item_structure(int item, int status, int row, int column, const char* name);

// The name edit and the Item Structure box's name line refuse a menu-bar entry, whose text
// the save does not write (the rename would be lost), with this text in a "MESSAGE" box.
extern const char* const menu_bar_name_text;

// The boxes' value-name buffer: 20 characters and a terminator; longer names are cut.
constexpr int value_name_buffer_size = 21;

// Name n of the item's value names copied into `buffer` (21 bytes) with its separator
// (1 or 2) answered; 0xFF, buffer untouched, when there is no such name.
std::uint8_t value_name(int item, int n, char* buffer);
std::uint8_t value_name_status(int item, int n);
// Writes separator 1 or 2 after name n; false (nothing written) for another status or
// when there is no name n.
bool set_value_name_status(int item, int n, std::uint8_t status);
// Overwrites name n with `text`, cut to the name's length and padded with blanks to it.
void replace_value_name(int item, int n, const char* text);
// The whole of name n, however long; false when there is no name n.
bool value_name_text(int item, int n, std::string& text);
