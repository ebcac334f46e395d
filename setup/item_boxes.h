// The boxes the tree editor opens on one item: name edit, EDIT ITEM VALUE with its value
// names, Item Information and Item Structure, and the operations on an item's value names.
#pragma once
#include <cstdint>

void edit_item_name(int item);
void edit_item_value(int item);
void edit_value_names(int item, int count);
void show_item_information(int row, int column, int item);
// The record index of a sub-item chosen with Right, or -1.
int item_structure(int item, int status, int row, int column, const char* name);

// Name n of the item's value names copied into `buffer` (21 bytes) with its separator
// (1 or 2) answered; 0xFF, buffer untouched, when there is no such name.
std::uint8_t value_name(int item, int n, char* buffer);
std::uint8_t value_name_status(int item, int n);
bool set_value_name_status(int item, int n, std::uint8_t status);
void replace_value_name(int item, int n, const char* text);
