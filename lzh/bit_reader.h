// The decoder's bit reader (internal to the codec): bits most significant first from the
// member's compressed data, zero bytes once the compressed-size counter is used up.
#pragma once
#include <bit>
#include <cstdint>
#include <cstring>

#include "lzh/codec_internal.h"
#include "lzh/member_header.h"

// The next unread bits, left-aligned; below the valid ones lie zero bits or the data's next
// bits (the decoder's word top-ups leave them there, and they are the same). A refill leaves
// at least 57 bits, so a literal-and-length code, a distance code and its extra bits (at
// most 44 bits) can be decoded after one refill.
extern std::uint64_t bit_window;
extern unsigned bit_window_count;

void bit_reader_start();  // empty window, then filled
void bit_reader_fill();   // tops the window up to more than 56 bits

// The next compressed byte: taken from the input only while the counter is above 0.
inline std::uint8_t next_compressed_byte() {
  if (compressed_size == 0) return 0;
  --compressed_size;
  const int byte = input_byte();
  return static_cast<std::uint8_t>(byte < 0 ? 0 : byte);
}

// The top `n` bits (1 to 32) of the window, not taken.
inline unsigned peek_bits(unsigned n) { return static_cast<unsigned>(bit_window >> (64 - n)); }

// Takes `n` bits (0 to 32) that the window holds.
inline void skip_bits(unsigned n) {
  bit_window <<= n;
  bit_window_count -= n;
}

// Takes `n` bits (0 to 16) and answers them; refills afterwards when the window runs low.
inline unsigned get_bits(unsigned n) {
  if (n == 0) return 0;
  const unsigned value = peek_bits(n);
  skip_bits(n);
  if (bit_window_count < 32) bit_reader_fill();
  return value;
}
