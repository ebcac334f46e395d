// The -lh5- encoder's bit writer: bits go out most significant first, and a finished byte
// only while the compressed size stays below the original size read so far.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>

// Receives the finished bytes of the compressed data, in order.
using encoder_sink = std::function<void(const std::uint8_t* data, std::size_t length)>;

struct bit_writer {
  std::uint64_t bits = 0;      // bits not yet taken as bytes: the low `bit_count` of them
  int bit_count = 0;           // fewer than 32 between calls
  std::uint32_t compressed_size = 0;  // bytes written after the member header
  std::uint32_t original_size = 0;    // input bytes read so far
  bool unpackable = false;     // a byte was due while compressed >= original
  std::array<std::uint8_t, 4096> pending{};  // finished bytes not yet given to the sink
  std::size_t pending_count = 0;
  encoder_sink sink;
};

// An empty writer: no bits, counters and the unpackable flag cleared.
void start_bits(bit_writer& writer, encoder_sink sink);
// Takes the finished bytes out of the accumulator, each one checked against the original
// size. The encoder calls it before the original size changes (every block's end).
void take_bytes(bit_writer& writer);
// Writes the low `count` bits (0 to 28) of `value`, most significant first.
inline void put_bits(bit_writer& writer, int count, unsigned value) {
  writer.bits = writer.bits << count | (value & ((1u << count) - 1u));
  writer.bit_count += count;
  if (writer.bit_count < 32) return;
  if (writer.compressed_size + 4 <= writer.original_size && writer.pending_count + 4 <= writer.pending.size()) {
    writer.bit_count -= 32;
    const auto word = static_cast<std::uint32_t>(writer.bits >> writer.bit_count);
    std::uint8_t* to = &writer.pending[writer.pending_count];
    to[0] = static_cast<std::uint8_t>(word >> 24);
    to[1] = static_cast<std::uint8_t>(word >> 16);
    to[2] = static_cast<std::uint8_t>(word >> 8);
    to[3] = static_cast<std::uint8_t>(word);
    writer.pending_count += 4;
    writer.compressed_size += 4;
    return;
  }
  take_bytes(writer);
}
// Writes `count` whole bytes, as `count` calls of put_bits(writer, 8, byte) would.
void put_bytes(bit_writer& writer, const std::uint8_t* bytes, std::size_t count);
// Takes the finished bytes and hands them to the sink (the partial byte stays).
void flush_bits(bit_writer& writer);
