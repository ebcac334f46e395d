// The encoder's Huffman builder against the heap builder it replaced, kept here as the
// reference: the same lengths, codes, root, inner sums and "17" repairs for every input.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>
#include <random>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "lzh/huffman_builder.h"

namespace {
// The reference: a binary min-heap over the frequency table, leaf depths counted by a
// walk from the root, repaired to 16 bits, lengths handed out in the order symbols left
// the heap.
constexpr int reference_max_symbols = 510;

// Working state of one construction; plain tables sized for the largest alphabet.
struct reference_tree_state {
  int symbols = 0;
  std::span<std::uint32_t> frequency;
  std::array<int, reference_max_symbols + 1> heap{};  // heap[1..heap_size]
  int heap_size = 0;
  std::array<int, 2 * reference_max_symbols - 1> left{};
  std::array<int, 2 * reference_max_symbols - 1> right{};
  std::array<int, 17> length_count{};  // leaves per depth, 16 standing for 16 and deeper
};

reference_tree_state reference_tree;

// Sends heap entry i down: the less frequent child (the left one on a tie) rises while it
// is strictly less frequent than the entry.
void reference_sift_down(reference_tree_state& t, int i) {
  int* const heap = t.heap.data();
  const std::uint32_t* const frequency = t.frequency.data();
  const int size = t.heap_size;
  const int entry = heap[i];
  const std::uint32_t entry_frequency = frequency[entry];
  int child;
  while ((child = 2 * i) <= size) {
    int chosen = heap[child];
    std::uint32_t chosen_frequency = frequency[chosen];
    if (child < size) {
      const int right = heap[child + 1];
      const std::uint32_t right_frequency = frequency[right];
      if (chosen_frequency > right_frequency) {
        ++child;
        chosen = right;
        chosen_frequency = right_frequency;
      }
    }
    if (entry_frequency <= chosen_frequency) break;
    heap[i] = chosen;
    i = child;
  }
  heap[i] = entry;
}

void reference_count_depths(int root) {
  reference_tree.length_count.fill(0);
  // Depth-first walk with an explicit stack (the tree may be up to 509 levels deep).
  // It never holds more than one pending right child per level plus the current node.
  std::array<std::pair<int, int>, 2 * reference_max_symbols> stack{};
  std::size_t top = 0;
  stack[top++] = {root, 0};
  while (top != 0) {
    const auto [node, depth] = stack[--top];
    if (node < reference_tree.symbols) {
      ++reference_tree.length_count[depth < 16 ? depth : 16];
    } else {
      stack[top++] = {reference_tree.right[node], depth + 1};
      stack[top++] = {reference_tree.left[node], depth + 1};
    }
  }
}

void reference_repair_depths() {
  std::uint32_t sum = 0;
  for (int i = 16; i > 0; --i) sum += static_cast<std::uint32_t>(reference_tree.length_count[i]) << (16 - i);
  while (sum != (1u << 16)) {
    std::fputs("17", stderr);
    --reference_tree.length_count[16];
    for (int i = 15; i > 0; --i) {
      if (reference_tree.length_count[i] != 0) {
        --reference_tree.length_count[i];
        reference_tree.length_count[i + 1] += 2;
        break;
      }
    }
    --sum;
  }
}

void reference_make_code(std::span<const std::uint8_t> length, std::span<std::uint16_t> code) {
  std::array<int, 17> count{};
  for (const std::uint8_t l : length)
    if (l >= 1 && l <= 16) ++count[l];
  std::array<std::uint16_t, 18> start{};
  start[1] = 0;
  for (int i = 1; i <= 16; ++i) start[i + 1] = static_cast<std::uint16_t>((start[i] + count[i]) << 1);
  for (std::size_t i = 0; i < length.size(); ++i) {
    const std::uint8_t l = length[i];
    code[i] = (l >= 1 && l <= 16) ? start[l]++ : 0;
  }
}

int reference_make_tree(int symbols, std::span<std::uint32_t> frequency, std::span<std::uint8_t> length,
              std::span<std::uint16_t> code) {
  reference_tree_state& state = reference_tree;  // read once, not at every use
  state.symbols = symbols;
  state.frequency = frequency;
  state.heap_size = 0;
  state.heap[1] = 0;
  for (int i = 0; i < symbols; ++i) {
    length[i] = 0;
    code[i] = 0;
    if (frequency[i] != 0) state.heap[++state.heap_size] = i;
  }
  if (state.heap_size < 2) return state.heap[1];
  for (int i = state.heap_size / 2; i >= 1; --i) reference_sift_down(state, i);

  // The symbols in the order they leave the heap; the least frequent come first.
  std::array<int, reference_max_symbols> taken{};
  int taken_count = 0;
  int next_node = symbols;
  int node = 0;
  do {
    const int first = state.heap[1];
    if (first < symbols) taken[taken_count++] = first;
    state.heap[1] = state.heap[state.heap_size--];
    reference_sift_down(state, 1);
    const int second = state.heap[1];
    if (second < symbols) taken[taken_count++] = second;
    node = next_node++;
    frequency[node] = frequency[first] + frequency[second];
    state.heap[1] = node;
    reference_sift_down(state, 1);
    state.left[node] = first;
    state.right[node] = second;
  } while (state.heap_size > 1);

  reference_count_depths(node);
  reference_repair_depths();
  int next = 0;
  for (int l = 16; l > 0; --l)
    for (int k = state.length_count[l]; k > 0; --k) length[taken[next++]] = static_cast<std::uint8_t>(l);
  reference_make_code(length.first(symbols), code);
  return node;
}

struct built_code {
  int root = 0;
  std::vector<std::uint32_t> frequency;
  std::vector<std::uint8_t> lengths;
  std::vector<std::uint16_t> codes;
  std::string repairs;
};

// `repairs` is captured only with `capture` (a table of six symbols or fewer needs none).
built_code build_with(bool reference, const std::vector<std::uint32_t>& counts, bool capture = true) {
  const int n = static_cast<int>(counts.size());
  built_code built;
  built.frequency = counts;
  built.frequency.resize(2 * counts.size() - 1, 0xDEADBEEFu);
  built.lengths.assign(counts.size(), 77);
  built.codes.assign(counts.size(), 7777);
  if (capture) testing::internal::CaptureStderr();
  built.root = reference ? reference_make_tree(n, built.frequency, built.lengths, built.codes)
                         : make_tree(n, built.frequency, built.lengths, built.codes);
  if (capture) built.repairs = testing::internal::GetCapturedStderr();
  return built;
}

// Builds both ways and compares everything either one leaves behind.
void expect_same_code(const std::vector<std::uint32_t>& counts, const std::string& what) {
  const bool capture = counts.size() > 6;
  const built_code want = build_with(true, counts, capture);
  const built_code got = build_with(false, counts, capture);
  ASSERT_EQ(got.root, want.root) << what;
  ASSERT_EQ(got.lengths, want.lengths) << what;
  ASSERT_EQ(got.codes, want.codes) << what;
  ASSERT_EQ(got.repairs, want.repairs) << what;
  if (want.root >= static_cast<int>(counts.size())) {  // the inner nodes' sums
    ASSERT_TRUE(std::equal(want.frequency.begin(), want.frequency.begin() + want.root + 1, got.frequency.begin()))
        << what;
  }
}

TEST(HUFFMAN_BUILDER_TEST, EverySmallTableGivesTheReferenceCode) {
  // Every table of up to six symbols with counts 0 to 4: all the ties the heap can meet.
  for (int n = 1; n <= 6; ++n) {
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(n), 0);
    for (;;) {
      expect_same_code(counts, "small table of " + std::to_string(n));
      if (testing::Test::HasFatalFailure()) return;
      int i = 0;
      while (i < n && counts[static_cast<std::size_t>(i)] == 4) counts[static_cast<std::size_t>(i++)] = 0;
      if (i == n) break;
      ++counts[static_cast<std::size_t>(i)];
    }
  }
}

TEST(HUFFMAN_BUILDER_TEST, RandomTablesOfTheThreeAlphabetsGiveTheReferenceCode) {
  std::mt19937 random(20201);
  for (int round = 0; round < 3000; ++round) {
    const int n = std::array{510, 19, 14, 510, 2 + static_cast<int>(random() % 509)}[round % 5];
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(n), 0);
    const int shape = round / 5 % 5;
    for (int i = 0; i < n; ++i) {
      std::uint32_t& c = counts[static_cast<std::size_t>(i)];
      switch (shape) {
        case 0: c = random() % 4; break;                              // many ties, many unused
        case 1: c = random() % 3 == 0 ? 0 : 1 + random() % 40; break;
        case 2: c = static_cast<std::uint32_t>(1u << (random() % 15)) >> (random() % 4); break;  // skewed
        case 3: c = random() % 8 == 0 ? 1 + random() % 16000 : random() % 2; break;
        default: c = static_cast<std::uint32_t>(std::geometric_distribution<int>(0.02)(random)); break;
      }
    }
    expect_same_code(counts, "round " + std::to_string(round));
    if (testing::Test::HasFatalFailure()) return;
  }
}

TEST(HUFFMAN_BUILDER_TEST, DeepTreesRepairLikeTheReference) {
  // Fibonacci-like counts with noise make trees far deeper than 16, so that the repair runs.
  std::mt19937 random(77);
  int repaired = 0;
  for (int round = 0; round < 300; ++round) {
    const int n = std::array{510, 19, 14, 40}[round % 4];
    std::vector<std::uint32_t> counts(static_cast<std::size_t>(n), 0);
    std::uint32_t a = 1, b = 1;
    for (int i = 0; i < n; ++i) {
      if (random() % 3 != 0 && b < (1u << 24)) {
        counts[static_cast<std::size_t>(i)] = b + random() % 2;
        std::swap(a, b);
        b += a;
      } else {
        counts[static_cast<std::size_t>(i)] = random() % 3;
      }
    }
    std::shuffle(counts.begin(), counts.end(), random);
    if (build_with(true, counts).repairs != "") ++repaired;
    expect_same_code(counts, "deep round " + std::to_string(round));
    if (testing::Test::HasFatalFailure()) return;
  }
  EXPECT_GT(repaired, 100);  // the repair itself was compared, not only skipped
}
}  // namespace
