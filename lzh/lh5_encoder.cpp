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
// How full the block is, counted as fill_block counts, except that the flag bytes of the
// codes from quick_from on are not yet in it: up to check_at, no code can find the block
// full, and each one only adds its own bytes (see fill_exactly).
struct one_pass_fill_state {
  block_fill fill;
  std::size_t quick_from = 0;
  std::size_t check_at = 0;
};
one_pass_fill_state one_pass_fill;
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

// The big-endian eight bytes of `word` at `to`.
inline void store_big_endian64(std::uint8_t* to, std::uint64_t word) {
  if constexpr (std::endian::native == std::endian::little) word = __builtin_bswap64(word);
  std::memcpy(to, &word, sizeof word);
}

// Writes the block's `size` codes as put_bits would, one after the other, with the bit
// writer's state in locals meanwhile (its byte buffer would make every store to it reload
// the rest). Each code goes in one step: its literal-and-length code and, for a match, the
// distance's bit length in the distance code and its bits below the top one, looked up
// as (code, length) words with no branch on the kind; then the finished bytes go out with
// one eight-byte store, so that fewer than eight bits stay held. While some byte might
// meet the original size or the end of the byte buffer, the bytes go through take_bytes
// one at a time instead. False when the output turned unpackable (the writer then stands
// where put_bits would leave it).
bool send_codes(bit_writer& out, const block_coder& coder, const std::uint32_t* codes, unsigned size) {
  // Literal-and-length code: its code above 8 bits, its length below.
  std::array<std::uint32_t, literal_alphabet> literal_word;
  for (int i = 0; i < literal_alphabet; ++i)
    literal_word[i] = static_cast<std::uint32_t>(coder.literal_code[i]) << 8 | coder.literal_length[i];
  // Indexed by the distance's bit length, plus 16 for a match (a literal, whose distance
  // is 0, takes nothing): the length of the distance code and the bits below the top one,
  // and what the distance is added to for the value (the code shifted over those bits,
  // less the top bit; taken modulo 2^32).
  std::array<std::uint8_t, 32> far_count{};
  std::array<std::uint32_t, 32> far_offset{};
  for (int k = 0; k < distance_alphabet; ++k) {
    const int below = k > 1 ? k - 1 : 0;
    far_count[16 + k] = static_cast<std::uint8_t>(coder.small_length[k] + below);
    far_offset[16 + k] = (static_cast<std::uint32_t>(coder.small_code[k]) << below) - ((1u << k) >> 1);
  }
  take_bytes(out);  // fewer than eight bits held from here on
  if (out.unpackable) return false;
  std::uint64_t bits = out.bits;
  unsigned bit_count = static_cast<unsigned>(out.bit_count);
  std::uint8_t* const pending = out.pending.data();
  std::size_t pending_count = out.pending_count;
  // Codes go the quick way while the eight-byte store stays below this.
  const auto quick_end = [&out](std::size_t count) {
    const std::size_t room = out.original_size - out.compressed_size;
    return std::min(out.pending.size(), count + std::min<std::size_t>(room, out.pending.size()));
  };
  std::size_t end = quick_end(pending_count);
  std::size_t counted_from = pending_count;  // quick bytes after this are not yet in compressed_size
  // The next code's bits and their count.
  const auto code_bits = [&](std::uint32_t entry, unsigned& count) __attribute__((always_inline)) {
    const unsigned code = entry & 0xFFFFu;
    const unsigned distance = entry >> 16;  // 0 for a literal
    // bit_width(distance), with no branch for 0: the top bit's place of 2 x distance + 1.
    const unsigned k = 31u ^ static_cast<unsigned>(__builtin_clz(2 * distance + 1));
    const unsigned far = k | (code >> 8) << 4;
    const std::uint32_t literal = literal_word[code];
    const unsigned far_bits = far_count[far];
    count = (literal & 0xFFu) + far_bits;
    return static_cast<std::uint64_t>(literal >> 8) << far_bits | static_cast<std::uint32_t>(far_offset[far] + distance);
  };
  unsigned i = 0;
  while (i < size) {
    // A code leaves at most six more bytes (fewer than 8 + 41 bits held): this many go
    // the quick way with no test.
    const std::size_t quick = pending_count + 8 <= end ? (end - pending_count - 8) / 6 + 1 : 0;
    const unsigned batch_end = static_cast<unsigned>(std::min<std::size_t>(size, i + quick));
    for (; i < batch_end; ++i) {
      unsigned count;
      const std::uint64_t value = code_bits(codes[i], count);
      bits = bits << count | value;
      bit_count += count;
      store_big_endian64(pending + pending_count, bits << 1 << (63 - bit_count));
      pending_count += static_cast<std::size_t>(bit_count >> 3);
      bit_count &= 7;
    }
    if (i == size) break;
    unsigned count;
    const std::uint64_t value = code_bits(codes[i++], count);
    bits = bits << count | value;
    bit_count += count;
    if (pending_count + 8 <= end) {
      store_big_endian64(pending + pending_count, bits << 1 << (63 - bit_count));
      pending_count += static_cast<std::size_t>(bit_count >> 3);
      bit_count &= 7;
      continue;
    }
    out.compressed_size += static_cast<std::uint32_t>(pending_count - counted_from);
    out.bits = bits;
    out.bit_count = static_cast<int>(bit_count);
    out.pending_count = pending_count;
    take_bytes(out);
    if (out.unpackable) return false;
    bit_count = static_cast<unsigned>(out.bit_count);
    pending_count = out.pending_count;
    counted_from = pending_count;
    end = quick_end(pending_count);
  }
  out.compressed_size += static_cast<std::uint32_t>(pending_count - counted_from);
  out.bits = bits;
  out.bit_count = static_cast<int>(bit_count);
  out.pending_count = pending_count;
  return true;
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
// Counts in the flag bytes of the codes since quick_from, then the code as fill_block does,
// and how many codes after it surely fit: each code adds at most three bytes and a flag
// byte per eight codes, so the j-th code after it starts below block size - 24, where
// the block would be found full, while the bytes counted now + 4j stay below that.
[[gnu::noinline]] bool fill_exactly(one_pass_fill_state& state, unsigned code) {
  block_fill& fill = state.fill;
  fill.bytes += (fill.codes + 7) / 8 - (state.quick_from + 7) / 8;
  if (!fill_block(fill, block_size, code)) {
    state.quick_from = state.check_at = fill.codes;
    return false;
  }
  const std::size_t limit = block_size - 24;
  const std::size_t quick = fill.bytes < limit ? (limit - fill.bytes + 3) / 4 : 0;
  state.quick_from = fill.codes;
  state.check_at = fill.codes + quick;
  return true;
}

// Adds a code to the block buffer; answers false when the buffer is due to be sent first.
[[gnu::always_inline]] inline bool buffer_code(unsigned code, unsigned distance) {
  one_pass_fill_state& state = one_pass_fill;
  if (state.fill.codes == state.check_at) [[unlikely]] {
    if (!fill_exactly(state, code)) return false;
  } else {
    state.fill.bytes += code >= 256 ? 3 : 1;
    ++state.fill.codes;
  }
  block_codes[state.fill.codes - 1] = code | distance << 16;
  ++one_pass_coder.literal_frequency[code];
  if (code >= 256) ++one_pass_coder.distance_frequency[static_cast<std::size_t>(std::bit_width(distance))];
  return true;
}

void clear_block() {
  one_pass_coder.literal_frequency.fill(0);
  one_pass_coder.distance_frequency.fill(0);
  one_pass_fill = one_pass_fill_state{};
}

}  // namespace

void step_over_shift(match_search& search) {
  match_tree& tree = search.tree;
  if (search.input.before_shift) search.input.before_shift(search.input.context, search);
  --search.remaining;
  ++search.absolute;
  std::memmove(&tree.window[0], &tree.window[lz_dictionary_size], lz_dictionary_size + lz_max_match);
  search.remaining += static_cast<int>(
      search.input.read(search.input.context, &tree.window[lz_dictionary_size + lz_max_match], lz_dictionary_size));
  tree.current_position = lz_dictionary_size;
}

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
  one_pass_fill = one_pass_fill_state{};
  buffer_code(code, distance);
}

// Adds one code of the one-pass encoder to the block, sending the block first when it is
// full: inlined into the code selection, the send kept out of its loop.
[[gnu::always_inline]] inline void one_pass_code(unsigned code, unsigned distance) {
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
  const auto stop = [] { return encoder_bits.unpackable; };
  if (encoder_trace) [[unlikely]] {
    // The same selection with every code also traced, so that the plain one tests nothing more.
    select_codes(
        one_pass_search,
        [](std::size_t, unsigned code, unsigned distance) {
          encoder_trace->push_back({static_cast<std::uint16_t>(code), static_cast<std::uint16_t>(distance)});
          one_pass_code(code, distance);
        },
        stop);
  } else {
    select_codes(
        one_pass_search,
        [](std::size_t, unsigned code, unsigned distance) __attribute__((always_inline)) { one_pass_code(code, distance); },
        stop);
  }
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
  // A literal's distance is not sent: held as 0, as the encoder holds it.
  while (taken < codes.size() &&
         buffer_code(codes[taken].code, codes[taken].code >= 256 ? codes[taken].distance : 0u))
    ++taken;
  send_block(writer, one_pass_coder, block_codes.get());
  clear_block();
  return taken;
}

