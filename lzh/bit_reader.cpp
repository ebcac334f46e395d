// The decoder's bit reader: a 64-bit window over the compressed data, refilled a byte at a
// time from the big input buffer while the member's compressed-size counter lasts.
#include "lzh/bit_reader.h"

std::uint64_t bit_window = 0;
unsigned bit_window_count = 0;

void bit_reader_fill() {
  if (bit_window_count <= 56 && compressed_size >= 8 && input_end - input_position >= 8) {
    // Eight bytes at once, of which as many whole bytes are taken as the window can hold.
    std::uint64_t next = 0;
    for (int i = 0; i < 8; ++i) next = next << 8 | input_buffer[input_position + static_cast<std::size_t>(i)];
    const unsigned bytes = (64 - bit_window_count) / 8;
    if (bytes < 8) next &= ~(~std::uint64_t{0} >> (8 * bytes));
    bit_window |= next >> bit_window_count;
    bit_window_count += 8 * bytes;
    input_position += bytes;
    compressed_size -= bytes;
    return;
  }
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
