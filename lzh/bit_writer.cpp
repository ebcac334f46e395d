// The bit writer of the -lh5- encoder. A finished byte counts into the compressed size
// only while that size is below the original size read so far; else the data is unpackable.
#include "lzh/bit_writer.h"

#include <bit>
#include <cstring>
#include <utility>

void start_bits(bit_writer& writer, encoder_sink sink) {
  writer.bits = 0;
  writer.bit_count = 0;
  writer.compressed_size = 0;
  writer.original_size = 0;
  writer.unpackable = false;
  writer.pending_count = 0;
  writer.sink = std::move(sink);
}

namespace {
void hand_over(bit_writer& writer) {
  if (writer.pending_count != 0 && writer.sink) writer.sink(writer.pending.data(), writer.pending_count);
  writer.pending_count = 0;
}
// The eight bytes at `p` as a number, the first most significant, and back.
std::uint64_t big_endian_word(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  return word;
}

void store_big_endian(std::uint8_t* p, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(p, &word, sizeof word);
}
}  // namespace

void take_bytes(bit_writer& writer) {
  while (writer.bit_count >= 8) {
    writer.bit_count -= 8;
    if (writer.compressed_size < writer.original_size) {
      if (writer.pending_count == writer.pending.size()) hand_over(writer);
      writer.pending[writer.pending_count++] = static_cast<std::uint8_t>(writer.bits >> writer.bit_count);
      ++writer.compressed_size;
    } else {
      writer.unpackable = true;
    }
  }
}

void put_bytes(bit_writer& writer, const std::uint8_t* bytes, std::size_t count) {
  take_bytes(writer);
  if (writer.unpackable || writer.compressed_size + count > writer.original_size) {
    // Some byte would not fit: one at a time, each checked.
    for (std::size_t i = 0; i < count; ++i) put_bits(writer, 8, bytes[i]);
    return;
  }
  // Every byte fits: shifted by the bits still held (fewer than 8), eight at a time.
  const int shift = writer.bit_count;
  std::uint64_t carry = writer.bits & ((std::uint64_t{1} << shift) - 1);
  std::size_t i = 0;
  while (i < count) {
    if (writer.pending_count == writer.pending.size()) hand_over(writer);
    std::uint8_t* to = &writer.pending[writer.pending_count];
    const std::size_t room = writer.pending.size() - writer.pending_count;
    const std::size_t n = room < count - i ? room : count - i;
    std::size_t j = 0;
    if (shift == 0) {
      std::memcpy(to, bytes + i, n);
      j = n;
    }
    for (; j + 8 <= n; j += 8) {
      const std::uint64_t word = big_endian_word(bytes + i + j);
      store_big_endian(to + j, carry << (64 - shift) | word >> shift);
      carry = word & ((std::uint64_t{1} << shift) - 1);
    }
    for (; j < n; ++j) {
      const unsigned byte = bytes[i + j];
      to[j] = static_cast<std::uint8_t>(carry << (8 - shift) | byte >> shift);
      carry = byte & ((1u << shift) - 1u);
    }
    writer.pending_count += n;
    i += n;
  }
  writer.compressed_size += static_cast<std::uint32_t>(count);
  writer.bits = carry;
}

void flush_bits(bit_writer& writer) {
  take_bytes(writer);
  hand_over(writer);
}
