// The decoding-table builder: canonical codes from code lengths, short codes filled into the
// lookup table, longer ones hung below it as tree nodes, with every index checked.
#include "lzh/huffman_table.h"

#include <cstring>

#include "lzh/codec_internal.h"
#include "lzh/test_interface.h"

std::array<std::uint16_t, tree_node_count> left_node{};
std::array<std::uint16_t, tree_node_count> right_node{};

bool make_decoding_table(std::span<const std::uint8_t> lengths, unsigned table_bits, std::span<std::uint16_t> table,
                         bool with_lengths) {
  const std::size_t symbol_count = lengths.size();
  if (table_bits < 1 || table_bits > max_code_length || table.size() != (std::size_t{1} << table_bits) ||
      symbol_count == 0 || symbol_count > tree_node_count || (with_lengths && symbol_count > 1024))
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
      const auto entry = static_cast<std::uint16_t>(with_lengths ? symbol << table_length_bits | length : symbol);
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
      // The table's own entry holds the node in the entry form (length bits 0); the nodes
      // below it hold plain numbers.
      unsigned shift = with_lengths ? table_length_bits : 0;
      for (unsigned level = table_bits; level < length; ++level) {
        if (*slot == 0) {
          if (next_node >= tree_node_count) return false;
          left_node[next_node] = 0;
          right_node[next_node] = 0;
          *slot = static_cast<std::uint16_t>(next_node++ << shift);
        }
        // A prefix that is a symbol cannot happen in a complete canonical code; refuse it
        // rather than treat the symbol as a node.
        const std::size_t node = *slot >> shift;
        if ((*slot & ((1u << shift) - 1)) != 0 || node < symbol_count) return false;
        slot = (code & below_index) ? &right_node[node] : &left_node[node];
        code <<= 1;
        shift = 0;
      }
      *slot = static_cast<std::uint16_t>(symbol);
    }
    start[length] = next_code;
  }
  return true;
}

std::uint16_t tree_left_child(unsigned node) { return node < tree_node_count ? left_node[node] : 0; }
std::uint16_t tree_right_child(unsigned node) { return node < tree_node_count ? right_node[node] : 0; }
