// The bit writer of the -lh5- encoder. A finished byte counts into the compressed size
// only while that size is below the original size read so far; else the data is unpackable.
#include "lzh/bit_writer.h"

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

void flush_bits(bit_writer& writer) {
  take_bytes(writer);
  hand_over(writer);
}
