// The -lh5- encoder: the window and its shifts, lazy match selection, the block buffer of
// flagged codes, and the block writer with its three Huffman codes.
#include "lzh/lh5_encoder.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>

#include "lzh/crc16.h"
#include "lzh/encoder_search.h"
#include "lzh/huffman_builder.h"
#include "lzh/test_interface.h"
#include "platform/process.h"

bit_writer encoder_bits;
std::uint16_t encoder_input_crc = 0;

static_assert(std::tuple_size_v<decltype(block_coder::literal_length)> == literal_alphabet &&
              std::tuple_size_v<decltype(block_coder::distance_frequency)> == 2 * distance_alphabet - 1 &&
              std::tuple_size_v<decltype(block_coder::small_length)> == length_alphabet);

namespace {
// When set, every emitted code is appended to it (tests only).
std::vector<emitted_code>* encoder_trace = nullptr;

constexpr int length_count_bits = 5;   // count field of the code-length alphabet
constexpr int literal_count_bits = 9;  // count field of the literal-and-length alphabet
constexpr int distance_count_bits = 4;

// The block buffer, allocated at the first compression and kept for the run: the codes of
// the block being gathered, each as code | distance << 16, and how full it is.
std::unique_ptr<std::uint32_t[]> block_codes;
std::size_t block_size = 0;
block_fill one_pass_fill;
block_coder one_pass_coder;

// The one-pass encoder's search and, while it runs, the caller's source.
match_search one_pass_search;
const encoder_source* one_pass_source = nullptr;


// Reads up to `length` bytes from the caller's source (fewer only at the end of the
// input), counting them into the original size and the CRC.
std::size_t read_source(void*, std::uint8_t* data, std::size_t length) {
  const encoder_source& source = *one_pass_source;
  std::size_t total = 0;
  while (total < length) {
    const std::size_t got = source(data + total, length - total);
    if (got == 0) break;
    total += got;
  }
  encoder_bits.original_size += static_cast<std::uint32_t>(total);
  encoder_input_crc = update_crc(encoder_input_crc, data, total);
  return total;
}

void allocate_block_buffer() {
  if (block_codes) return;
  block_size = choose_block_size([](std::size_t size) {
    block_codes.reset(new (std::nothrow) std::uint32_t[size]);
    return block_codes != nullptr;
  });
  if (block_size == 0) codec_fatal("Out of memory.");
}

// Writes the block's `size` codes as put_bits would, one after the other, with the bit
// writer's state in locals meanwhile (its byte buffer would make every store to it reload
// the rest): each code, then for a match the distance's bit length in the distance code
// and its bits below the top one (for a literal, nothing: no branch on the kind). False
// when the output turned unpackable (the writer then stands where put_bits would leave it).
bool send_codes(bit_writer& out, const block_coder& coder, const std::uint32_t* codes, unsigned size) {
  std::uint64_t bits = out.bits;
  int bit_count = out.bit_count;
  std::uint32_t compressed_size = out.compressed_size;
  std::size_t pending_count = out.pending_count;
  const std::uint32_t original_size = out.original_size;
  std::uint8_t* const pending = out.pending.data();
  bool unpackable = out.unpackable;
  const auto put = [&](int count, unsigned value) __attribute__((always_inline)) {
    bits = bits << count | (value & ((1u << count) - 1u));
    bit_count += count;
    if (bit_count < 32) return;
    if (compressed_size + 4 <= original_size && pending_count + 4 <= out.pending.size()) [[likely]] {
      bit_count -= 32;
      const auto word = static_cast<std::uint32_t>(bits >> bit_count);
      std::uint8_t* to = pending + pending_count;
      to[0] = static_cast<std::uint8_t>(word >> 24);
      to[1] = static_cast<std::uint8_t>(word >> 16);
      to[2] = static_cast<std::uint8_t>(word >> 8);
      to[3] = static_cast<std::uint8_t>(word);
      pending_count += 4;
      compressed_size += 4;
      return;
    }
    out.bits = bits;
    out.bit_count = bit_count;
    out.compressed_size = compressed_size;
    out.pending_count = pending_count;
    take_bytes(out);
    bits = out.bits;
    bit_count = out.bit_count;
    compressed_size = out.compressed_size;
    pending_count = out.pending_count;
    unpackable = out.unpackable;
  };
  const auto& small_length = coder.small_length;
  const auto& small_code = coder.small_code;
  for (unsigned i = 0; i < size && !unpackable; ++i) {
    const std::uint32_t entry = codes[i];
    const unsigned code = entry & 0xFFFFu;
    put(coder.literal_length[code], coder.literal_code[code]);
    const bool match = code >= 256;
    const unsigned distance = match ? entry >> 16 : 0u;
    const int k = std::bit_width(distance);
    const int below = k > 1 ? k - 1 : 0;
    const unsigned value = static_cast<unsigned>(small_code[k]) << below | (distance & ((1u << below) - 1u));
    put(match ? small_length[k] + below : 0, value);
  }
  out.bits = bits;
  out.bit_count = bit_count;
  out.compressed_size = compressed_size;
  out.pending_count = pending_count;
  return !unpackable;
}

}  // namespace

void send_block(bit_writer& out, block_coder& coder, const std::uint32_t* codes) {
  auto& [literal_frequency, distance_frequency, length_frequency, literal_length, literal_code, small_length,
         small_code] = coder;
  const int root = make_tree(literal_alphabet, literal_frequency, literal_length, literal_code);
  const unsigned size = literal_frequency[root];
  put_bits(out, 16, size);
  if (root >= literal_alphabet) {
    count_length_frequencies(literal_length, length_frequency);
    const int length_root = make_tree(length_alphabet, length_frequency, small_length, small_code);
    if (length_root >= length_alphabet) {
      write_small_lengths(out, small_length, length_count_bits, 3);
    } else {
      put_bits(out, length_count_bits, 0);
      put_bits(out, length_count_bits, static_cast<unsigned>(length_root));
    }
    write_literal_lengths(out, literal_length, small_length, small_code);
  } else {
    put_bits(out, length_count_bits, 0);
    put_bits(out, length_count_bits, 0);
    put_bits(out, literal_count_bits, 0);
    put_bits(out, literal_count_bits, static_cast<unsigned>(root));
  }
  const auto distance_lengths = std::span(small_length).first(distance_alphabet);
  const int distance_root = make_tree(distance_alphabet, distance_frequency, distance_lengths,
                                      std::span(small_code).first(distance_alphabet));
  if (distance_root >= distance_alphabet) {
    write_small_lengths(out, distance_lengths, distance_count_bits, -1);
  } else {
    put_bits(out, distance_count_bits, 0);
    put_bits(out, distance_count_bits, static_cast<unsigned>(distance_root));
  }
  if (!send_codes(out, coder, codes, size)) return;
  take_bytes(out);  // every byte of the block checked against the size read by now
  literal_frequency.fill(0);
  distance_frequency.fill(0);
}

namespace {
// Adds a code to the block buffer; answers false when the buffer is due to be sent first.
[[gnu::always_inline]] inline bool buffer_code(unsigned code, unsigned distance) {
  if (!fill_block(one_pass_fill, block_size, code)) return false;
  block_codes[one_pass_fill.codes - 1] = code | distance << 16;
  ++one_pass_coder.literal_frequency[code];
  if (code >= 256) ++one_pass_coder.distance_frequency[static_cast<std::size_t>(std::bit_width(distance))];
  return true;
}

void clear_block() {
  one_pass_coder.literal_frequency.fill(0);
  one_pass_coder.distance_frequency.fill(0);
  one_pass_fill = block_fill{};
}

}  // namespace

void start_search(match_search& search, std::size_t start) {
  match_tree& tree = search.tree;
  reset_match_finder(tree);
  search.absolute = start;
  search.remaining = static_cast<int>(
      search.input.read(search.input.context, &tree.window[lz_dictionary_size], lz_dictionary_size + lz_max_match));
  tree.match_length = 0;
  tree.current_position = lz_dictionary_size;
  insert_node(tree);
  clip_match(search);
}

namespace {
// Sends the full block, then buffers the code that did not fit.
[[gnu::noinline]] void send_and_buffer(unsigned code, unsigned distance) {
  send_block(encoder_bits, one_pass_coder, block_codes.get());
  if (encoder_bits.unpackable) return;
  one_pass_fill = block_fill{};
  buffer_code(code, distance);
}

// Adds one code of the one-pass encoder to the block, sending the block first when it is
// full: inlined into the code selection, the send kept out of its loop.
[[gnu::always_inline]] inline void one_pass_code(unsigned code, unsigned distance) {
  if (encoder_trace) [[unlikely]]
    encoder_trace->push_back({static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(distance)});
  if (!buffer_code(code, distance)) [[unlikely]]
    send_and_buffer(code, distance);
}
}  // namespace

std::size_t encoder_block_size() { return block_size; }

void start_writing(const encoder_sink& sink) {
  make_crc_table();
  allocate_block_buffer();
  start_bits(encoder_bits, sink);
  encoder_input_crc = 0;
  clear_block();
  one_pass_coder = block_coder{};
}

void finish_writing(encode_result& result) {
  if (!encoder_bits.unpackable) send_block(encoder_bits, one_pass_coder, block_codes.get());
  end_member(result);
}

void end_member(encode_result& result) {
  if (!encoder_bits.unpackable) put_bits(encoder_bits, 7, 0);  // flushes the last partial byte
  flush_bits(encoder_bits);
  result.compressed_size = encoder_bits.compressed_size;
  result.original_size = encoder_bits.original_size;
  result.crc = encoder_input_crc;
  result.unpackable = encoder_bits.unpackable;
  encoder_bits.sink = nullptr;
}

void trace_encoder_codes(std::vector<emitted_code>* trace) { encoder_trace = trace; }

std::size_t choose_block_size(const std::function<bool(std::size_t)>& can_allocate) {
  std::size_t size = 16 * 1024;
  while (!can_allocate(size)) {
    size = size / 10 * 9;
    if (size < 4 * 1024) return 0;
  }
  return size;
}

void count_length_frequencies(std::span<const std::uint8_t> literal_lengths,
                              std::span<std::uint32_t> length_frequency_out) {
  for (int i = 0; i < length_alphabet; ++i) length_frequency_out[i] = 0;
  std::size_t n = literal_lengths.size();
  while (n > 0 && literal_lengths[n - 1] == 0) --n;
  std::size_t i = 0;
  while (i < n) {
    const int k = literal_lengths[i++];
    if (k == 0) {
      int count = 1;
      while (i < n && literal_lengths[i] == 0) {
        ++i;
        ++count;
      }
      if (count <= 2) {
        length_frequency_out[0] += static_cast<std::uint32_t>(count);
      } else if (count <= 18) {
        ++length_frequency_out[1];
      } else if (count == 19) {
        ++length_frequency_out[0];
        ++length_frequency_out[1];
      } else {
        ++length_frequency_out[2];
      }
    } else {
      ++length_frequency_out[k + 2];
    }
  }
}

void write_small_lengths(bit_writer& writer, std::span<const std::uint8_t> lengths, int count_bits,
                         int special) {
  int n = static_cast<int>(lengths.size());
  while (n > 0 && lengths[n - 1] == 0) --n;
  put_bits(writer, count_bits, static_cast<unsigned>(n));
  int i = 0;
  while (i < n) {
    const int k = lengths[i++];
    if (k <= 6)
      put_bits(writer, 3, static_cast<unsigned>(k));
    else
      put_bits(writer, k - 3, (1u << (k - 3)) - 2);
    if (i == special) {
      while (i < 6 && lengths[i] == 0) ++i;
      put_bits(writer, 2, static_cast<unsigned>(i - 3) & 3u);
    }
  }
}

void write_literal_lengths(bit_writer& writer, std::span<const std::uint8_t> literal_lengths,
                           std::span<const std::uint8_t> length_lengths,
                           std::span<const std::uint16_t> length_codes) {
  std::size_t n = literal_lengths.size();
  while (n > 0 && literal_lengths[n - 1] == 0) --n;
  put_bits(writer, literal_count_bits, static_cast<unsigned>(n));
  const auto put_symbol = [&](int s) { put_bits(writer, length_lengths[s], length_codes[s]); };
  std::size_t i = 0;
  while (i < n) {
    const int k = literal_lengths[i++];
    if (k == 0) {
      unsigned count = 1;
      while (i < n && literal_lengths[i] == 0) {
        ++i;
        ++count;
      }
      if (count <= 2) {
        for (unsigned j = 0; j < count; ++j) put_symbol(0);
      } else if (count <= 18) {
        put_symbol(1);
        put_bits(writer, 4, count - 3);
      } else if (count == 19) {
        put_symbol(0);
        put_symbol(1);
        put_bits(writer, 4, 15);
      } else {
        put_symbol(2);
        put_bits(writer, literal_count_bits, count - 20);
      }
    } else {
      put_symbol(k + 2);
    }
  }
}

void encode(const encoder_source& source, const encoder_sink& sink, encode_result& result) {
  start_writing(sink);
  one_pass_source = &source;
  one_pass_search.input = window_input{read_source, nullptr, nullptr};
  start_search(one_pass_search, 0);
  select_codes(one_pass_search,
               [](std::size_t, unsigned code, unsigned distance) __attribute__((always_inline)) { one_pass_code(code, distance); },
               [] { return encoder_bits.unpackable; });
  one_pass_search.input = window_input{};
  one_pass_source = nullptr;
  finish_writing(result);
}

void encode_buffer_into(std::span<const std::uint8_t> data, const encoder_sink& sink, encode_result& result) {
  std::size_t offset = 0;
  const encoder_source source = [&](std::uint8_t* out, std::size_t length) {
    const std::size_t n = std::min(length, data.size() - offset);
    if (n != 0) std::memcpy(out, data.data() + offset, n);
    offset += n;
    return n;
  };
  encode(source, sink, result);
}

std::vector<std::uint8_t> encode_buffer(std::span<const std::uint8_t> data, encode_result& result) {
  std::vector<std::uint8_t> output;
  output.reserve(data.size() / 2 + 64);
  encode_buffer_into(data, [&](const std::uint8_t* bytes, std::size_t length) {
    output.insert(output.end(), bytes, bytes + length);
  }, result);
  return output;
}

std::size_t write_block(bit_writer& writer, std::span<const emitted_code> codes) {
  allocate_block_buffer();
  clear_block();
  std::size_t taken = 0;
  while (taken < codes.size() && buffer_code(codes[taken].code, codes[taken].distance)) ++taken;
  send_block(writer, one_pass_coder, block_codes.get());
  clear_block();
  return taken;
}

