// The tighter -lh5- encoder: hash-chain match lists per position, a shortest-path parse
// under the code lengths of the block, the block split by cost, and the block writer.
#include "lzh/lh5_best_encoder.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <limits>

#include "lzh/crc16.h"
#include "lzh/huffman_builder.h"
#include "lzh/match_finder.h"

namespace {
constexpr int longest_code = 16;                   // the longest Huffman code -lh5- allows
constexpr std::size_t block_code_limit = 0xFFFF;   // a block's code count is a 16-bit field
constexpr std::size_t segment_size = 512 * 1024;   // input planned at a time
constexpr int chain_depth = 768;                   // candidates tried per position
constexpr int hash_bits = 17;
constexpr std::size_t smallest_split = 384;        // codes on either side of a block split
constexpr int split_candidates = 24;               // evenly spaced split points tried first
constexpr int parse_rounds = 10;                   // re-parses of a block at most
constexpr int length_count_bits = 5;
constexpr int literal_count_bits = 9;
constexpr int distance_count_bits = 4;
constexpr unsigned match_symbol_base = 256 - lz_threshold;  // symbol of a match = length + 253

struct found_match {
  std::uint16_t length;
  std::uint16_t distance;  // the match starts distance + 1 bytes back
};

// The matches of every position of one segment: for each, strictly longer ones at
// increasing distances (each the nearest found of its length).
struct segment_matches {
  std::size_t begin = 0;
  std::vector<std::uint32_t> first;  // first[i] .. first[i + 1] index `list` for begin + i
  std::vector<found_match> list;
};

// Hash chains over the last 8,192 positions.
struct match_chains {
  std::vector<std::int32_t> head = std::vector<std::int32_t>(std::size_t{1} << hash_bits, -1);
  std::vector<std::int32_t> previous = std::vector<std::int32_t>(lz_dictionary_size, -1);
};

unsigned hash_of(const std::uint8_t* p) {
  const std::uint32_t v = p[0] | (static_cast<std::uint32_t>(p[1]) << 8) | (static_cast<std::uint32_t>(p[2]) << 16);
  return (v * 2654435761u) >> (32 - hash_bits);
}

std::size_t common_length(const std::uint8_t* a, const std::uint8_t* b, std::size_t limit) {
  std::size_t n = 0;
  while (n + 8 <= limit) {
    std::uint64_t x;
    std::uint64_t y;
    std::memcpy(&x, a + n, 8);
    std::memcpy(&y, b + n, 8);
    if (x != y) return n + static_cast<std::size_t>(std::countr_zero(x ^ y) / 8);
    n += 8;
  }
  while (n < limit && a[n] == b[n]) ++n;
  return n;
}

// Appends the matches at `pos` to `out`, then enters `pos` into the chains.
void find_matches(match_chains& chains, std::span<const std::uint8_t> data, std::size_t pos,
                  std::vector<found_match>& out) {
  const std::size_t available = data.size() - pos;
  if (available < static_cast<std::size_t>(lz_threshold)) return;
  const std::size_t limit = std::min<std::size_t>(available, lz_max_match);
  const std::uint8_t* here = data.data() + pos;
  const unsigned h = hash_of(here);
  std::int32_t candidate = chains.head[h];
  std::size_t best = lz_threshold - 1;
  int depth = chain_depth;
  const auto reach = static_cast<std::int64_t>(lz_dictionary_size);
  while (candidate >= 0 && static_cast<std::int64_t>(pos) - candidate <= reach && depth-- > 0) {
    const std::uint8_t* there = data.data() + candidate;
    if (there[best] == here[best] && there[0] == here[0] && there[1] == here[1]) {
      const std::size_t length = common_length(there, here, limit);
      if (length > best) {
        out.push_back({static_cast<std::uint16_t>(length), static_cast<std::uint16_t>(pos - static_cast<std::size_t>(candidate) - 1)});
        best = length;
        if (length == limit) break;
      }
    }
    candidate = chains.previous[static_cast<std::size_t>(candidate) % lz_dictionary_size];
  }
  chains.previous[pos % lz_dictionary_size] = chains.head[h];
  chains.head[h] = static_cast<std::int32_t>(pos);
}

void collect_matches(match_chains& chains, std::span<const std::uint8_t> data, std::size_t begin, std::size_t end,
                     segment_matches& matches) {
  matches.begin = begin;
  matches.first.assign(1, 0);
  matches.list.clear();
  for (std::size_t pos = begin; pos < end; ++pos) {
    find_matches(chains, data, pos, matches.list);
    matches.first.push_back(static_cast<std::uint32_t>(matches.list.size()));
  }
}

int distance_class(unsigned distance) { return std::bit_width(distance); }

unsigned code_bytes(const emitted_code& code) { return code.code < 256 ? 1u : code.code - match_symbol_base; }

// Symbol counts of a run of codes.
struct code_counts {
  std::array<std::uint32_t, literal_alphabet> symbol{};
  std::array<std::uint32_t, distance_alphabet> distance{};
};

void count_codes(std::span<const emitted_code> codes, code_counts& counts) {
  counts.symbol.fill(0);
  counts.distance.fill(0);
  for (const emitted_code& c : codes) {
    ++counts.symbol[c.code];
    if (c.code >= 256) ++counts.distance[static_cast<std::size_t>(distance_class(c.distance))];
  }
}

// The three codes of one block.
struct block_codes {
  std::array<std::uint8_t, literal_alphabet> symbol_length{};
  std::array<std::uint8_t, length_alphabet> length_length{};
  std::array<std::uint8_t, distance_alphabet> distance_length{};
  std::array<std::uint32_t, length_alphabet> length_frequency{};
  int symbols_used = 0;
  int lengths_used = 0;
  int distances_used = 0;
};

// Bits write_small_lengths spends on `lengths`.
std::uint64_t small_lengths_bits(std::span<const std::uint8_t> lengths, int count_bits, int special) {
  int n = static_cast<int>(lengths.size());
  while (n > 0 && lengths[static_cast<std::size_t>(n - 1)] == 0) --n;
  std::uint64_t bits = static_cast<std::uint64_t>(count_bits);
  int i = 0;
  while (i < n) {
    const int k = lengths[static_cast<std::size_t>(i++)];
    bits += static_cast<std::uint64_t>(k <= 6 ? 3 : k - 3);
    if (i == special) {
      while (i < 6 && lengths[static_cast<std::size_t>(i)] == 0) ++i;
      bits += 2;
    }
  }
  return bits;
}

// Code lengths of the literal-and-length alphabet. One symbol in use gets a 1-bit code
// beside an unused one two places off: some decoders end a member early on codes that
// take no bits, and two adjacent lengths of 1 would make the code-length list itself a
// one-symbol code. (A distance code of no bits is read fine after a literal of 1 bit.)
int symbol_lengths(std::span<const std::uint32_t> counts, std::span<std::uint8_t> lengths) {
  const int used = limited_code_lengths(counts, lengths, longest_code);
  if (used != 1) return used;
  std::size_t only = 0;
  while (counts[only] == 0) ++only;
  lengths[only] = 1;
  lengths[only >= 2 ? only - 2 : only + 2] = 1;
  return 2;
}

// Builds the block's codes from its counts and answers its size in bits, header included.
std::uint64_t plan_codes(const code_counts& counts, block_codes& codes) {
  std::uint64_t bits = 16;
  codes.symbols_used = symbol_lengths(counts.symbol, codes.symbol_length);
  codes.length_length.fill(0);
  codes.lengths_used = 0;
  if (codes.symbols_used >= 2) {
    count_length_frequencies(codes.symbol_length, codes.length_frequency);
    codes.lengths_used = limited_code_lengths(codes.length_frequency, codes.length_length, longest_code);
    bits += codes.lengths_used >= 2 ? small_lengths_bits(codes.length_length, length_count_bits, 3)
                                    : 2 * length_count_bits;
    bits += literal_count_bits;
    for (int s = 0; s < length_alphabet; ++s)
      bits += static_cast<std::uint64_t>(codes.length_frequency[static_cast<std::size_t>(s)]) *
              codes.length_length[static_cast<std::size_t>(s)];
    bits += static_cast<std::uint64_t>(codes.length_frequency[1]) * 4 +
            static_cast<std::uint64_t>(codes.length_frequency[2]) * literal_count_bits;
    for (int s = 0; s < literal_alphabet; ++s)
      bits += static_cast<std::uint64_t>(counts.symbol[static_cast<std::size_t>(s)]) *
              codes.symbol_length[static_cast<std::size_t>(s)];
  } else {
    bits += 2 * length_count_bits + 2 * literal_count_bits;
  }
  codes.distances_used = limited_code_lengths(counts.distance, codes.distance_length, longest_code);
  bits += codes.distances_used >= 2 ? small_lengths_bits(codes.distance_length, distance_count_bits, -1)
                                    : 2 * distance_count_bits;
  for (int k = 0; k < distance_alphabet; ++k) {
    const std::uint64_t n = counts.distance[static_cast<std::size_t>(k)];
    bits += n * (codes.distance_length[static_cast<std::size_t>(k)] + static_cast<unsigned>(k > 1 ? k - 1 : 0));
  }
  return bits;
}

std::uint64_t run_bits(std::span<const emitted_code> codes) {
  code_counts counts;
  count_codes(codes, counts);
  block_codes plan;
  return plan_codes(counts, plan);
}

// What the parse charges for each symbol, in 1/16 bits.
constexpr std::uint32_t cost_scale = 16;
struct code_costs {
  std::array<std::uint32_t, literal_alphabet> symbol{};
  std::array<std::uint32_t, distance_alphabet> distance{};  // extra bits included
};

// Costs of one alphabet: from its code lengths, or (`entropy`) from the symbols' shares
// of their counts. A symbol without a code is charged a little more than the longest
// code, so that the next round may still take it where it pays.
template <std::size_t N>
void alphabet_costs(const std::array<std::uint32_t, N>& counts, const std::array<std::uint8_t, N>& lengths, int used,
                    bool entropy, std::span<std::uint32_t> cost) {
  std::uint64_t total = 0;
  unsigned longest = 0;
  for (std::size_t s = 0; s < N; ++s) {
    total += counts[s];
    longest = std::max<unsigned>(longest, lengths[s]);
  }
  for (std::size_t s = 0; s < N; ++s) {
    if (used < 2) {
      cost[s] = counts[s] != 0 ? cost_scale : 8 * cost_scale;
    } else if (entropy) {
      const double share = counts[s] != 0 ? static_cast<double>(counts[s]) / static_cast<double>(total)
                                          : 0.5 / static_cast<double>(total);
      cost[s] = static_cast<std::uint32_t>(std::lround(-std::log2(share) * cost_scale));
      if (cost[s] < cost_scale) cost[s] = cost_scale;
    } else {
      cost[s] = (lengths[s] != 0 ? lengths[s] : longest + 2) * cost_scale;
    }
  }
}

code_costs costs_of(std::span<const emitted_code> codes, bool entropy) {
  code_counts counts;
  count_codes(codes, counts);
  block_codes plan;
  plan_codes(counts, plan);
  code_costs costs;
  alphabet_costs(counts.symbol, plan.symbol_length, plan.symbols_used, entropy, costs.symbol);
  alphabet_costs(counts.distance, plan.distance_length, plan.distances_used, entropy, costs.distance);
  for (int k = 2; k < distance_alphabet; ++k) costs.distance[static_cast<std::size_t>(k)] += static_cast<std::uint32_t>(k - 1) * cost_scale;
  return costs;
}

// The parse's working arrays, kept between calls.
struct parse_arrays {
  std::vector<std::uint32_t> cost;
  std::vector<std::uint16_t> step;
  std::vector<std::uint16_t> distance;
};
parse_arrays parse_work;

// The cheapest codes for the bytes begin..end under `costs` (matches clipped to end).
void parse_range(std::span<const std::uint8_t> data, const segment_matches& matches, std::size_t begin,
                 std::size_t end, const code_costs& costs, std::vector<emitted_code>& codes) {
  const std::size_t n = end - begin;
  parse_arrays& w = parse_work;
  w.cost.assign(n + 1, std::numeric_limits<std::uint32_t>::max());
  w.step.assign(n + 1, 0);
  w.distance.assign(n + 1, 0);
  w.cost[0] = 0;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint32_t here = w.cost[i];
    const std::uint32_t literal = here + costs.symbol[data[begin + i]];
    if (literal < w.cost[i + 1]) {
      w.cost[i + 1] = literal;
      w.step[i + 1] = 1;
    }
    const std::size_t at = begin + i - matches.begin;
    const std::size_t left = n - i;
    std::size_t from = lz_threshold;
    for (std::uint32_t m = matches.first[at]; m < matches.first[at + 1]; ++m) {
      const found_match match = matches.list[m];
      const std::size_t top = std::min<std::size_t>(match.length, left);
      if (top < from) break;
      const std::uint32_t base = here + costs.distance[static_cast<std::size_t>(distance_class(match.distance))];
      for (std::size_t length = from; length <= top; ++length) {
        const std::uint32_t c = base + costs.symbol[length + match_symbol_base];
        if (c < w.cost[i + length]) {
          w.cost[i + length] = c;
          w.step[i + length] = static_cast<std::uint16_t>(length);
          w.distance[i + length] = match.distance;
        }
      }
      from = top + 1;
    }
  }
  const std::size_t start = codes.size();
  for (std::size_t pos = n; pos > 0;) {
    const unsigned length = w.step[pos];
    if (length == 1)
      codes.push_back({data[begin + pos - 1], 0});
    else
      codes.push_back({static_cast<std::uint16_t>(length + match_symbol_base), w.distance[pos]});
    pos -= length;
  }
  std::reverse(codes.begin() + static_cast<std::ptrdiff_t>(start), codes.end());
}

// The longest match at every position taken as it comes: the first costs to parse under.
void greedy_codes(std::span<const std::uint8_t> data, const segment_matches& matches, std::size_t end,
                  std::vector<emitted_code>& codes) {
  for (std::size_t pos = matches.begin; pos < end;) {
    const std::size_t at = pos - matches.begin;
    std::size_t length = 1;
    std::uint16_t distance = 0;
    if (matches.first[at + 1] != matches.first[at]) {
      const found_match m = matches.list[matches.first[at + 1] - 1];
      length = std::min<std::size_t>(m.length, end - pos);
      distance = m.distance;
    }
    if (length >= static_cast<std::size_t>(lz_threshold)) {
      codes.push_back({static_cast<std::uint16_t>(length + match_symbol_base), distance});
    } else {
      length = 1;
      codes.push_back({data[pos], 0});
    }
    pos += length;
  }
}

// Re-parses the bytes of one block under its own codes until the block stops shrinking;
// answers the smallest block's codes (`codes` is where it starts) and its bits.
std::uint64_t refine_block(std::span<const std::uint8_t> data, const segment_matches& matches, std::size_t begin,
                           std::size_t end, std::vector<emitted_code>& codes) {
  std::uint64_t best = run_bits(codes);
  std::vector<emitted_code> trial;
  code_costs costs = costs_of(codes, true);
  for (int round = 0; round < parse_rounds; ++round) {
    trial.clear();
    parse_range(data, matches, begin, end, costs, trial);
    const std::uint64_t bits = run_bits(trial);
    if (bits >= best || trial.size() > block_code_limit) break;
    best = bits;
    codes.swap(trial);
    costs = costs_of(codes, true);
  }
  return best;
}

void add_code(const emitted_code& c, code_counts& counts) {
  ++counts.symbol[c.code];
  if (c.code >= 256) ++counts.distance[static_cast<std::size_t>(distance_class(c.distance))];
}

std::uint64_t counts_bits(const code_counts& counts) {
  block_codes plan;
  return plan_codes(counts, plan);
}

// The bits of codes[a, at) and codes[at, b) together for each of the increasing `points`,
// from one pass over the codes; `whole` holds the counts of codes[a, b).
void split_bits(std::span<const emitted_code> codes, std::size_t a, const code_counts& whole,
                std::span<const std::size_t> points, std::vector<std::uint64_t>& bits) {
  bits.clear();
  code_counts left;
  code_counts right;
  std::size_t pos = a;
  for (const std::size_t at : points) {
    while (pos < at) add_code(codes[pos++], left);
    for (std::size_t s = 0; s < literal_alphabet; ++s) right.symbol[s] = whole.symbol[s] - left.symbol[s];
    for (std::size_t k = 0; k < distance_alphabet; ++k) right.distance[k] = whole.distance[k] - left.distance[k];
    bits.push_back(counts_bits(left) + counts_bits(right));
  }
}

// Cuts codes[a, b) into blocks where that saves bits; appends the cut points (code
// indices, a first) to `cuts`.
void split_codes(std::span<const emitted_code> codes, std::size_t a, std::size_t b, std::vector<std::size_t>& cuts) {
  const std::size_t n = b - a;
  const bool must = n > block_code_limit;
  if (n < 2 * smallest_split && !must) {
    cuts.push_back(a);
    return;
  }
  code_counts whole;
  count_codes(codes.subspan(a, n), whole);
  std::uint64_t best = must ? std::numeric_limits<std::uint64_t>::max() : counts_bits(whole);
  std::size_t best_at = 0;
  const std::size_t low = a + std::min(smallest_split, n / 2);
  const std::size_t high = b - std::min(smallest_split, n / 2);
  std::vector<std::size_t> points;
  std::vector<std::uint64_t> bits;
  const auto try_points = [&] {
    split_bits(codes, a, whole, points, bits);
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (bits[i] < best) {
        best = bits[i];
        best_at = points[i];
      }
    }
  };
  const std::size_t step = std::max<std::size_t>(1, (high - low) / split_candidates);
  for (std::size_t at = low; at <= high; at += step) points.push_back(at);
  try_points();
  if (best_at == 0) {
    cuts.push_back(a);
    return;
  }
  // A finer look around the best point.
  for (std::size_t fine = step; fine > 16;) {
    fine /= 4;
    const std::size_t from = best_at > low + 4 * fine ? best_at - 4 * fine : low;
    const std::size_t to = std::min(high, best_at + 4 * fine);
    points.clear();
    for (std::size_t at = from; at <= to; at += std::max<std::size_t>(fine, 1))
      if (at != best_at) points.push_back(at);
    try_points();
  }
  split_codes(codes, a, best_at, cuts);
  split_codes(codes, best_at, b, cuts);
}

struct planned_block {
  std::size_t begin = 0;  // input bytes begin..end
  std::size_t end = 0;
  std::vector<emitted_code> codes;
};

// Blocks for one segment: cut points from the codes, each block refined on its own.
std::uint64_t plan_blocks(std::span<const std::uint8_t> data, const segment_matches& matches,
                          std::span<const emitted_code> codes, std::vector<planned_block>& blocks) {
  std::vector<std::size_t> cuts;
  split_codes(codes, 0, codes.size(), cuts);
  cuts.push_back(codes.size());
  blocks.clear();
  std::size_t byte = matches.begin;
  std::uint64_t total = 0;
  for (std::size_t c = 0; c + 1 < cuts.size(); ++c) {
    planned_block block;
    block.begin = byte;
    block.codes.assign(codes.begin() + static_cast<std::ptrdiff_t>(cuts[c]),
                       codes.begin() + static_cast<std::ptrdiff_t>(cuts[c + 1]));
    for (const emitted_code& code : block.codes) byte += code_bytes(code);
    block.end = byte;
    total += refine_block(data, matches, block.begin, block.end, block.codes);
    blocks.push_back(std::move(block));
  }
  return total;
}

// Plans the segment from the first codes given: parsed twice more under the costs of
// the whole segment, cut, refined, cut again from the refined codes. Answers the bits.
std::uint64_t plan_from(std::span<const std::uint8_t> data, const segment_matches& matches, std::size_t end,
                        std::vector<emitted_code> codes, std::vector<planned_block>& blocks) {
  for (int round = 0; round < 2; ++round) {
    const code_costs costs = costs_of(codes, true);
    codes.clear();
    parse_range(data, matches, matches.begin, end, costs, codes);
  }
  std::uint64_t best = plan_blocks(data, matches, codes, blocks);
  // Once more from the refined codes: their cut points may lie elsewhere.
  std::vector<emitted_code> joined;
  for (const planned_block& block : blocks) joined.insert(joined.end(), block.codes.begin(), block.codes.end());
  std::vector<planned_block> again;
  const std::uint64_t bits = plan_blocks(data, matches, joined, again);
  if (bits < best) {
    blocks.swap(again);
    best = bits;
  }
  return best;
}

void plan_segment(std::span<const std::uint8_t> data, const segment_matches& matches, std::size_t end,
                  std::vector<planned_block>& blocks) {
  std::vector<emitted_code> codes;
  greedy_codes(data, matches, end, codes);
  plan_from(data, matches, end, codes, blocks);
}

void write_distance(bit_writer& out, const block_codes& plan, const std::array<std::uint16_t, distance_alphabet>& code,
                    unsigned distance) {
  const int k = distance_class(distance);
  put_bits(out, plan.distance_length[static_cast<std::size_t>(k)], code[static_cast<std::size_t>(k)]);
  if (k > 1) put_bits(out, k - 1, distance & ((1u << (k - 1)) - 1u));
}

int only_symbol(std::span<const std::uint32_t> counts) {
  for (std::size_t s = 0; s < counts.size(); ++s)
    if (counts[s] != 0) return static_cast<int>(s);
  return 0;
}

// One block as the decoder reads it: code count, the three code-length lists, the codes.
void write_planned_block(bit_writer& out, std::span<const emitted_code> codes) {
  code_counts counts;
  count_codes(codes, counts);
  block_codes plan;
  plan_codes(counts, plan);
  std::array<std::uint16_t, literal_alphabet> symbol_code{};
  std::array<std::uint16_t, length_alphabet> length_code{};
  std::array<std::uint16_t, distance_alphabet> distance_code{};
  make_code(plan.symbol_length, symbol_code);
  make_code(plan.length_length, length_code);
  make_code(plan.distance_length, distance_code);

  put_bits(out, 16, static_cast<unsigned>(codes.size()));
  if (plan.symbols_used >= 2) {
    if (plan.lengths_used >= 2) {
      write_small_lengths(out, plan.length_length, length_count_bits, 3);
    } else {
      put_bits(out, length_count_bits, 0);
      put_bits(out, length_count_bits, static_cast<unsigned>(only_symbol(plan.length_frequency)));
    }
    write_literal_lengths(out, plan.symbol_length, plan.length_length, length_code);
  } else {
    put_bits(out, length_count_bits, 0);
    put_bits(out, length_count_bits, 0);
    put_bits(out, literal_count_bits, 0);
    put_bits(out, literal_count_bits, static_cast<unsigned>(only_symbol(counts.symbol)));
  }
  if (plan.distances_used >= 2) {
    write_small_lengths(out, plan.distance_length, distance_count_bits, -1);
  } else {
    put_bits(out, distance_count_bits, 0);
    put_bits(out, distance_count_bits, static_cast<unsigned>(only_symbol(counts.distance)));
  }
  for (const emitted_code& c : codes) {
    put_bits(out, plan.symbol_length[c.code], symbol_code[c.code]);
    if (c.code >= 256) write_distance(out, plan, distance_code, c.distance);
    if (out.unpackable) return;
  }
}
}  // namespace

int limited_code_lengths(std::span<const std::uint32_t> frequency, std::span<std::uint8_t> length, int limit) {
  std::fill(length.begin(), length.end(), std::uint8_t{0});
  struct item {
    std::uint64_t weight;
    std::int32_t first;   // a leaf: its symbol; a package: the first of its two items below
    bool leaf;
  };
  std::vector<item> leaves;
  for (std::size_t s = 0; s < frequency.size(); ++s)
    if (frequency[s] != 0) leaves.push_back({frequency[s], static_cast<std::int32_t>(s), true});
  const int used = static_cast<int>(leaves.size());
  if (used < 2) return used;
  std::stable_sort(leaves.begin(), leaves.end(), [](const item& x, const item& y) { return x.weight < y.weight; });
  // A plain Huffman code first (two queues over the sorted leaves): when it keeps to the
  // limit it is the answer, else package-merge below.
  {
    const std::size_t nodes = 2 * leaves.size() - 1;
    std::vector<std::uint64_t> weight(nodes);
    std::vector<std::size_t> parent(nodes, 0);
    for (std::size_t i = 0; i < leaves.size(); ++i) weight[i] = leaves[i].weight;
    std::size_t leaf = 0;
    std::size_t inner = leaves.size();
    for (std::size_t made = leaves.size(); made < nodes; ++made) {
      for (int pick = 0; pick < 2; ++pick) {
        const bool take_leaf = leaf < leaves.size() && (inner >= made || weight[leaf] <= weight[inner]);
        const std::size_t taken = take_leaf ? leaf++ : inner++;
        parent[taken] = made;
        weight[made] += weight[taken];
      }
    }
    std::vector<int> depth(nodes, 0);
    int deepest = 0;
    for (std::size_t node = nodes - 1; node-- > 0;) {
      depth[node] = depth[parent[node]] + 1;
      deepest = std::max(deepest, depth[node]);
    }
    if (deepest <= limit) {
      for (std::size_t i = 0; i < leaves.size(); ++i)
        length[static_cast<std::size_t>(leaves[i].first)] = static_cast<std::uint8_t>(depth[i]);
      return used;
    }
  }
  // levels[0] is the deepest list; each next one merges the leaves with the pairs of the last.
  std::vector<std::vector<item>> levels(static_cast<std::size_t>(limit));
  levels[0] = leaves;
  for (std::size_t level = 1; level < levels.size(); ++level) {
    const std::vector<item>& below = levels[level - 1];
    std::vector<item>& list = levels[level];
    list.reserve(leaves.size() + below.size() / 2);
    std::size_t leaf = 0;
    std::size_t pair = 0;
    while (leaf < leaves.size() || pair + 1 < below.size()) {
      const bool take_leaf = pair + 1 >= below.size() ||
                             (leaf < leaves.size() && leaves[leaf].weight <= below[pair].weight + below[pair + 1].weight);
      if (take_leaf) {
        list.push_back(leaves[leaf++]);
      } else {
        list.push_back({below[pair].weight + below[pair + 1].weight, static_cast<std::int32_t>(pair), false});
        pair += 2;
      }
    }
  }
  // The first 2 x used - 2 items of the top list; every leaf met adds one bit to its symbol.
  std::vector<std::pair<std::size_t, std::size_t>> pending;
  const std::size_t top = levels.size() - 1;
  for (std::size_t i = 0; i < static_cast<std::size_t>(2 * used - 2); ++i) pending.push_back({top, i});
  while (!pending.empty()) {
    const auto [level, index] = pending.back();
    pending.pop_back();
    const item& it = levels[level][index];
    if (it.leaf) {
      ++length[static_cast<std::size_t>(it.first)];
    } else {
      pending.push_back({level - 1, static_cast<std::size_t>(it.first)});
      pending.push_back({level - 1, static_cast<std::size_t>(it.first) + 1});
    }
  }
  return used;
}

std::vector<std::uint8_t> encode_buffer_best(std::span<const std::uint8_t> input, encode_result& result) {
  make_crc_table();
  result = encode_result{};
  result.original_size = static_cast<std::uint32_t>(input.size());
  result.crc = update_crc(0, input.data(), input.size());
  std::vector<std::uint8_t> output;
  if (input.empty()) {
    result.unpackable = true;
    return output;
  }
  bit_writer writer;
  start_bits(writer, [&output](const std::uint8_t* bytes, std::size_t length) {
    output.insert(output.end(), bytes, bytes + length);
  });
  writer.original_size = result.original_size;
  match_chains chains;
  segment_matches matches;
  std::vector<planned_block> blocks;
  for (std::size_t begin = 0; begin < input.size() && !writer.unpackable; begin += segment_size) {
    const std::size_t end = std::min(input.size(), begin + segment_size);
    collect_matches(chains, input, begin, end, matches);
    plan_segment(input, matches, end, blocks);
    for (const planned_block& block : blocks) {
      write_planned_block(writer, block.codes);
      if (writer.unpackable) break;
    }
  }
  if (!writer.unpackable) put_bits(writer, 7, 0);  // completes the last partial byte
  flush_bits(writer);
  result.compressed_size = writer.compressed_size;
  result.unpackable = writer.unpackable;
  return output;
}

bool best_member_encoder(std::FILE* input, const std::string&, const encoder_sink& sink, encode_result& result) {
  const long start = std::ftell(input);
  if (start >= 0 && std::fseek(input, 0, SEEK_END) == 0) {
    const long size = std::ftell(input);
    if (std::fseek(input, start, SEEK_SET) != 0) return false;
    if (size >= 0 && static_cast<std::uint64_t>(size) > best_encoder_input_limit) return false;
  }
  std::vector<std::uint8_t> data;
  std::array<std::uint8_t, 65536> piece{};
  std::size_t got;
  while ((got = std::fread(piece.data(), 1, piece.size(), input)) != 0) data.insert(data.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(got));
  const std::vector<std::uint8_t> packed = encode_buffer_best(data, result);
  if (!result.unpackable && !packed.empty()) sink(packed.data(), packed.size());
  return true;
}
