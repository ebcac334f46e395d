// Huffman codes of the -lh5- encoder, built per block from symbol frequencies: heap
// order, depth limit 16 with the "17" repair, lengths by the taken order, canonical codes.
#pragma once
#include <array>
#include <cstdint>
#include <span>

// Builds the code of the `symbols` first entries of `frequency`, which must hold
// 2 x symbols - 1 counters (the inner nodes' sums are kept behind the symbols'). Sets
// `length` and `code` for every symbol and answers the root: a node number >= symbols
// when two or more symbols occur, else the one symbol that occurs (or 0), whose code is 0
// and whose length, like every other, stays 0. Writes "17" to the error stream for every
// step of the depth repair.
int make_tree(int symbols, std::span<std::uint32_t> frequency, std::span<std::uint8_t> length,
              std::span<std::uint16_t> code);

// Canonical codes from lengths (1 to 16; 0 = unused): shorter codes first, within one
// length in increasing symbol order.
void make_code(std::span<const std::uint8_t> length, std::span<std::uint16_t> code);
