// The decoder's bit reader: a 64-bit window over the compressed data, refilled a byte at a
// time from the big input buffer while the member's compressed-size counter lasts.
#include "lzh/bit_reader.h"

std::uint64_t bit_window = 0;
unsigned bit_window_count = 0;

void bit_reader_fill() {
  while (bit_window_count <= 56) {
    bit_window |= static_cast<std::uint64_t>(next_compressed_byte()) << (56 - bit_window_count);
    bit_window_count += 8;
  }
}

void bit_reader_start() {
  bit_window = 0;
  bit_window_count = 0;
  bit_reader_fill();
}
