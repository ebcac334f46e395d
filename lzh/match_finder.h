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
extern thread_local std::array<std::uint8_t, lz_window_size> lz_window;
extern thread_local int lz_position;
// The answer of the last insertion: the length (up to 256) and a position where the
// match occurs (in the window's current coordinates, below the current position).
extern thread_local int lz_match_length;
extern thread_local int lz_match_position;

// Every table and the answer are per thread: each thread searches its own tree.

// Zero-fills the window and empties the tree: roots at level 1 without a position,
// leaves without a parent, inner nodes 1 to 8,191 on the free list, no hash links.
void reset_match_finder();
// Inserts the string at the current position and answers its longest match in
// lz_match_length / lz_match_position. lz_match_length must hold the previous answer (0 at the
// start of the data): a previous match of 4 or more starts the search lower in the tree.
void insert_node();
// Deletes the string at the current position's leaf number (the one 8,192 bytes back).
void delete_node();

// A copy of one thread's whole search state (tables, window, position, last answer).
struct search_state {
  std::array<std::uint8_t, lz_window_size> window;
  std::array<std::uint8_t, lz_dictionary_size + 256> level;
  std::array<std::uint8_t, lz_dictionary_size + 256> child_count;
  std::array<std::uint16_t, lz_dictionary_size + 256> position;
  std::array<std::uint16_t, 2 * lz_dictionary_size> parent;
  std::array<std::uint16_t, 2 * lz_dictionary_size> previous;
  std::array<std::uint16_t, 3 * lz_dictionary_size + (lz_dictionary_size / 512 + 1) * 255 + 1> next_link;
  int free_node;
  int current_position;
  int match_length;
  int match_position;
};
void save_search_state(search_state& state);
void restore_search_state(const search_state& state);
// True when the two states answer every later insertion alike: the same window, position
// and last answer, and the same tree up to the numbering of inner nodes. Only meaningful
// for states taken at the last position before a window shift, when every leaf lies in
// the dictionary.
bool same_search_state(const search_state& a, const search_state& b);
