// The bit writer of the -lh5- encoder. A finished byte counts into the compressed size
// only while that size is below the original size read so far; else the data is unpackable.
#include "lzh/bit_writer.h"

#include <utility>

namespace {
void emit_byte(bit_writer& writer, unsigned byte) {
  if (writer.compressed_size < writer.original_size) {
    writer.pending[writer.pending_count++] = static_cast<std::uint8_t>(byte);
    ++writer.compressed_size;
    if (writer.pending_count == writer.pending.size()) flush_bits(writer);
  } else {
    writer.unpackable = true;
  }
}
}  // namespace

void start_bits(bit_writer& writer, encoder_sink sink) {
  writer.sub_byte = 0;
  writer.free_bits = 8;
  writer.compressed_size = 0;
  writer.original_size = 0;
  writer.unpackable = false;
  writer.pending_count = 0;
  writer.sink = std::move(sink);
}

void put_bits(bit_writer& writer, int count, unsigned value) {
  value &= (1u << count) - 1u;
  if (count < writer.free_bits) {
    writer.free_bits -= count;
    writer.sub_byte = static_cast<std::uint8_t>(writer.sub_byte | (value << writer.free_bits));
    return;
  }
  count -= writer.free_bits;
  emit_byte(writer, writer.sub_byte | (value >> count));
  if (count < 8) {
    writer.free_bits = 8 - count;
    writer.sub_byte = static_cast<std::uint8_t>(value << writer.free_bits);
  } else {
    emit_byte(writer, (value >> (count - 8)) & 0xFFu);
    writer.free_bits = 16 - count;
    writer.sub_byte = static_cast<std::uint8_t>(value << writer.free_bits);
  }
}

void flush_bits(bit_writer& writer) {
  if (writer.pending_count != 0 && writer.sink) writer.sink(writer.pending.data(), writer.pending_count);
  writer.pending_count = 0;
}
