// Decoding tables for canonical Huffman codes: lookup tables indexed by the window's top
// bits, with tree nodes or subtables for the codes longer than the index.
#pragma once
#include <array>
#include <cstdint>
#include <span>

#include "lzh/huffman_limits.h"

// Builds `table` (2^table_bits entries, table_bits 1 to 16) from `lengths` (one per symbol
// of the alphabet, 0 = unused), each entry a symbol, or a node for the codes longer than
// the index. Answers false, leaving the table unusable, when a length exceeds 16, the
// lengths do not form a complete prefix code (over-full or incomplete; all lengths 0 is
// accepted and decodes every code to symbol 0 in 0 bits), or the tree would need more
// nodes than the arrays hold.
bool make_decoding_table(std::span<const std::uint8_t> lengths, unsigned table_bits, std::span<std::uint16_t> table);

// The decoder's entry tables: one look-up of the window's top `table_bits` bits gives what
// a code means (the caller's entry for its symbol) with the bits it takes in the low six
// bits. A code longer than the index finds an entry marked entry_subtable instead, whose
// value is the index of a subtable of 2^(16 - table_bits) entries, looked up with the
// window's next bits; its entries take the code's remaining bits.
constexpr std::uint32_t entry_bits_mask = 63;
constexpr std::uint32_t entry_subtable = 1u << 9;
constexpr unsigned entry_value_shift = 16;
// The entries a table of `symbols` symbols may need at most.
constexpr std::size_t entry_table_size(unsigned table_bits, unsigned symbols) {
  return (std::size_t{1} << table_bits) + std::size_t{symbols} * (std::size_t{1} << (max_code_length - table_bits));
}
constexpr std::size_t max_entry_symbols = 512;
// `symbol_entries` holds the entry of each symbol without its bit count (the low six bits
// zero). The same refusals as make_decoding_table (and alphabets of more than 512 symbols); all lengths 0 gives
// symbol 0's entry, taking 0 bits, everywhere.
bool make_entry_table(std::span<const std::uint8_t> lengths, unsigned table_bits,
                      std::span<const std::uint32_t> symbol_entries, std::span<std::uint32_t> table);
