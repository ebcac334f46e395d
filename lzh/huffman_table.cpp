// The decoding-table builder: canonical codes from code lengths, short codes filled into the
// lookup table, longer ones hung below it as tree nodes, with every index checked.
#include "lzh/huffman_table.h"

#include <algorithm>
#include <cstring>

#include "lzh/codec_internal.h"
#include "lzh/test_interface.h"

std::array<std::uint16_t, tree_node_count> left_node{};
std::array<std::uint16_t, tree_node_count> right_node{};

bool make_decoding_table(std::span<const std::uint8_t> lengths, unsigned table_bits, std::span<std::uint16_t> table) {
  const std::size_t symbol_count = lengths.size();
  if (table_bits < 1 || table_bits > max_code_length || table.size() != (std::size_t{1} << table_bits) ||
      symbol_count == 0 || symbol_count > tree_node_count)
    return false;

  std::array<std::uint32_t, max_code_length + 1> count{};
  for (const std::uint8_t length : lengths) {
    if (length > max_code_length) return false;
    ++count[length];
  }
  // First code of each length, left-aligned in 16 bits, in full-width arithmetic so that
  // an over-full code cannot wrap round to look complete.
  std::array<std::uint32_t, max_code_length + 2> start{};
  for (unsigned length = 1; length <= max_code_length; ++length)
    start[length + 1] = start[length] + (count[length] << (max_code_length - length));
  const std::uint32_t total = start[max_code_length + 1];
  if (total != (1u << max_code_length) && total != 0) return false;

  const unsigned spare_bits = max_code_length - table_bits;
  std::array<std::uint32_t, max_code_length + 1> weight{};
  for (unsigned length = 1; length <= table_bits; ++length) {
    start[length] >>= spare_bits;
    weight[length] = 1u << (table_bits - length);
  }
  for (unsigned length = table_bits + 1; length <= max_code_length; ++length)
    weight[length] = 1u << (max_code_length - length);

  // Entries that no short code fills start empty; the long codes hang below them.
  const std::size_t table_size = table.size();
  for (std::size_t i = start[table_bits + 1] >> spare_bits; i < table_size; ++i) table[i] = 0;

  std::size_t next_node = symbol_count;
  const std::uint32_t below_index = 1u << (max_code_length - 1 - table_bits);
  for (std::size_t symbol = 0; symbol < symbol_count; ++symbol) {
    const unsigned length = lengths[symbol];
    if (length == 0) continue;
    const std::uint32_t next_code = start[length] + weight[length];
    if (length <= table_bits) {
      if (next_code > table_size) return false;
      const auto entry = static_cast<std::uint16_t>(symbol);
      std::uint16_t* const first = &table[start[length]];
      const std::uint32_t run = weight[length];
      if (run < 4) {
        first[0] = entry;
        if (run == 2) first[1] = entry;
      } else {
        // Runs of four or more entries, four at a time.
        const std::uint64_t four = entry * std::uint64_t{0x0001000100010001};
        for (std::uint32_t i = 0; i < run; i += 4) std::memcpy(first + i, &four, sizeof four);
      }
    } else {
      std::uint32_t code = start[length];
      const std::size_t index = code >> spare_bits;
      if (index >= table_size) return false;
      std::uint16_t* slot = &table[index];
      for (unsigned level = table_bits; level < length; ++level) {
        if (*slot == 0) {
          if (next_node >= tree_node_count) return false;
          left_node[next_node] = 0;
          right_node[next_node] = 0;
          *slot = static_cast<std::uint16_t>(next_node++);
        }
        // A prefix that is a symbol cannot happen in a complete canonical code; refuse it
        // rather than treat the symbol as a node.
        const std::size_t node = *slot;
        if (node < symbol_count) return false;
        slot = (code & below_index) ? &right_node[node] : &left_node[node];
        code <<= 1;
      }
      *slot = static_cast<std::uint16_t>(symbol);
    }
    start[length] = next_code;
  }
  return true;
}

namespace {
// `run` (a power of two) copies of `entry` from `first`, two in a word: the short codes'
// runs are most of a table.
inline void fill_entries(std::uint32_t* first, std::size_t run, std::uint32_t entry) {
  if (run == 1) {
    *first = entry;
    return;
  }
  const std::uint64_t two = entry * std::uint64_t{0x100000001};
  for (std::size_t k = 0; k < run; k += 2) std::memcpy(first + k, &two, sizeof two);
}

inline bool eight_unused(const std::uint8_t* lengths) {
  std::uint64_t word;
  std::memcpy(&word, lengths, sizeof word);
  return word == 0;
}
}  // namespace

bool make_entry_table(std::span<const std::uint8_t> lengths, unsigned table_bits,
                      std::span<const std::uint32_t> symbol_entries, std::span<std::uint32_t> table) {
  const std::size_t symbol_count = lengths.size();
  if (table_bits < 1 || table_bits > max_code_length || symbol_count == 0 || symbol_count > max_entry_symbols ||
      symbol_entries.size() < symbol_count ||
      table.size() < entry_table_size(table_bits, static_cast<unsigned>(symbol_count)))
    return false;
  // Counted in two halves, so that runs of one length do not wait on one counter, over
  // every value a length may have: the lengths above 16 are those the counts up to 16 miss.
  std::array<std::uint16_t, 256> count_even{};
  std::array<std::uint16_t, 256> count_odd{};
  // Eight unused symbols in a row (a word of zero lengths) are counted at once.
  std::size_t k = 0;
  for (; k + 8 <= symbol_count; k += 8) {
    if (eight_unused(lengths.data() + k)) {
      count_even[0] = static_cast<std::uint16_t>(count_even[0] + 8);
      continue;
    }
    for (std::size_t j = k; j < k + 8; j += 2) {
      ++count_even[lengths[j]];
      ++count_odd[lengths[j + 1]];
    }
  }
  for (; k < symbol_count; ++k) ++count_even[lengths[k]];
  std::array<std::uint32_t, max_code_length + 1> count{};
  std::size_t counted = 0;
  for (unsigned length = 0; length <= max_code_length; ++length) {
    count[length] = std::uint32_t{count_even[length]} + count_odd[length];
    counted += count[length];
  }
  if (counted != symbol_count) return false;
  // The room the codes fill, in units of 2^-16, in full-width arithmetic.
  std::uint32_t total = 0;
  for (unsigned length = 1; length <= max_code_length; ++length) total += count[length] << (max_code_length - length);
  if (total == 0) {
    const std::uint32_t entry = symbol_entries[0];
    for (std::size_t i = 0; i < (std::size_t{1} << table_bits); ++i) table[i] = entry;
    return true;
  }
  if (total != (1u << max_code_length)) return false;

  // The symbols in code order: by length, then by symbol; the unused ones (length 0) after
  // them, so that a symbol is placed without a test (only the first `used` places are read).
  const std::size_t used = symbol_count - count[0];
  std::array<std::uint16_t, max_entry_symbols> sorted;
  std::array<std::uint32_t, max_code_length + 1> next_sorted{};
  next_sorted[0] = static_cast<std::uint32_t>(used);
  for (unsigned length = 2; length <= max_code_length; ++length)
    next_sorted[length] = next_sorted[length - 1] + count[length - 1];
  std::size_t symbol = 0;
  for (; symbol + 8 <= symbol_count; symbol += 8) {
    if (eight_unused(lengths.data() + symbol)) continue;  // their places are never read
    for (std::size_t j = symbol; j < symbol + 8; ++j) sorted[next_sorted[lengths[j]]++] = static_cast<std::uint16_t>(j);
  }
  for (; symbol < symbol_count; ++symbol) sorted[next_sorted[lengths[symbol]]++] = static_cast<std::uint16_t>(symbol);

  // A complete code fills every entry: the short codes their runs of the main table, the
  // long ones their subtables, which follow the main table in the order of their prefixes.
  const unsigned sub_bits = max_code_length - table_bits;
  std::size_t next_subtable = std::size_t{1} << table_bits;
  std::uint32_t open_prefix = ~std::uint32_t{0};
  std::size_t open_subtable = 0;
  // The short codes, one length at a time: their runs lie one after the other from the
  // table's start, all of one length the same size.
  std::size_t i = 0;
  std::uint32_t* at = table.data();
  for (unsigned length = 1; length <= table_bits; ++length) {
    const std::size_t group_end = i + count[length];
    const std::uint32_t bits = length;
    switch (table_bits - length) {
      case 0:
        for (; i < group_end; ++i) *at++ = symbol_entries[sorted[i]] | bits;
        break;
      case 1:
        for (; i < group_end; ++i, at += 2) {
          const std::uint64_t two = (symbol_entries[sorted[i]] | bits) * std::uint64_t{0x100000001};
          std::memcpy(at, &two, sizeof two);
        }
        break;
      case 2:
        for (; i < group_end; ++i, at += 4) {
          const std::uint64_t two = (symbol_entries[sorted[i]] | bits) * std::uint64_t{0x100000001};
          std::memcpy(at, &two, sizeof two);
          std::memcpy(at + 2, &two, sizeof two);
        }
        break;
      default: {
        const std::size_t run = std::size_t{1} << (table_bits - length);
        for (; i < group_end; ++i, at += run) fill_entries(at, run, symbol_entries[sorted[i]] | bits);
      }
    }
  }
  std::uint32_t code = static_cast<std::uint32_t>(at - table.data()) << sub_bits;  // left-aligned in 16 bits
  for (; i < used; ++i) {
    const unsigned symbol = sorted[i];
    const unsigned length = lengths[symbol];
    const std::uint32_t this_code = code;
    code += 1u << (max_code_length - length);
    const std::uint32_t prefix = this_code >> sub_bits;
    if (prefix != open_prefix) {
      open_prefix = prefix;
      open_subtable = next_subtable;
      next_subtable += std::size_t{1} << sub_bits;
      table[prefix] = entry_subtable | static_cast<std::uint32_t>(open_subtable) << entry_value_shift | table_bits;
    }
    const std::uint32_t entry = symbol_entries[symbol] | (length - table_bits);
    fill_entries(&table[open_subtable + (this_code & ((1u << sub_bits) - 1))], std::size_t{1} << (max_code_length - length),
                 entry);
  }
  return true;
}

std::uint16_t tree_left_child(unsigned node) { return node < tree_node_count ? left_node[node] : 0; }
std::uint16_t tree_right_child(unsigned node) { return node < tree_node_count ? right_node[node] : 0; }
