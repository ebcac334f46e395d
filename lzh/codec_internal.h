// State shared inside the codec (lzh/*.cpp only): the archive input's read buffer, from
// which the member reader and the decoder's bit reader take bytes, and the decoding trees.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "lzh/huffman_limits.h"

// The archive being read (a file or a block of memory) passes through this buffer.
constexpr std::size_t input_buffer_size = 1 << 16;
extern std::array<std::uint8_t, input_buffer_size> input_buffer;
extern std::size_t input_position;  // next unread byte of input_buffer
extern std::size_t input_end;       // bytes held in input_buffer

std::size_t refill_input();  // bytes now held; 0 at the end of the input
// Moves the unread bytes to the buffer's front and reads more behind them; answers the
// bytes added (0 at the end of the input).
std::size_t top_up_input();
inline int input_byte() {    // the next byte, or -1 at the end of the input
  if (input_position == input_end && refill_input() == 0) return -1;
  return input_buffer[input_position++];
}

// Tree nodes: an alphabet of n symbols numbers its nodes from n upward; a child is a
// symbol (below n) or a node. Nodes made for one table always lie above their parent.
extern std::array<std::uint16_t, tree_node_count> left_node;
extern std::array<std::uint16_t, tree_node_count> right_node;

// The output file an extraction is writing over (lzh/extract.cpp), or null: a codec error
// cuts it off after the bytes written, so that nothing of its old contents stays behind them.
extern std::FILE* extraction_output;
