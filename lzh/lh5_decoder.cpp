// The -lh5- decoder: reads each block's code lengths and tables, then turns literal-and-
// length and distance codes into bytes, keeping a straddling match for the next call.
#include "lzh/lh5_decoder.h"

#include "lzh/bit_reader.h"
#include "lzh/huffman_table.h"
#include "lzh/member_header.h"

std::array<std::uint8_t, literal_length_symbols> literal_length_lengths{};
std::array<std::uint16_t, 1u << literal_length_table_bits> literal_length_table{};
std::array<std::uint8_t, code_length_symbols> small_lengths{};
std::array<std::uint16_t, 1u << small_table_bits> small_table{};
std::uint32_t block_codes_left = 0;
std::uint32_t match_bytes_left = 0;
std::uint32_t match_copy_position = 0;

namespace {
[[noreturn]] void bad_table() { lzh_fatal("Bad table"); }

// Resolves the code at the window's top through `table` (top `table_bits` bits) and the
// tree below it, for an alphabet of `symbols`; takes the code's bits. The window holds at
// least 16 bits.
inline unsigned decode_symbol(const std::uint16_t* table, unsigned table_bits, unsigned symbols,
                              const std::uint8_t* lengths) {
  unsigned symbol = table[peek_bits(table_bits)];
  if (symbol >= symbols) {
    // Nodes of a table always lie above their parent and below tree_node_count, so the
    // walk ends; the bits below the index decide left or right.
    std::uint64_t mask = std::uint64_t{1} << (63 - table_bits);
    do {
      symbol = (bit_window & mask) ? right_node[symbol] : left_node[symbol];
      mask >>= 1;
    } while (symbol >= symbols);
  }
  skip_bits(lengths[symbol]);
  return symbol;
}

// The one-symbol form of a list: every lookup answers `symbol`, taking no bits. A symbol
// outside the alphabet cannot be decoded and is refused.
void fill_single(std::span<std::uint8_t> lengths, std::span<std::uint16_t> table, unsigned symbol, unsigned symbols) {
  if (symbol >= symbols) bad_table();
  for (auto& length : lengths) length = 0;
  for (auto& entry : table) entry = static_cast<std::uint16_t>(symbol);
}

// Code lengths of the code-length alphabet (19 symbols, 5-bit count, zero run after the
// third) or of the distances (14 symbols, 4-bit count, no zero run) into small_lengths.
void read_small_lengths(unsigned symbols, unsigned count_bits, bool zero_run_after_third) {
  const unsigned sent = get_bits(count_bits);
  if (sent == 0) {
    fill_single(small_lengths, small_table, get_bits(count_bits), symbols);
    return;
  }
  unsigned position = 0;  // position in the list as sent; lengths past the alphabet are dropped
  auto set_length = [&](unsigned length) {
    if (position < symbols) small_lengths[position] = static_cast<std::uint8_t>(length);
    ++position;
  };
  while (position < sent) {
    unsigned length = peek_bits(3);
    if (length == 7) {
      // A run of 1 bits after the three extends the length; it is looked for within the
      // next 13 bits, so the longest form is 20 (refused below).
      std::uint64_t mask = std::uint64_t{1} << (63 - 3);
      for (unsigned k = 0; k < 13 && (bit_window & mask); ++k, mask >>= 1) ++length;
      skip_bits(length - 3);
    } else {
      skip_bits(3);
    }
    if (length > max_code_length) bad_table();
    set_length(length);
    if (bit_window_count < 32) bit_reader_fill();
    if (zero_run_after_third && position == 3) {
      for (unsigned zeros = get_bits(2); zeros > 0; --zeros) set_length(0);
    }
  }
  for (unsigned i = position; i < symbols; ++i) small_lengths[i] = 0;
  if (!make_decoding_table(std::span<const std::uint8_t>(small_lengths.data(), symbols), small_table_bits, small_table))
    bad_table();
}

// Code lengths of the literal-and-length alphabet, coded with the code-length alphabet.
void read_literal_length_lengths() {
  const unsigned sent = get_bits(9);
  if (sent == 0) {
    fill_single(literal_length_lengths, literal_length_table, get_bits(9), literal_length_symbols);
    return;
  }
  unsigned position = 0;
  // Lengths beyond the alphabet (a count of 511) are dropped; so are zero runs past the end.
  while (position < sent) {
    if (bit_window_count < 32) bit_reader_fill();
    const unsigned symbol = decode_symbol(small_table.data(), small_table_bits, code_length_symbols, small_lengths.data());
    if (symbol <= 2) {
      unsigned zeros = 1;
      if (symbol == 1) zeros = get_bits(4) + 3;
      else if (symbol == 2) zeros = get_bits(9) + 20;
      for (; zeros > 0 && position < sent; --zeros, ++position)
        if (position < literal_length_symbols) literal_length_lengths[position] = 0;
    } else {
      if (position < literal_length_symbols) literal_length_lengths[position] = static_cast<std::uint8_t>(symbol - 2);
      ++position;
    }
  }
  for (unsigned i = position; i < literal_length_symbols; ++i) literal_length_lengths[i] = 0;
  if (!make_decoding_table(literal_length_lengths, literal_length_table_bits, literal_length_table)) bad_table();
}

void read_block_header() {
  // A count of 0 behaves as 65,536 codes, as the 16-bit counter that wraps on its decrement.
  block_codes_left = get_bits(16);
  if (block_codes_left == 0) block_codes_left = 0x10000;
  read_small_lengths(code_length_symbols, 5, true);
  read_literal_length_lengths();
  read_small_lengths(distance_symbols, 4, false);
}
}  // namespace

void decode_start() {
  bit_reader_start();
  block_codes_left = 0;
  match_bytes_left = 0;
  match_copy_position = 0;
}

void decode(std::span<std::uint8_t> buffer) {
  const std::uint32_t count = static_cast<std::uint32_t>(buffer.size() < dictionary_size ? buffer.size() : dictionary_size);
  std::uint8_t* const out = buffer.data();
  constexpr std::uint32_t mask = dictionary_size - 1;
  std::uint32_t position = 0;
  if (count == 0) return;

  // What is left of a match from the previous call.
  while (match_bytes_left > 0) {
    out[position] = out[match_copy_position];
    match_copy_position = (match_copy_position + 1) & mask;
    --match_bytes_left;
    if (++position == count) return;
  }

  for (;;) {
    if (block_codes_left == 0) read_block_header();
    --block_codes_left;
    if (bit_window_count < 48) bit_reader_fill();
    const unsigned code = decode_symbol(literal_length_table.data(), literal_length_table_bits,
                                        literal_length_symbols, literal_length_lengths.data());
    if (code <= 255) {
      out[position] = static_cast<std::uint8_t>(code);
      if (++position == count) return;
      continue;
    }
    std::uint32_t length = code - 253;
    unsigned distance = decode_symbol(small_table.data(), small_table_bits, distance_symbols, small_lengths.data());
    if (distance > 1) {
      const unsigned extra = distance - 1;
      distance = (1u << extra) + peek_bits(extra);
      skip_bits(extra);
    }
    std::uint32_t from = (position - distance - 1) & mask;
    if (from + length <= dictionary_size && position + length <= count) {
      // No wrap round the dictionary and the match ends within this call: a forward copy,
      // which repeats bytes of an overlapping match just as the byte-by-byte copy does.
      for (std::uint32_t k = 0; k < length; ++k) out[position + k] = out[from + k];
      position += length;
      if (position == count) return;
      continue;
    }
    while (length > 0) {
      out[position] = out[from];
      from = (from + 1) & mask;
      --length;
      if (++position == count) {
        match_bytes_left = length;
        match_copy_position = from;
        return;
      }
    }
  }
}
