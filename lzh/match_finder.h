// The encoder's longest-match search (internal to the codec): a digital search tree over
// the strings that start at the last 8,192 window positions, with hashed child links.
#pragma once
#include <array>
#include <cstdint>

constexpr int lz_dictionary_size = 8192;  // distances reach back at most this far
constexpr int lz_max_match = 256;         // longest match
constexpr int lz_threshold = 3;           // shortest match worth a code
constexpr int lz_window_size = 2 * lz_dictionary_size + lz_max_match;
// The chains of the child links: the children of a node (inner node or root) hang on one
// of 49,152 hashed chains, by the node and the first byte of the edge; no two children of
// one node share a chain (a node's chains are one block of 256, a chain for every byte).
// The chain heads are next links too, numbered from 16,384 on, after the nodes and
// leaves, so that every chain entry is followed the same way (the last is 65,535).
constexpr int lz_hash_heads = 192 * 256;
constexpr int lz_first_head = 2 * lz_dictionary_size;

// What an inner node or root holds besides its links.
struct match_inner {
  std::uint16_t position;  // a position in its subtree (bit 15: still to pass upwards)
  std::uint8_t level;      // the depth of the node
  std::uint8_t child_count;
  std::uint16_t children;  // its children's numbers XORed: the child itself once one is left
  std::uint16_t chains;    // its first chain head: hashed from its number, set once
                           // (eight bytes a node, so that none straddles two cache lines)
};

// One search: the input window, the tree and the answer of the last insertion. Nodes
// 1..8,191 are inner nodes, 8,192 + b the root for first byte b, window positions
// 8,192..16,383 the leaves. The encoder keeps one; the tool's parallel search one per thread.
struct match_tree {
  // The input window; the current position runs from 8,192 to 16,383. Eight bytes more,
  // always zero, let a comparison read eight bytes at a time up to the window's end.
  std::array<std::uint8_t, lz_window_size + 8> window;
  // The links of a node or leaf, each in a table of its own so that the tree takes little
  // room in the cache (a step along a hash chain reads the parent, and the next link only
  // when it goes on): its parent (0 when none; left as it was on the free list) and the
  // next entry on its hash chain (for inner nodes off the tree: the free list; for a leaf
  // a longer match replaced: its successor). A chain head is a next link after the leaves'.
  std::array<std::uint16_t, lz_first_head> parent;
  std::array<std::uint16_t, lz_first_head + lz_hash_heads> next;
  std::array<match_inner, lz_dictionary_size + 256> inner;
  // Previous entry on the hash chain: a node, a leaf or a chain head.
  std::array<std::uint16_t, 2 * lz_dictionary_size> previous;
  int free_node;
  int current_position;
  // The answer of the last insertion: the length (up to 256) and a position where the
  // match occurs (in the window's current coordinates, below the current position).
  int match_length;
  int match_position;
};

// Zero-fills the window and empties the tree: roots at level 1 without a position,
// leaves without a parent, inner nodes 1 to 8,191 on the free list, no hash links.
void reset_match_finder(match_tree& tree);
// Inserts the string at the current position and answers its longest match in
// match_length / match_position. match_length must hold the previous answer (0 at the
// start of the data): a previous match of 4 or more starts the search lower in the tree.
void insert_node(match_tree& tree);
// Deletes the string at the current position's leaf number (the one 8,192 bytes back),
// then inserts the string at the current position as insert_node does.
void replace_node(match_tree& tree);
// `count` times: one position further, then replace_node. The window must not need a
// shift on the way: current_position + count stays below 16,384.
void replace_nodes(match_tree& tree, int count);
