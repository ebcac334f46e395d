// The encoder's longest-match search: a digital search tree over the strings that start
// at the last 8,192 window positions, with hashed child links, in fixed tables.
#pragma once
#include <array>
#include <cstdint>

constexpr int lz_dictionary_size = 8192;  // distances reach back at most this far
constexpr int lz_max_match = 256;         // longest match
constexpr int lz_threshold = 3;     // shortest match worth a code
constexpr int lz_window_size = 2 * lz_dictionary_size + lz_max_match;

// The input window; the current position runs from 8,192 to 16,383.
extern std::array<std::uint8_t, lz_window_size> lz_window;
extern int lz_position;
// The answer of the last insertion: the length (up to 256) and a position where the
// match occurs (in the window's current coordinates, below the current position).
extern int lz_match_length;
extern int lz_match_position;

// Zero-fills the window and empties the tree: roots at level 1 without a position,
// leaves without a parent, inner nodes 1 to 8,191 on the free list, no hash links.
void reset_match_finder();
// Inserts the string at the current position and answers its longest match in
// lz_match_length / lz_match_position. lz_match_length must hold the previous answer (0 at the
// start of the data): a previous match of 4 or more starts the search lower in the tree.
void insert_node();
// Deletes the string at the current position's leaf number (the one 8,192 bytes back).
void delete_node();
