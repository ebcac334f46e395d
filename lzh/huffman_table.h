// Decoding tables for canonical Huffman codes: a lookup table indexed by the window's top
// bits, and tree nodes (shared by every alphabet) for the codes longer than the index.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "lzh/huffman_limits.h"

// Builds `table` (2^table_bits entries, table_bits 1 to 16) from `lengths` (one per symbol
// of the alphabet, 0 = unused). Answers false, leaving the table unusable, when a length
// exceeds 16, the lengths do not form a complete prefix code (over-full or incomplete;
// all lengths 0 is accepted and decodes every code to symbol 0 in 0 bits), or the tree
// would need more nodes than the arrays hold.
// With `with_lengths`, a table entry holds symbol << 6 | length, so that one load gives
// both and the entry itself can be the shift count; an entry that leads into the tree
// holds node << 6 (length 0), the nodes below it plain numbers.
constexpr unsigned table_length_bits = 6;
bool make_decoding_table(std::span<const std::uint8_t> lengths, unsigned table_bits, std::span<std::uint16_t> table,
                         bool with_lengths = false);
