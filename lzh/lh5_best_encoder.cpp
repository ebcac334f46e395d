// The tighter -lh5- encoder: hash-chain match lists per position, a shortest-path parse
// under the code lengths of the block, the block split by cost, headers traded against codes.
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
constexpr int multi_split_pieces = 24;             // even pieces of a run no single cut pays for
constexpr int parse_rounds = 10;                   // re-parses of a block at most
constexpr int length_count_bits = 5;
constexpr int literal_count_bits = 9;
constexpr int distance_count_bits = 4;
constexpr unsigned match_symbol_base = 256 - lz_threshold;  // symbol of a match = length + 253
constexpr int second_start_literal_bits = 8;       // what the second start charges a literal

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
  // When not empty, the code-length symbols that send symbol_length, each as symbol | extra
  // bits << 5 (symbol 1: run of 3..18 zeros, 4 bits; 2: run of 20..531 zeros, 9 bits);
  // when empty, the one-pass encoder's choice of symbols.
  std::vector<std::uint16_t> length_items;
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

// Bits of a small alphabet's code with `lengths`: its list (as write_small_lengths sends it)
// and its symbols.
template <std::size_t N>
std::uint64_t small_code_bits(const std::array<std::uint32_t, N>& counts, const std::array<std::uint8_t, N>& lengths,
                              int count_bits, int special) {
  std::uint64_t bits = small_lengths_bits(lengths, count_bits, special);
  for (std::size_t s = 0; s < N; ++s) bits += static_cast<std::uint64_t>(counts[s]) * lengths[s];
  return bits;
}

// The code of a small alphabet: the optimal lengths within 16 bits, or within 7 down to
// `shortest` when that is cheaper once its list is counted (every length over 6 costs one
// bit more in the list); answers the bits as small_code_bits does.
template <std::size_t N>
std::uint64_t small_code(const std::array<std::uint32_t, N>& counts, int used, int count_bits, int special,
                         int shortest, std::array<std::uint8_t, N>& lengths) {
  std::uint64_t best = small_code_bits(counts, lengths, count_bits, special);
  for (int limit = 7; limit >= shortest && (1 << limit) >= used; --limit) {
    std::array<std::uint8_t, N> shorter{};
    limited_code_lengths(counts, shorter, limit);
    const std::uint64_t bits = small_code_bits(counts, shorter, count_bits, special);
    if (bits < best) {
      best = bits;
      lengths = shorter;
    }
  }
  return best;
}

// The code-length symbols of `lengths` with every run of zeros sent the cheapest way
// under `run_cost` (the bits of code-length symbols 0, 1 and 2): as single zeros, runs of
// 3..18 and runs of 20..531, mixed as it pays. Fills `items` as block_codes keeps them.
void run_items(std::span<const std::uint8_t> lengths, const std::array<std::uint32_t, 3>& run_cost,
               std::vector<std::uint16_t>& items) {
  items.clear();
  std::size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  // best[r]: the bits of the cheapest way to send r zeros; piece[r]: its last piece. A run
  // is at most 510 long, so a long piece (20..531) may always take all but the first r - 20.
  std::array<std::uint32_t, literal_alphabet + 1> best{};
  std::array<std::uint16_t, literal_alphabet + 1> piece{};
  std::size_t cheapest_head = 0;  // the j <= r - 20 with the smallest best[j]
  for (std::size_t r = 1; r <= n; ++r) {
    best[r] = best[r - 1] + run_cost[0];
    piece[r] = 1;
    for (std::size_t k = 3; k <= std::min<std::size_t>(18, r); ++k) {
      if (best[r - k] + run_cost[1] + 4 < best[r]) {
        best[r] = best[r - k] + run_cost[1] + 4;
        piece[r] = static_cast<std::uint16_t>(k);
      }
    }
    if (r >= 20) {
      if (best[r - 20] < best[cheapest_head]) cheapest_head = r - 20;
      if (best[cheapest_head] + run_cost[2] + literal_count_bits < best[r]) {
        best[r] = best[cheapest_head] + run_cost[2] + literal_count_bits;
        piece[r] = static_cast<std::uint16_t>(r - cheapest_head);
      }
    }
  }
  std::vector<std::uint16_t> pieces;
  std::size_t i = 0;
  while (i < n) {
    const int k = lengths[i++];
    if (k != 0) {
      items.push_back(static_cast<std::uint16_t>(k + 2));
      continue;
    }
    std::size_t run = 1;
    while (i < n && lengths[i] == 0) {
      ++i;
      ++run;
    }
    pieces.clear();
    for (std::size_t r = run; r > 0; r -= piece[r]) pieces.push_back(piece[r]);
    for (auto p = pieces.rbegin(); p != pieces.rend(); ++p) {
      if (*p == 1)
        items.push_back(0);
      else if (*p <= 18)
        items.push_back(static_cast<std::uint16_t>(1u | (*p - 3u) << 5));
      else
        items.push_back(static_cast<std::uint16_t>(2u | (*p - 20u) << 5));
    }
  }
}

// The rest of the block's plan once its literal-and-length code lengths are set: the
// code-length code and the distance code. With `run_cost`, the runs of zeros are sent as
// run_items picks them. Answers the block's size in bits, header included.
std::uint64_t finish_plan(const code_counts& counts, block_codes& codes,
                          const std::array<std::uint32_t, 3>* run_cost = nullptr) {
  std::uint64_t bits = 16;
  codes.length_length.fill(0);
  codes.lengths_used = 0;
  codes.length_items.clear();
  if (codes.symbols_used >= 2) {
    if (run_cost != nullptr) {
      run_items(codes.symbol_length, *run_cost, codes.length_items);
      codes.length_frequency.fill(0);
      for (const std::uint16_t item : codes.length_items) ++codes.length_frequency[item & 31u];
    } else {
      count_length_frequencies(codes.symbol_length, codes.length_frequency);
    }
    codes.lengths_used = limited_code_lengths(codes.length_frequency, codes.length_length, longest_code);
    bits += codes.lengths_used >= 2 ? small_code(codes.length_frequency, codes.lengths_used, length_count_bits, 3, 5,
                                                 codes.length_length)
                                    : 2 * length_count_bits;
    bits += literal_count_bits;
    bits += static_cast<std::uint64_t>(codes.length_frequency[1]) * 4 +
            static_cast<std::uint64_t>(codes.length_frequency[2]) * literal_count_bits;
    for (int s = 0; s < literal_alphabet; ++s)
      bits += static_cast<std::uint64_t>(counts.symbol[static_cast<std::size_t>(s)]) *
              codes.symbol_length[static_cast<std::size_t>(s)];
  } else {
    bits += 2 * length_count_bits + 2 * literal_count_bits;
  }
  codes.distances_used = limited_code_lengths(counts.distance, codes.distance_length, longest_code);
  bits += codes.distances_used >= 2
              ? small_code(counts.distance, codes.distances_used, distance_count_bits, -1, 4, codes.distance_length)
              : 2 * distance_count_bits;
  for (int k = 2; k < distance_alphabet; ++k)
    bits += static_cast<std::uint64_t>(counts.distance[static_cast<std::size_t>(k)]) * static_cast<unsigned>(k - 1);
  return bits;
}

// Builds the block's codes from its counts and answers its size in bits, header included.
std::uint64_t plan_codes(const code_counts& counts, block_codes& codes) {
  codes.symbols_used = symbol_lengths(counts.symbol, codes.symbol_length);
  return finish_plan(counts, codes);
}

// plan_codes with the header weighed too: the runs of zeros sent the cheapest way, and the
// literal-and-length lengths chosen for the coded symbols plus what the code-length code
// charges for each length, a few times over from the code-length code of the last plan.
std::uint64_t tuned_plan(const code_counts& counts, block_codes& codes) {
  std::uint64_t best = plan_codes(counts, codes);
  // One symbol in use keeps the plan symbol_lengths gives it.
  if (std::count_if(counts.symbol.begin(), counts.symbol.end(), [](std::uint32_t c) { return c != 0; }) < 2) return best;
  block_codes trial = codes;
  for (int round = 0; round < 4; ++round) {
    unsigned longest = 0;
    for (const std::uint8_t l : trial.length_length) longest = std::max<unsigned>(longest, l);
    const auto charge_of = [&](std::size_t symbol) {
      const unsigned t = trial.length_length[symbol];
      return t != 0 ? t : longest + 1;  // a symbol the code-length code lacks: a guess
    };
    std::array<std::uint32_t, 3> run_cost{};
    for (std::size_t k = 0; k < 3; ++k) run_cost[k] = charge_of(k);
    // The first round keeps the lengths and only sends the runs of zeros anew.
    if (round > 0) {
      std::array<std::uint32_t, longest_code + 1> charge{};
      for (std::size_t l = 1; l <= longest_code; ++l) charge[l] = charge_of(l + 2);
      if (!charged_code_lengths(counts.symbol, charge, trial.symbol_length)) break;
    }
    const std::uint64_t bits = finish_plan(counts, trial, &run_cost);
    if (bits < best) {
      best = bits;
      codes = trial;
    } else if (round > 0) {
      break;
    }
  }
  return best;
}

std::uint64_t run_bits(std::span<const emitted_code> codes) {
  code_counts counts;
  count_codes(codes, counts);
  block_codes plan;
  return tuned_plan(counts, plan);
}

// What the parse charges for each symbol, in 1/64 bits.
constexpr std::uint32_t cost_scale = 64;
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

void split_codes(std::span<const emitted_code> codes, std::size_t a, std::size_t b, std::vector<std::size_t>& cuts);

// When no single cut of codes[a, b) pays, several may: the cheapest cutting of it into
// runs of multi_split_pieces even pieces (a shortest path over the piece ends, each run
// priced as a block). Cuts each run further as split_codes does and answers true when
// that beats `whole`, the bits of codes[a, b) as one block.
bool split_into_pieces(std::span<const emitted_code> codes, std::size_t a, std::size_t b, std::uint64_t whole,
                       std::vector<std::size_t>& cuts) {
  std::vector<std::size_t> ends;
  for (int g = 0; g <= multi_split_pieces; ++g)
    ends.push_back(a + (b - a) * static_cast<std::size_t>(g) / static_cast<std::size_t>(multi_split_pieces));
  const std::size_t k = ends.size();
  std::vector<std::uint64_t> cost(k, std::numeric_limits<std::uint64_t>::max());
  std::vector<std::size_t> from(k, 0);
  cost[0] = 0;
  code_counts counts;
  for (std::size_t i = 0; i + 1 < k; ++i) {
    counts.symbol.fill(0);
    counts.distance.fill(0);
    std::size_t pos = ends[i];
    for (std::size_t j = i + 1; j < k; ++j) {
      while (pos < ends[j]) add_code(codes[pos++], counts);
      const std::uint64_t c = cost[i] + counts_bits(counts);
      if (c < cost[j]) {
        cost[j] = c;
        from[j] = i;
      }
    }
  }
  if (cost[k - 1] >= whole || from[k - 1] == 0) return false;
  std::vector<std::size_t> runs{b};
  for (std::size_t j = k - 1; j > 0; j = from[j]) runs.push_back(ends[from[j]]);
  std::reverse(runs.begin(), runs.end());
  for (std::size_t r = 0; r + 1 < runs.size(); ++r) split_codes(codes, runs[r], runs[r + 1], cuts);
  return true;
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
  if (best_at == 0 && n >= 4 * smallest_split && split_into_pieces(codes, a, b, best, cuts)) return;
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

// Plans the segment twice, from the longest matches taken as they come and from the
// cheapest parse under fixed costs (a literal second_start_literal_bits, a match by the
// bit lengths of its length and distance), and keeps the smaller plan.
void plan_segment(std::span<const std::uint8_t> data, const segment_matches& matches, std::size_t end,
                  std::vector<planned_block>& blocks) {
  std::vector<emitted_code> codes;
  greedy_codes(data, matches, end, codes);
  const std::uint64_t greedy_bits = plan_from(data, matches, end, codes, blocks);
  code_costs fixed;
  for (std::size_t s = 0; s < literal_alphabet; ++s)
    fixed.symbol[s] = (s < 256 ? second_start_literal_bits : 6 + std::bit_width(s - 256)) * cost_scale;
  for (std::size_t k = 0; k < distance_alphabet; ++k) fixed.distance[k] = (k > 1 ? 2 + k : 3) * cost_scale;
  codes.clear();
  parse_range(data, matches, matches.begin, end, fixed, codes);
  std::vector<planned_block> other;
  if (plan_from(data, matches, end, codes, other) < greedy_bits) blocks.swap(other);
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
  tuned_plan(counts, plan);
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
    if (plan.length_items.empty()) {
      write_literal_lengths(out, plan.symbol_length, plan.length_length, length_code);
    } else {
      std::size_t n = plan.symbol_length.size();
      while (n > 0 && plan.symbol_length[n - 1] == 0) --n;
      put_bits(out, literal_count_bits, static_cast<unsigned>(n));
      for (const std::uint16_t item : plan.length_items) {
        const unsigned symbol = item & 31u;
        put_bits(out, plan.length_length[symbol], length_code[symbol]);
        if (symbol == 1) put_bits(out, 4, item >> 5);
        if (symbol == 2) put_bits(out, literal_count_bits, item >> 5);
      }
    }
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
  // The symbols in use by weight, ties in symbol order: keys of weight << 16 | symbol.
  thread_local std::vector<std::uint64_t> keys;
  keys.clear();
  for (std::size_t s = 0; s < frequency.size(); ++s)
    if (frequency[s] != 0) keys.push_back(static_cast<std::uint64_t>(frequency[s]) << 16 | s);
  const int used = static_cast<int>(keys.size());
  if (used < 2) return used;
  std::sort(keys.begin(), keys.end());
  // A plain Huffman code first (two queues over the sorted leaves): when it keeps to the
  // limit it is the answer, else package-merge below.
  {
    const std::size_t count = keys.size();
    const std::size_t nodes = 2 * count - 1;
    thread_local std::vector<std::uint64_t> weight;
    thread_local std::vector<std::uint32_t> parent;
    thread_local std::vector<std::uint16_t> depth;
    weight.assign(nodes, 0);
    parent.assign(nodes, 0);
    depth.assign(nodes, 0);
    for (std::size_t i = 0; i < count; ++i) weight[i] = keys[i] >> 16;
    std::size_t leaf = 0;
    std::size_t inner = count;
    for (std::size_t made = count; made < nodes; ++made) {
      for (int pick = 0; pick < 2; ++pick) {
        const bool take_leaf = leaf < count && (inner >= made || weight[leaf] <= weight[inner]);
        const std::size_t taken = take_leaf ? leaf++ : inner++;
        parent[taken] = static_cast<std::uint32_t>(made);
        weight[made] += weight[taken];
      }
    }
    int deepest = 0;
    for (std::size_t node = nodes - 1; node-- > 0;) {
      depth[node] = static_cast<std::uint16_t>(depth[parent[node]] + 1);
      deepest = std::max<int>(deepest, depth[node]);
    }
    if (deepest <= limit) {
      for (std::size_t i = 0; i < count; ++i) length[keys[i] & 0xFFFFu] = static_cast<std::uint8_t>(depth[i]);
      return used;
    }
  }
  std::vector<item> leaves;
  for (const std::uint64_t key : keys) leaves.push_back({key >> 16, static_cast<std::int32_t>(key & 0xFFFFu), true});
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

namespace {
// The walk of charged_code_lengths, kept between calls: costs of the states of a level
// (symbols placed x free nodes) and, for every level, which states were reached by placing.
struct length_walk {
  std::vector<std::uint32_t> cost;
  std::vector<std::uint32_t> next;
  std::vector<std::uint8_t> placed;
  std::vector<std::uint64_t> rest;  // rest[i]: the frequencies of the symbols from the i-th on
  std::vector<std::size_t> top;     // top[i]: the most free nodes reached with i placed
  std::vector<std::uint16_t> order;
};
thread_local length_walk walk_work;
}  // namespace

bool charged_code_lengths(std::span<const std::uint32_t> frequency, std::span<const std::uint32_t> charge,
                          std::span<std::uint8_t> length) {
  const int limit = static_cast<int>(charge.size()) - 1;
  length_walk& w = walk_work;
  w.order.clear();
  for (std::size_t s = 0; s < frequency.size(); ++s)
    if (frequency[s] != 0) w.order.push_back(static_cast<std::uint16_t>(s));
  const std::vector<std::uint16_t>& order = w.order;
  const std::size_t n = order.size();
  if (n < 2 || limit < 1 || (n > (std::size_t{1} << std::min(limit, 20)))) return false;
  // Most frequent first: some best answer gives them lengths that never decrease.
  std::stable_sort(w.order.begin(), w.order.end(),
                   [&](std::uint16_t x, std::uint16_t y) { return frequency[x] > frequency[y]; });
  // The lengths given, when they are a complete code, bound the walk: no state that
  // cannot come out at most as cheap is followed.
  std::uint64_t given = 0;
  std::uint64_t kraft = 0;  // in units of 2^-limit
  bool complete = true;
  for (const std::uint16_t s : order) {
    if (length[s] < 1 || length[s] > limit) {
      complete = false;
      break;
    }
    given += static_cast<std::uint64_t>(frequency[s]) * length[s] + charge[length[s]];
    kraft += std::uint64_t{1} << (limit - length[s]);
  }
  constexpr std::uint32_t none = std::numeric_limits<std::uint32_t>::max();
  std::uint64_t bound = none - 1;
  if (complete && kraft == (std::uint64_t{1} << limit)) bound = std::min<std::uint64_t>(given + 1, bound);
  w.rest.assign(n + 1, 0);
  for (std::size_t i = n; i-- > 0;) w.rest[i] = w.rest[i + 1] + frequency[order[i]];
  std::vector<std::uint32_t> least_charge(static_cast<std::size_t>(limit) + 2, none / 1024);  // from a level on
  for (int l = limit; l >= 1; --l)
    least_charge[static_cast<std::size_t>(l)] = std::min(least_charge[static_cast<std::size_t>(l + 1)], charge[static_cast<std::size_t>(l)]);
  const std::size_t width = n + 1;
  const auto at = [width](std::size_t i, std::size_t a) { return i * width + a; };
  w.cost.assign(width * width, none);
  w.next.resize(width * width);
  w.placed.resize(static_cast<std::size_t>(limit + 1) * width * width);
  w.top.assign(n + 1, 0);
  w.top[0] = 2;
  w.cost[at(0, 2)] = 0;  // level 1: the root's two children
  std::fill_n(w.placed.data() + width * width, width * width, std::uint8_t{0});
  int end_level = 0;
  std::uint32_t end_cost = none;
  for (int level = 1; level <= limit; ++level) {
    std::uint8_t* placed = w.placed.data() + static_cast<std::size_t>(level) * width * width;
    // Placing the next symbol at this level uses up one free node.
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint64_t least = static_cast<std::uint64_t>(level) * w.rest[i] +
                                  static_cast<std::uint64_t>(n - i) * least_charge[static_cast<std::size_t>(level)];
      if (least >= bound) continue;
      const auto below = static_cast<std::uint32_t>(bound - least);  // the cost a state must stay under
      const std::uint64_t step = static_cast<std::uint64_t>(level) * frequency[order[i]] + charge[static_cast<std::size_t>(level)];
      const std::size_t most = std::min(w.top[i], n - i);
      for (std::size_t a = 1; a <= most; ++a) {
        const std::uint32_t c = w.cost[at(i, a)];
        if (c >= below) continue;
        const std::uint64_t reached = c + step;
        std::uint32_t& to = w.cost[at(i + 1, a - 1)];
        if (reached < bound && reached < to) {
          to = static_cast<std::uint32_t>(reached);
          placed[at(i + 1, a - 1)] = 1;
          w.top[i + 1] = std::max(w.top[i + 1], a - 1);
        }
      }
    }
    if (w.cost[at(n, 0)] < end_cost) {
      end_cost = w.cost[at(n, 0)];
      end_level = level;
    }
    if (level == limit) break;
    // Every free node left becomes two at the next level, reached by no placing.
    std::uint8_t* next_placed = placed + width * width;
    for (std::size_t i = 0; i <= n; ++i) {
      std::fill_n(w.next.data() + at(i, 0), n - i + 1, none);
      std::fill_n(next_placed + at(i, 0), n - i + 1, std::uint8_t{0});
      const std::size_t most = std::min(2 * w.top[i], n - i);
      for (std::size_t a = 1; 2 * a <= most; ++a) w.next[at(i, 2 * a)] = w.cost[at(i, a)];
      w.top[i] = most;
    }
    w.cost.swap(w.next);
  }
  if (end_cost == none) return false;
  std::fill(length.begin(), length.end(), std::uint8_t{0});
  std::size_t i = n;
  std::size_t a = 0;
  int level = end_level;
  while (i > 0) {
    if (w.placed[static_cast<std::size_t>(level) * width * width + at(i, a)] != 0) {
      length[order[i - 1]] = static_cast<std::uint8_t>(level);
      --i;
      ++a;
    } else {
      a /= 2;
      --level;
    }
  }
  return true;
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
