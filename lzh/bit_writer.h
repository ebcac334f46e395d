// The -lh5- encoder's bit writer: bits go out most significant first, a byte at a time,
// and only while the compressed size stays below the original size read so far.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// Receives the finished bytes of the compressed data, in order.
using encoder_sink = std::function<void(const std::uint8_t* data, std::size_t length)>;

struct bit_writer {
  std::uint8_t sub_byte = 0;   // the byte under construction
  int free_bits = 8;           // its bits not yet filled
  std::uint32_t compressed_size = 0;  // bytes written after the member header
  std::uint32_t original_size = 0;    // input bytes read so far
  bool unpackable = false;     // a byte was due while compressed >= original
  std::array<std::uint8_t, 4096> pending{};  // finished bytes not yet given to the sink
  std::size_t pending_count = 0;
  encoder_sink sink;
};

// An empty byte with 8 free bits, counters and the unpackable flag cleared.
void start_bits(bit_writer& writer, encoder_sink sink);
// Writes the low `count` bits (0 to 16) of `value`, most significant first.
void put_bits(bit_writer& writer, int count, unsigned value);
// Hands the finished bytes to the sink (the byte under construction stays).
void flush_bits(bit_writer& writer);
