// The -lh5- decoder: reads each block's code lengths and tables, then turns literal-and-
// length and distance codes into bytes, keeping a straddling match for the next call.
#include "lzh/lh5_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lzh/bit_reader.h"
#include "lzh/codec_internal.h"
#include "lzh/huffman_table.h"
#include "lzh/member_header.h"
#include "lzh/test_interface.h"

namespace {
// Decoding tables of the current block. The literal-and-length table and the distance
// table hold symbol << 6 | length, so that one load gives both (a node entry is node << 6,
// resolved through the tree; a one-symbol table holds the symbol with length 0).
std::array<std::uint8_t, literal_length_symbols> literal_length_lengths{};
std::array<std::uint16_t, 1u << literal_length_table_bits> literal_length_table{};
// Shared by the code-length alphabet (plain entries, while a block header is read) and
// the distances.
std::array<std::uint8_t, code_length_symbols> small_lengths{};
std::array<std::uint16_t, 1u << small_table_bits> small_table{};

// State between calls: codes left in the block, match bytes still to copy, copy position.
std::uint32_t block_codes_left = 0;
std::uint32_t match_bytes_left = 0;
std::uint32_t match_copy_position = 0;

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

// The one-symbol form of a list: every lookup answers `symbol`, taking no bits (in the
// entry form of a table with lengths: length 0). A symbol outside the alphabet cannot be
// decoded and is refused.
void fill_single(std::span<std::uint8_t> lengths, std::span<std::uint16_t> table, unsigned symbol, unsigned symbols,
                 bool with_lengths) {
  if (symbol >= symbols) bad_table();
  for (auto& length : lengths) length = 0;
  const auto entry = static_cast<std::uint16_t>(with_lengths ? symbol << table_length_bits : symbol);
  for (auto& e : table) e = entry;
}

// Code lengths of the code-length alphabet (19 symbols, 5-bit count, zero run after the
// third) or of the distances (14 symbols, 4-bit count, no zero run) into small_lengths.
void read_small_lengths(unsigned symbols, unsigned count_bits, bool zero_run_after_third, bool with_lengths) {
  const unsigned sent = get_bits(count_bits);
  if (sent == 0) {
    fill_single(small_lengths, small_table, get_bits(count_bits), symbols, with_lengths);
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
  if (!make_decoding_table(std::span<const std::uint8_t>(small_lengths.data(), symbols), small_table_bits, small_table,
                           with_lengths))
    bad_table();
}

// Code lengths of the literal-and-length alphabet, coded with the code-length alphabet.
void read_literal_length_lengths() {
  const unsigned sent = get_bits(9);
  if (sent == 0) {
    fill_single(literal_length_lengths, literal_length_table, get_bits(9), literal_length_symbols, true);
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
  if (!make_decoding_table(literal_length_lengths, literal_length_table_bits, literal_length_table, true)) bad_table();
}

void read_block_header() {
  // The last code of a block may leave as few as 13 bits in the window.
  if (bit_window_count < 32) bit_reader_fill();
  // A count of 0 behaves as 65,536 codes, as the 16-bit counter that wraps on its decrement.
  block_codes_left = get_bits(16);
  if (block_codes_left == 0) block_codes_left = 0x10000;
  read_small_lengths(code_length_symbols, 5, true, false);
  read_literal_length_lengths();
  read_small_lengths(distance_symbols, 4, false, true);
}
}  // namespace

void decode_start() {
  bit_reader_start();
  block_codes_left = 0;
  match_bytes_left = 0;
  match_copy_position = 0;
}

namespace {
inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline void store_word(std::uint8_t* p, std::uint64_t word) { std::memcpy(p, &word, sizeof word); }

// Copies a match of `length` (3 to 256) bytes within one call, nothing written past it
// (the bytes beyond still hold the previous call's dictionary). `far` means every byte
// read lies at least eight bytes behind the byte written, or beyond the whole match, so
// words (some overlapping, written twice with the same bytes) give what the byte-by-byte
// copy gives.
inline void copy_match(std::uint8_t* to, const std::uint8_t* from, std::uint32_t length, bool far) {
  if (!far) {
    for (std::uint32_t k = 0; k < length; ++k) to[k] = from[k];
    return;
  }
  if (length > 8) {
    for (std::uint32_t k = 0; k + 8 <= length; k += 8) store_word(to + k, load_word(from + k));
    store_word(to + length - 8, load_word(from + length - 8));
  } else if (length >= 4) {
    std::uint32_t head, tail;
    std::memcpy(&head, from, 4);
    std::memcpy(&tail, from + length - 4, 4);
    std::memcpy(to, &head, 4);
    std::memcpy(to + length - 4, &tail, 4);
  } else {
    std::uint16_t head, tail;
    std::memcpy(&head, from, 2);
    std::memcpy(&tail, from + 1, 2);
    std::memcpy(to, &head, 2);
    std::memcpy(to + 1, &tail, 2);
  }
}

// A run of one byte (distance 0), nothing written past it.
inline void fill_run(std::uint8_t* to, std::uint8_t byte, std::uint32_t length) {
  const std::uint64_t word = byte * std::uint64_t{0x0101010101010101};
  if (length >= 8) {
    for (std::uint32_t k = 0; k + 8 <= length; k += 8) store_word(to + k, word);
    store_word(to + length - 8, word);
  } else {
    for (std::uint32_t k = 0; k < length; ++k) to[k] = byte;
  }
}
}  // namespace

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

  // The hot loop keeps the window, the block counter and the input position in locals
  // (byte stores to the buffer could otherwise alias them) and hands them back around
  // every call out. Words of input are taken directly while eight bytes of the member's
  // data lie in the input buffer.
  std::uint64_t window;
  unsigned have;
  std::size_t in_position;
  std::size_t in_start;
  std::size_t fast_limit;
  const std::uint8_t* const in = input_buffer.data();
  auto take_state = [&] {
    window = bit_window;
    have = bit_window_count;
    in_start = in_position = input_position;
    fast_limit = input_position + std::min<std::size_t>(input_end - input_position, compressed_size);
  };
  auto give_state = [&] {
    bit_window = window;
    bit_window_count = have;
    compressed_size -= static_cast<std::uint32_t>(in_position - in_start);
    input_position = in_position;
  };
  take_state();
  std::uint32_t codes_left = block_codes_left;
  const std::uint16_t* const c_table = literal_length_table.data();
  const std::uint8_t* const c_lengths = literal_length_lengths.data();
  const std::uint16_t* const p_table = small_table.data();
  const std::uint8_t* const p_lengths = small_lengths.data();
  // After a literal, the next code's table entry has already been looked up (the window's
  // top bits do not change when it is topped up); a block header makes it stale.
  unsigned next_entry = 0;
  bool next_entry_known = false;
  for (;;) {
    if (codes_left == 0) {
      give_state();
      read_block_header();
      take_state();
      codes_left = block_codes_left;
      next_entry_known = false;
    }
    --codes_left;
    if (have < 48) {
      if (in_position + 8 <= fast_limit) {
        // All eight bytes belong to the member's data, so the bits of the byte that is only
        // partly taken may stay below the window's valid bits: the next top-up ORs the
        // same byte into the same place.
        std::uint64_t next = load_word(in + in_position);
        if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
        window |= next >> have;
        in_position += (63 - have) >> 3;  // 2 to 7 whole bytes
        have |= 56;                       // so that 56 to 63 bits are valid

      } else {
        give_state();
        bit_reader_fill();
        take_state();
      }
    }
    const unsigned c_entry = next_entry_known ? next_entry : c_table[window >> (64 - literal_length_table_bits)];
    // The entry's low six bits are the code's length, so the entry itself serves as the
    // shift count (the masking costs nothing on the machine).
    unsigned code = c_entry >> table_length_bits;
    unsigned code_length = c_entry;
    if (code >= literal_length_symbols) {
      std::uint64_t bit = std::uint64_t{1} << (63 - literal_length_table_bits);
      do {
        code = (window & bit) ? right_node[code] : left_node[code];
        bit >>= 1;
      } while (code >= literal_length_symbols);
      code_length = c_lengths[code];
    }
    code_length &= 63;
    window <<= code_length;
    have -= code_length;
    // Looked up before the literal test, so that a match's distance lookup is under way
    // whichever way the test was guessed.
    const unsigned p_entry = p_table[window >> (64 - small_table_bits)];
    next_entry = c_table[window >> (64 - literal_length_table_bits)];
    next_entry_known = code <= 255;
    if (code <= 255) {
      out[position] = static_cast<std::uint8_t>(code);
      if (++position == count) break;
      continue;
    }

    std::uint32_t length = code - 253;
    unsigned distance = p_entry >> table_length_bits;
    unsigned distance_length = p_entry;
    if (distance >= distance_symbols) {
      std::uint64_t bit = std::uint64_t{1} << (63 - small_table_bits);
      do {
        distance = (window & bit) ? right_node[distance] : left_node[distance];
        bit >>= 1;
      } while (distance >= distance_symbols);
      distance_length = p_lengths[distance];
    }
    distance_length &= 63;
    window <<= distance_length;
    have -= distance_length;
    if (distance > 1) {
      const unsigned extra = distance - 1;
      distance = (1u << extra) + static_cast<unsigned>(window >> (64 - extra));
      window <<= extra;
      have -= extra;
    }

    std::uint32_t from = (position - distance - 1) & mask;
    if (position + length <= count && from + length <= dictionary_size) {
      // No wrap round the dictionary and the match ends within this call.
      if (distance == 0 && from + 1 == position) {
        fill_run(out + position, out[from], length);
      } else {
        copy_match(out + position, out + from, length, from + 8 <= position || from >= position + length);
      }
      position += length;
      if (position == count) break;
      continue;
    }
    bool full = false;
    while (length > 0) {
      out[position] = out[from];
      from = (from + 1) & mask;
      --length;
      if (++position == count) {
        match_bytes_left = length;
        match_copy_position = from;
        full = true;
        break;
      }
    }
    if (full) break;
  }
  give_state();
  block_codes_left = codes_left;
}

std::uint32_t decoder_match_bytes_left() { return match_bytes_left; }
