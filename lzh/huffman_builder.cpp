// The encoder's Huffman construction: a binary min-heap of the used symbols, nodes paired
// least frequent first, leaf depths counted (16 and deeper as 16) and repaired to a
// complete code, lengths handed out along the order in which symbols left the heap.
#include "lzh/huffman_builder.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace {
constexpr int max_symbols = 510;

// Working state of one construction; plain tables sized for the largest alphabet. A heap
// entry holds its frequency in the upper 32 bits and its symbol or node below, so that
// the heap is walked without looking the frequencies up; entries compare by frequency only.
struct tree_state {
  // heap[1..heap_size], then sentinels as far as the last entry's children reach
  std::array<std::uint64_t, 2 * max_symbols + 2> heap{};
  int heap_size = 0;
  std::array<int, 2 * max_symbols - 1> left{};
  std::array<int, 2 * max_symbols - 1> right{};
  std::array<std::uint16_t, 2 * max_symbols - 1> depth{};  // of the inner nodes
  std::array<int, 17> length_count{};  // leaves per depth, 16 standing for 16 and deeper
};

thread_local tree_state tree;  // one per thread: the tool codes blocks on several

constexpr std::uint64_t heap_entry(std::uint32_t frequency, int node) {
  return static_cast<std::uint64_t>(frequency) << 32 | static_cast<std::uint32_t>(node);
}
constexpr std::uint32_t entry_frequency(std::uint64_t entry) { return static_cast<std::uint32_t>(entry >> 32); }
// Past the last entry: never less frequent than an entry, so that a sift stops there.
constexpr std::uint64_t heap_sentinel = ~std::uint64_t{0};

// Sends heap entry i down: the less frequent child (the left one on a tie) rises while it
// is strictly less frequent than the entry. The sentinels behind the last entry stand
// for missing children, so that the one test of the frequencies also ends the walk.
void sift_down(tree_state& t, int i) {
  std::uint64_t* const heap = t.heap.data();
  const std::uint64_t entry = heap[i];
  const std::uint32_t frequency = entry_frequency(entry);
  for (;;) {
    int child = 2 * i;
    // The child chosen by its index, not by a branch (which the ties make unforeseeable).
    child += static_cast<int>(entry_frequency(heap[child]) > entry_frequency(heap[child + 1]));
    const std::uint64_t chosen = heap[child];
    if (frequency <= entry_frequency(chosen)) break;
    heap[i] = chosen;
    i = child;
  }
  heap[i] = entry;
}

// The leaves' depths, counted from the root down: every node lies above its children.
void count_depths(int symbols, int root) {
  tree_state& t = tree;
  t.length_count.fill(0);
  t.depth[static_cast<std::size_t>(root)] = 0;
  for (int node = root; node >= symbols; --node) {
    const int below = t.depth[static_cast<std::size_t>(node)] + 1;
    for (const int child : {t.left[static_cast<std::size_t>(node)], t.right[static_cast<std::size_t>(node)]}) {
      if (child < symbols)
        ++t.length_count[below < 16 ? below : 16];
      else
        t.depth[static_cast<std::size_t>(child)] = static_cast<std::uint16_t>(below);
    }
  }
}

void repair_depths() {
  std::uint32_t sum = 0;
  for (int i = 16; i > 0; --i) sum += static_cast<std::uint32_t>(tree.length_count[i]) << (16 - i);
  while (sum != (1u << 16)) {
    std::fputs("17", stderr);
    --tree.length_count[16];
    for (int i = 15; i > 0; --i) {
      if (tree.length_count[i] != 0) {
        --tree.length_count[i];
        tree.length_count[i + 1] += 2;
        break;
      }
    }
    --sum;
  }
}
}  // namespace

void make_code(std::span<const std::uint8_t> length, std::span<std::uint16_t> code) {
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

int make_tree(int symbols, std::span<std::uint32_t> frequency, std::span<std::uint8_t> length,
              std::span<std::uint16_t> code) {
  tree_state& state = tree;  // read once, not at every use
  std::uint64_t* const heap = state.heap.data();
  int size = 0;
  heap[1] = 0;
  for (int i = 0; i < symbols; ++i) {
    length[i] = 0;
    code[i] = 0;
    if (frequency[i] != 0) heap[++size] = heap_entry(frequency[i], i);
  }
  if (size < 2) return static_cast<int>(heap[1] & 0xFFFFFFFFu);
  std::fill(heap + size + 1, heap + 2 * size + 2, heap_sentinel);
  state.heap_size = size;
  for (int i = size / 2; i >= 1; --i) sift_down(state, i);

  // The symbols in the order they leave the heap; the least frequent come first.
  std::array<int, max_symbols> taken{};
  int taken_count = 0;
  int next_node = symbols;
  int node = 0;
  do {
    const std::uint64_t first_entry = heap[1];
    const int first = static_cast<int>(first_entry & 0xFFFFFFFFu);
    if (first < symbols) taken[taken_count++] = first;
    heap[1] = heap[state.heap_size];
    heap[state.heap_size--] = heap_sentinel;
    sift_down(state, 1);
    const std::uint64_t second_entry = heap[1];
    const int second = static_cast<int>(second_entry & 0xFFFFFFFFu);
    if (second < symbols) taken[taken_count++] = second;
    node = next_node++;
    const std::uint32_t sum = entry_frequency(first_entry) + entry_frequency(second_entry);
    frequency[node] = sum;
    heap[1] = heap_entry(sum, node);
    sift_down(state, 1);
    state.left[node] = first;
    state.right[node] = second;
  } while (state.heap_size > 1);

  count_depths(symbols, node);
  repair_depths();
  int next = 0;
  for (int l = 16; l > 0; --l)
    for (int k = state.length_count[l]; k > 0; --k) length[taken[next++]] = static_cast<std::uint8_t>(l);
  make_code(length.first(symbols), code);
  return node;
}
