// The -lh5- decoder: reads each block's code lengths and entry tables, then turns literal-
// and-length and distance codes into bytes in a window that keeps the dictionary behind them.
#include "lzh/lh5_decoder.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "lzh/bit_reader.h"
#include "lzh/codec_internal.h"
#include "lzh/huffman_table.h"
#include "lzh/member_header.h"

namespace {
// Entries of the literal-and-length and distance tables (lzh/huffman_table.h): the bits
// taken in bits 0-5, a literal's mark in bit 8, a distance's extra-bit count in bits 10-13,
// and the value in bits 16-31: the literal byte, the whole match length (3 to 256) or the
// distance's base (the distance is its base plus the extra bits).
constexpr std::uint32_t entry_literal = 1u << 8;
constexpr unsigned entry_extra_shift = 10;
// A length code of the main table whose distance code also lies within the index is a whole
// match (marked in bit 7): the bits taken then count the length code, the distance code and
// its extra bits; bits 10-13 hold the distance's symbol, bits 16-24 the length and bits 25-28
// the bits before the extra bits.
constexpr std::uint32_t entry_whole_match = 1u << 7;
// Bit 6 marks a main-table length code that the fast loop's plain step leaves to its careful
// one: no whole match, or one whose copy may overlap itself (a distance below 17), that is
// longer than 32 bytes or that takes more than 22 bits.
constexpr std::uint32_t entry_careful = 1u << 6;
constexpr unsigned entry_before_extra_shift = 25;
constexpr std::uint32_t entry_length_mask = 0x1FF;

constexpr std::array<std::uint32_t, literal_length_symbols> literal_length_entries = [] {
  std::array<std::uint32_t, literal_length_symbols> entries{};
  for (std::uint32_t symbol = 0; symbol < literal_length_symbols; ++symbol)
    entries[symbol] = symbol <= 255 ? entry_literal | symbol << entry_value_shift : (symbol - 253) << entry_value_shift;
  return entries;
}();
constexpr std::array<std::uint32_t, distance_symbols> distance_entries = [] {
  std::array<std::uint32_t, distance_symbols> entries{};
  for (std::uint32_t symbol = 0; symbol < distance_symbols; ++symbol)
    entries[symbol] = symbol <= 1 ? symbol << entry_value_shift
                                  : (1u << (symbol - 1)) << entry_value_shift | (symbol - 1) << entry_extra_shift;
  return entries;
}();

// For each distance symbol: 63 less its extra-bit count in bits 0-5, and in bits 8-31 its
// base plus 1 (the offset is that plus the extra bits).
constexpr std::array<std::uint32_t, distance_symbols> whole_match_distances = [] {
  std::array<std::uint32_t, distance_symbols> distances{};
  for (std::uint32_t symbol = 0; symbol < distance_symbols; ++symbol)
    distances[symbol] = symbol <= 1 ? 63 | (symbol + 1) << 8 : (63 - (symbol - 1)) | ((1u << (symbol - 1)) + 1) << 8;
  return distances;
}();

constexpr unsigned distance_table_bits = small_table_bits;
std::array<std::uint8_t, literal_length_symbols> literal_length_lengths{};
std::array<std::uint32_t, entry_table_size(literal_length_table_bits, literal_length_symbols)> literal_length_table{};
std::array<std::uint32_t, entry_table_size(distance_table_bits, distance_symbols)> distance_table{};
// The distance table's main part again, for the loops: a code of at most eight bits and its
// extra bits in one, their count in bits 0-5 and in bits 11-31 (signed) what the two read
// as one number need added to be the offset (the distance's base, plus 1, less the code
// shifted past the extra bits); bit 6 marks the longer codes, left to distance_table.
constexpr std::uint32_t distance_long = 1u << 6;
constexpr unsigned distance_constant_shift = 11;
std::array<std::uint32_t, 1u << distance_table_bits> distance_quick{};
// The code-length alphabet (plain symbols, longer codes through the tree) while a block
// header is read, and the distances' lengths after it.
std::array<std::uint8_t, code_length_symbols> small_lengths{};
std::array<std::uint16_t, 1u << small_table_bits> small_table{};
// small_table's entries with the bits of their symbol's code in bits 16-20 (0 for a node),
// for the reading of the literal-and-length code lengths.
std::array<std::uint32_t, 1u << small_table_bits> small_entries{};

// Codes left in the current block.
std::uint32_t block_codes_left = 0;

// The window: the dictionary's 8,192 bytes, then the bytes decoded since the last slide,
// then room for the wide stores of a match that starts before the area's end.
constexpr std::size_t window_area = 1u << 16;
constexpr std::size_t window_slack = 512;
std::array<std::uint8_t, dictionary_size + window_area + window_slack> window{};
std::size_t window_decoded = dictionary_size;    // the next byte to decode
std::size_t window_delivered = dictionary_size;  // the next byte to hand out

[[noreturn]] void bad_table() { lzh_fatal("Bad table"); }

// Code lengths of the code-length alphabet (19 symbols, 5-bit count, zero run after the
// third) or of the distances (14 symbols, 4-bit count, no zero run) into small_lengths.
// Answers the one symbol of the one-symbol form (a count of 0; a symbol outside the
// alphabet cannot be decoded and is refused), or -1 when lengths were sent.
int read_small_lengths(unsigned symbols, unsigned count_bits, bool zero_run_after_third) {
  const unsigned sent = get_bits(count_bits);
  if (sent == 0) {
    const unsigned symbol = get_bits(count_bits);
    if (symbol >= symbols) bad_table();
    return static_cast<int>(symbol);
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
  return -1;
}

// Code lengths of the literal-and-length alphabet, coded with the code-length alphabet.
void read_literal_length_lengths() {
  const unsigned sent = get_bits(9);
  if (sent == 0) {
    const unsigned symbol = get_bits(9);
    if (symbol >= literal_length_symbols) bad_table();
    std::fill(literal_length_table.begin(), literal_length_table.begin() + (1u << literal_length_table_bits),
              literal_length_entries[symbol]);
    return;
  }
  // Lengths beyond the alphabet (a count of 511) are dropped; so are zero runs past the end.
  // The window is kept in registers and refilled when it holds fewer than 32 bits: a code
  // of at most 16 bits and a run's 9 bits follow.
  unsigned position = 0;
  std::uint64_t bits = bit_window;
  unsigned have = bit_window_count;
  while (position < sent) {
    if (have < 32) {
      bit_window = bits;
      bit_window_count = have;
      bit_reader_fill();
      bits = bit_window;
      have = bit_window_count;
    }
    // The code through small_table and the tree below it: nodes of a table always lie
    // above their parent and below tree_node_count, so the walk ends; the bits below the
    // index decide left or right.
    const std::uint32_t entry = small_entries[bits >> (64 - small_table_bits)];
    unsigned symbol = entry & 0xFFFF;
    unsigned taken = entry >> 16;
    if (symbol >= code_length_symbols) {
      std::uint64_t mask = std::uint64_t{1} << (63 - small_table_bits);
      do {
        symbol = (bits & mask) ? right_node[symbol] : left_node[symbol];
        mask >>= 1;
      } while (symbol >= code_length_symbols);
      taken = small_lengths[symbol];
    }
    bits <<= taken;
    have -= taken;
    if (symbol - 1 >= 2) {
      // One length: 0 for symbol 0, symbol - 2 from symbol 3 on (chosen without a branch).
      if (position < literal_length_symbols)
        literal_length_lengths[position] = static_cast<std::uint8_t>(symbol >= 3 ? symbol - 2 : 0);
      ++position;
      continue;
    }
    unsigned zeros = 0;
    if (symbol == 1) {
      zeros = static_cast<unsigned>(bits >> 60) + 3;
      bits <<= 4;
      have -= 4;
    } else {
      zeros = static_cast<unsigned>(bits >> 55) + 20;
      bits <<= 9;
      have -= 9;
    }
    const unsigned run = std::min(zeros, sent - position);
    const unsigned kept_end = std::min(position + run, literal_length_symbols);
    if (position < kept_end)
      std::fill(literal_length_lengths.begin() + position, literal_length_lengths.begin() + kept_end, std::uint8_t{0});
    position += run;
  }
  bit_window = bits;
  bit_window_count = have;
  for (unsigned i = position; i < literal_length_symbols; ++i) literal_length_lengths[i] = 0;
  if (!make_entry_table(literal_length_lengths, literal_length_table_bits, literal_length_entries, literal_length_table))
    bad_table();
}

// The distance table's main part as runs, in order: where each starts, its code's bits (255
// for a subtable's entry, which joins no length) and what a whole match of it adds
// to a length code's entry but for the length code's own bits.
std::array<std::uint8_t, 1u << distance_table_bits> distance_run_start{};
std::array<std::uint8_t, 1u << distance_table_bits> distance_run_bits{};
std::array<std::uint32_t, 1u << distance_table_bits> distance_run_part{};
unsigned distance_runs = 0;

// What a whole-match entry adds to a length code's entry for each `spare` bits (0 to 10)
// that follow the code within the index: for each value of those bits, the distance code
// they start with when it is no longer than they are (its run of 2^(spare - bits) values),
// or 0. Built for the block as needed.
std::array<std::uint32_t, (1u << literal_length_table_bits) - 1> whole_match_parts{};
std::uint32_t whole_match_parts_ready = 0;  // bit `spare` set: built for the current block

const std::uint32_t* whole_match_part_table(unsigned spare) {
  std::uint32_t* const parts = whole_match_parts.data() + (1u << spare) - 1;
  if (whole_match_parts_ready & (1u << spare)) return parts;
  whole_match_parts_ready |= 1u << spare;
  const std::uint32_t before_extra = (literal_length_table_bits - spare) << entry_before_extra_shift;
  for (unsigned r = 0; r < distance_runs; ++r) {
    const unsigned code_bits = distance_run_bits[r];
    const unsigned start = distance_run_start[r];
    if (spare < code_bits) {
      // A code longer than the spare bits, or a subtable's entry: its values join nothing.
      if (spare >= distance_table_bits)
        std::fill_n(parts + (start << (spare - distance_table_bits)), 1u << (spare - distance_table_bits),
                    entry_careful);
      else
        parts[start >> (distance_table_bits - spare)] = entry_careful;
      continue;
    }
    const unsigned first = spare >= distance_table_bits ? start << (spare - distance_table_bits)
                                                        : start >> (distance_table_bits - spare);
    std::uint32_t part = distance_run_part[r] + before_extra;
    if (((part >> entry_extra_shift) & 15) <= 4 || literal_length_table_bits - spare + (part & entry_bits_mask) > 22)
      part |= entry_careful;
    std::fill_n(parts + first, 1u << (spare - code_bits), part);
  }
  return parts;
}

// Turns the main table's length codes into whole matches where the distance code fits:
// the main table's entries lie in runs, one a code of at most 11 bits (2^(11 - bits)
// entries) or a subtable's entry.
void join_distances_to_lengths() {
  whole_match_parts_ready = 0;
  std::uint32_t* const table = literal_length_table.data();
  for (std::uint32_t i = 0; i < (1u << literal_length_table_bits);) {
    const std::uint32_t entry = table[i];
    const unsigned code_bits = entry & entry_bits_mask;
    if (entry & entry_subtable) {
      ++i;
      continue;
    }
    if (code_bits == 0) {
      // The one-symbol form (every code 0 bits): a length is left to the careful step.
      if (!(entry & entry_literal)) std::fill_n(table, 1u << literal_length_table_bits, entry | entry_careful);
      break;
    }
    const unsigned spare = literal_length_table_bits - code_bits;
    if (!(entry & entry_literal)) {
      const std::uint32_t* const parts = whole_match_part_table(spare);
      const std::uint32_t long_match = (entry >> entry_value_shift) > 32 ? entry_careful : 0;
      for (std::uint32_t v = 0; v < (1u << spare); ++v)
        table[i + v] = (entry + parts[v]) | long_match;
    }
    i += 1u << spare;
  }
}

void read_block_header() {
  // The last code of a block may leave as few as 13 bits in the window.
  if (bit_window_count < 32) bit_reader_fill();
  // A count of 0 behaves as 65,536 codes, as the 16-bit counter that wraps on its decrement.
  block_codes_left = get_bits(16);
  if (block_codes_left == 0) block_codes_left = 0x10000;
  const int single_length = read_small_lengths(code_length_symbols, 5, true);
  if (single_length >= 0) {
    small_table.fill(static_cast<std::uint16_t>(single_length));
    small_lengths.fill(0);
  } else if (!make_decoding_table(std::span<const std::uint8_t>(small_lengths.data(), code_length_symbols),
                                  small_table_bits, small_table)) {
    bad_table();
  }
  for (std::size_t i = 0; i < small_table.size(); ++i) {
    const unsigned symbol = small_table[i];
    small_entries[i] = symbol < code_length_symbols ? symbol | std::uint32_t{small_lengths[symbol]} << 16 : symbol;
  }
  read_literal_length_lengths();
  const int single_distance = read_small_lengths(distance_symbols, 4, false);
  if (single_distance >= 0) {
    std::fill(distance_table.begin(), distance_table.begin() + (1u << distance_table_bits),
              distance_entries[static_cast<unsigned>(single_distance)]);
  } else if (!make_entry_table(std::span<const std::uint8_t>(small_lengths.data(), distance_symbols),
                               distance_table_bits, distance_entries, distance_table)) {
    bad_table();
  }
  // A code of n bits fills the 2^(8 - n) entries from its own, in order: one run each.
  distance_runs = 0;
  for (unsigned i = 0; i < distance_quick.size();) {
    const std::uint32_t entry = distance_table[i];
    distance_run_start[distance_runs] = static_cast<std::uint8_t>(i);
    if (entry & entry_subtable) {
      distance_run_bits[distance_runs++] = 255;
      distance_quick[i++] = distance_long;
      continue;
    }
    const unsigned code_bits = entry & entry_bits_mask;
    const unsigned extra = (entry >> entry_extra_shift) & 15;
    const std::uint32_t symbol = extra != 0 ? extra + 1 : entry >> entry_value_shift;
    distance_run_bits[distance_runs] = static_cast<std::uint8_t>(code_bits);
    distance_run_part[distance_runs++] = (code_bits + extra) | entry_whole_match | symbol << entry_extra_shift |
                                         code_bits << entry_before_extra_shift;
    const auto code = static_cast<std::int32_t>(i >> (distance_table_bits - code_bits));
    const std::int32_t constant = static_cast<std::int32_t>(entry >> entry_value_shift) + 1 - code * (1 << extra);
    const unsigned run = 1u << (distance_table_bits - code_bits);
    std::fill(distance_quick.begin() + i, distance_quick.begin() + i + run,
              static_cast<std::uint32_t>(constant) << distance_constant_shift | (code_bits + extra));
    i += run;
  }
  join_distances_to_lengths();
}

// The offset of the distance at the window's top (which holds at least 28 bits), whose
// code and extra bits it takes; `taken` is their count.
[[gnu::always_inline]] inline std::size_t take_distance(std::uint64_t& bits, unsigned& taken) {
  const std::uint32_t quick = distance_quick[bits >> (64 - distance_table_bits)];
  if (!(quick & distance_long)) [[likely]] {
    // The code and extra bits read as one number (0 to 20 bits; the first shift keeps the
    // second below 64).
    taken = quick & entry_bits_mask;
    const auto together = static_cast<std::int64_t>((bits >> 1) >> (63 - taken));
    bits <<= taken;
    return static_cast<std::size_t>(together + (static_cast<std::int32_t>(quick) >> distance_constant_shift));
  }
  // A longer code: its subtable, then its extra bits.
  const std::uint32_t* const p_table = distance_table.data();
  const std::uint32_t subtable = p_table[bits >> (64 - distance_table_bits)];
  bits <<= distance_table_bits;
  const std::uint32_t distance = p_table[(subtable >> entry_value_shift) + (bits >> (48 + distance_table_bits))];
  const unsigned code_bits = distance & entry_bits_mask;
  bits <<= code_bits;
  const unsigned extra = (distance >> entry_extra_shift) & 15;
  const std::size_t offset = (distance >> entry_value_shift) + static_cast<std::size_t>((bits >> 1) >> (63 - extra)) + 1;
  bits <<= extra;
  taken = distance_table_bits + code_bits + extra;
  return offset;
}

// The offset of a whole-match entry's distance, from the window as it stands before the
// entry's bits are taken.
[[gnu::always_inline]] inline std::size_t whole_match_offset(std::uint64_t bits, std::uint32_t entry) {
  const std::uint32_t distance = whole_match_distances[(entry >> entry_extra_shift) & 15];
  const std::uint64_t from_extra = bits << ((entry >> entry_before_extra_shift) & 63);
  return static_cast<std::size_t>((from_extra >> 1) >> (distance & 63)) + (distance >> 8);
}

inline std::uint64_t load_word(const std::uint8_t* p) {
  std::uint64_t word;
  std::memcpy(&word, p, sizeof word);
  return word;
}
inline void store_word(std::uint8_t* p, std::uint64_t word) { std::memcpy(p, &word, sizeof word); }
inline void copy_16(std::uint8_t* to, const std::uint8_t* from) {
  std::uint8_t bytes[16];
  std::memcpy(bytes, from, sizeof bytes);
  std::memcpy(to, bytes, sizeof bytes);
}

// Copies a match of `length` (3 to 256) bytes from `offset` (1 to 8,192) bytes back. The
// stores may run up to 29 bytes past the match (into bytes not decoded yet, or the slack);
// every load reads bytes already written, so a copy that overlaps its source repeats it.
[[gnu::always_inline]] inline void copy_match(std::uint8_t* to, std::size_t offset, std::uint32_t length) {
  const std::uint8_t* from = to - offset;
  std::uint8_t* const end = to + length;
  if (offset >= 16) {
    // Sixteen bytes a step never reach the bytes the step writes; the first 32 bytes (all
    // of nearly every match) are copied without a test.
    copy_16(to, from);
    copy_16(to + 16, from + 16);
    if (length > 32) [[unlikely]] {
      to += 32;
      from += 32;
      do {
        copy_16(to, from);
        to += 16;
        from += 16;
      } while (to < end);
    }
  } else if (offset >= 8) {
    do {
      store_word(to, load_word(from));
      to += 8;
      from += 8;
    } while (to < end);
  } else if (offset == 1) {
    const std::uint64_t run = *from * std::uint64_t{0x0101010101010101};
    do {
      store_word(to, run);
      to += 8;
    } while (to < end);
  } else {
    // A period of 2 to 7: its first eight bytes one at a time, then words from the nearest
    // multiple of the period at least eight bytes back, which repeats the same bytes.
    for (int k = 0; k < 8; ++k) to[k] = from[k];
    static constexpr std::uint8_t period_of[8] = {0, 0, 8, 9, 8, 10, 12, 14};
    const std::size_t period = period_of[offset];
    for (to += 8; to < end; to += 8) store_word(to, load_word(to - period));
  }
}

// One code at the window's top (which holds at least 44 bits): a literal, or a match with
// its distance code and extra bits.
[[gnu::always_inline]] inline void decode_code(std::uint64_t& bits, unsigned& have, std::uint8_t*& out) {
  const std::uint32_t* const c_table = literal_length_table.data();
  std::uint32_t entry = c_table[bits >> (64 - literal_length_table_bits)];
  if (entry & entry_subtable) [[unlikely]] {
    bits <<= literal_length_table_bits;
    have -= literal_length_table_bits;
    entry = c_table[(entry >> entry_value_shift) + (bits >> (48 + literal_length_table_bits))];
  }
  if (entry & entry_whole_match) {
    const std::size_t offset = whole_match_offset(bits, entry);
    const std::uint32_t length = (entry >> entry_value_shift) & entry_length_mask;
    bits <<= entry & entry_bits_mask;
    have -= entry & entry_bits_mask;
    copy_match(out, offset, length);
    out += length;
    return;
  }
  bits <<= entry & entry_bits_mask;
  have -= entry & entry_bits_mask;
  if (entry & entry_literal) {
    *out++ = static_cast<std::uint8_t>(entry >> entry_value_shift);
    return;
  }
  const std::uint32_t length = entry >> entry_value_shift;
  unsigned taken = 0;
  const std::size_t offset = take_distance(bits, taken);
  have -= taken;
  copy_match(out, offset, length);
  out += length;
}

// What the fast loop's plain step copies for a literal.
const std::array<std::uint8_t, 32> quiet_source{};

// The fast loop's bit count keeps its meaning in its low six bits only, so that an entry's
// bits come off it without a mask (the entry's higher fields only change the bits above).
[[gnu::always_inline]] inline void loop_take_bits(std::uint64_t& bits, unsigned& have, std::uint32_t entry) {
  bits <<= entry & entry_bits_mask;
  have -= entry;
}
// The top-up of the fast loop: a word of the member's data (eight bytes that lie in the
// input buffer) gives 56 to 63 valid bits, with no test. The bits of the byte only partly
// taken stay below the valid ones: the next top-up ORs the same bits into the same place.
[[gnu::always_inline]] inline void loop_top_up(std::uint64_t& bits, unsigned& have, const std::uint8_t*& in) {
  std::uint64_t next = load_word(in);
  if constexpr (std::endian::native == std::endian::little) next = __builtin_bswap64(next);
  bits |= next >> (have & 63);
  in += (~have & 63) >> 3;
  have |= 56;
}

// The fast loop's plain step, for a literal or a whole match of at most 32 bytes from at
// least 17 back (at most 22 bits), without a branch between them: both copy 32 bytes (a
// literal from quiet bytes, which later codes write over) and then store the first byte
// again (a literal's own, a match's first byte as copied), and the choices are made with a
// mask (all ones for a literal). A literal's entry reads as the distance 1. The entry of
// the next code is looked up from what is left.
[[gnu::always_inline]] inline void plain_step(std::uint64_t& bits, unsigned& have, std::uint32_t& entry,
                                              std::uint8_t*& out, const std::uint32_t* c_table) {
  const std::uintptr_t literal_mask = 0 - static_cast<std::uintptr_t>((entry >> 8) & 1);
  const std::size_t offset = whole_match_offset(bits, entry);
  const std::uintptr_t length = (entry >> entry_value_shift) & entry_length_mask;
  const auto byte = static_cast<std::uint8_t>(entry >> entry_value_shift);
  loop_take_bits(bits, have, entry);
  entry = c_table[bits >> (64 - literal_length_table_bits)];
  const auto source = reinterpret_cast<std::uintptr_t>(out) - offset;
  const auto from = reinterpret_cast<const std::uint8_t*>(
      source ^ ((source ^ reinterpret_cast<std::uintptr_t>(quiet_source.data())) & literal_mask));
  const auto first = static_cast<std::uint8_t>(*from ^ ((*from ^ byte) & literal_mask));
  copy_16(out, from);
  copy_16(out + 16, from + 16);
  *out = first;
  out += length ^ ((length ^ 1) & literal_mask);
}

// The fast loop: while codes of the block are left, the input is at or before `in_last`
// and the output short of `end`. A step starts with the window topped up (56 bits or more)
// and the main-table entry of its top bits looked up; it decodes one code, or two plain
// ones, looking up each next entry before the bytes are written, and ends with a top-up.
// A literal and a whole match that needs no care (most matches) take the plain step, in
// which nothing branches on which of the two it is: a code's kind is hard to foresee, and
// a wrong guess costs more than the work of both. A step reads at most 17 bytes from where
// it starts (its top-up; `in_last` is 17 bytes before the end of the data that lies in the
// input buffer). Answers the codes decoded.
std::uint32_t fast_loop(std::uint64_t& bits_ref, unsigned& have_ref, const std::uint8_t*& in_ref, std::uint8_t*& out_ref,
                        std::uint8_t* const end, const std::uint8_t* const in_last, std::uint32_t codes_left) {
  const std::uint32_t* const c_table = literal_length_table.data();
  std::uint64_t bits = bits_ref;
  unsigned have = have_ref;
  const std::uint8_t* in = in_ref;
  std::uint8_t* out = out_ref;
  const std::uint32_t codes_at_start = codes_left;
  // A refill may have left the window full (64 bits): then there is nothing to add, and the
  // top-up, whose shift and step count on fewer, is left out.
  if (have < 64) loop_top_up(bits, have, in);
  std::uint32_t entry = c_table[bits >> (64 - literal_length_table_bits)];
  do {
    if (entry & (entry_careful | entry_subtable)) [[unlikely]] {
      if (entry & entry_subtable) {
        // A code longer than the index: a literal or a length from the subtable.
        bits <<= literal_length_table_bits;
        have -= literal_length_table_bits;
        entry = c_table[(entry >> entry_value_shift) + (bits >> (48 + literal_length_table_bits))];
        if (entry & entry_literal) {
          loop_take_bits(bits, have, entry);
          --codes_left;
          *out++ = static_cast<std::uint8_t>(entry >> entry_value_shift);
          entry = c_table[bits >> (64 - literal_length_table_bits)];
          loop_top_up(bits, have, in);
          continue;
        }
      }
      --codes_left;
      std::size_t offset = 0;
      std::uint32_t length = 0;
      if (entry & entry_whole_match) {
        offset = whole_match_offset(bits, entry);
        length = (entry >> entry_value_shift) & entry_length_mask;
        loop_take_bits(bits, have, entry);
      } else {
        // A match: at most 16 + 16 + 12 bits, which leave 12, enough for the next look-up.
        loop_take_bits(bits, have, entry);
        length = entry >> entry_value_shift;
        unsigned taken = 0;
        offset = take_distance(bits, taken);
        have -= taken;
      }
      entry = c_table[bits >> (64 - literal_length_table_bits)];
      loop_top_up(bits, have, in);
      copy_match(out, offset, length);
      out += length;
      continue;
    }
    // Two plain steps take at most 44 bits: a second one follows before the top-up where
    // the block and the output go on.
    plain_step(bits, have, entry, out, c_table);
    --codes_left;
    if (codes_left != 0 && out < end && !(entry & (entry_careful | entry_subtable))) {
      plain_step(bits, have, entry, out, c_table);
      --codes_left;
    }
    loop_top_up(bits, have, in);
  } while (codes_left != 0 && in <= in_last && out < end);
  bits_ref = bits;
  have_ref = have & 63;
  in_ref = in;
  out_ref = out;
  return codes_at_start - codes_left;
}

// Decodes codes until the window's decoded bytes reach `goal` (the last match may run past
// it, by at most 255 bytes).
void decode_until(std::size_t goal) {
  std::uint8_t* out = window.data() + window_decoded;
  std::uint8_t* const end = window.data() + goal;
  std::uint32_t codes_left = block_codes_left;
  bool input_at_end = false;
  while (out < end) {
    if (codes_left == 0) {
      read_block_header();
      codes_left = block_codes_left;
    }
    // The member's data that lies in the input buffer; near its end the buffer is topped
    // up, so that the fast loop runs on over the buffer's own ends.
    std::size_t ahead = std::min<std::size_t>(input_end - input_position, compressed_size);
    if (ahead < 256 && compressed_size > ahead && !input_at_end) {
      if (top_up_input() == 0) input_at_end = true;
      ahead = std::min<std::size_t>(input_end - input_position, compressed_size);
    }
    std::uint64_t bits = bit_window;
    unsigned have = bit_window_count;
    if (ahead >= 17) {
      const std::uint8_t* in = input_buffer.data() + input_position;
      const std::uint8_t* const in_start = in;
      codes_left -= fast_loop(bits, have, in, out, end, in + (ahead - 17), codes_left);
      const auto taken = static_cast<std::size_t>(in - in_start);
      input_position += taken;
      compressed_size -= static_cast<std::uint32_t>(taken);
    } else {
      // The careful end: the data's last bytes, then zero bytes, one at a time.
      if (have < 44) {
        bit_reader_fill();
        bits = bit_window;
        have = bit_window_count;
      }
      decode_code(bits, have, out);
      --codes_left;
    }
    bit_window = bits;
    bit_window_count = have;
  }
  block_codes_left = codes_left;
  window_decoded = static_cast<std::size_t>(out - window.data());
}
}  // namespace

void decode_start() {
  bit_reader_start();
  block_codes_left = 0;
  std::fill(window.begin(), window.begin() + dictionary_size, std::uint8_t{0});
  window_decoded = dictionary_size;
  window_delivered = dictionary_size;
}

std::span<const std::uint8_t> decode_next(std::uint32_t count) {
  if (window_delivered + count > dictionary_size + window_area) {
    // The dictionary and the bytes decoded ahead move to the window's front.
    const std::size_t from = window_delivered - dictionary_size;
    std::memmove(window.data(), window.data() + from, window_decoded - from);
    window_decoded -= from;
    window_delivered = dictionary_size;
  }
  const std::size_t goal = window_delivered + count;
  if (window_decoded < goal) decode_until(goal);
  const std::span<const std::uint8_t> bytes(window.data() + window_delivered, count);
  window_delivered = goal;
  return bytes;
}
