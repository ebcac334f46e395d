// The encoder's Huffman construction: a binary min-heap of the used symbols, nodes paired
// least frequent first, leaf depths counted (16 and deeper as 16) and repaired to a
// complete code, lengths handed out along the order in which symbols left the heap.
#include "lzh/huffman_builder.h"

#include <cstdio>
#include <utility>

namespace {
constexpr int max_symbols = 510;

// Working state of one construction; plain tables sized for the largest alphabet.
struct tree_state {
  int symbols = 0;
  std::span<std::uint32_t> frequency;
  std::array<int, max_symbols + 1> heap{};  // heap[1..heap_size]
  int heap_size = 0;
  std::array<int, 2 * max_symbols - 1> left{};
  std::array<int, 2 * max_symbols - 1> right{};
  std::array<int, 17> length_count{};  // leaves per depth, 16 standing for 16 and deeper
};

thread_local tree_state tree;  // one per thread: the tool codes blocks on several

// Sends heap entry i down: the less frequent child (the left one on a tie) rises while it
// is strictly less frequent than the entry.
void sift_down(tree_state& t, int i) {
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

void count_depths(int root) {
  tree.length_count.fill(0);
  // Depth-first walk with an explicit stack (the tree may be up to 509 levels deep).
  // It never holds more than one pending right child per level plus the current node.
  std::array<std::pair<int, int>, 2 * max_symbols> stack{};
  std::size_t top = 0;
  stack[top++] = {root, 0};
  while (top != 0) {
    const auto [node, depth] = stack[--top];
    if (node < tree.symbols) {
      ++tree.length_count[depth < 16 ? depth : 16];
    } else {
      stack[top++] = {tree.right[node], depth + 1};
      stack[top++] = {tree.left[node], depth + 1};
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
  for (int i = state.heap_size / 2; i >= 1; --i) sift_down(state, i);

  // The symbols in the order they leave the heap; the least frequent come first.
  std::array<int, max_symbols> taken{};
  int taken_count = 0;
  int next_node = symbols;
  int node = 0;
  do {
    const int first = state.heap[1];
    if (first < symbols) taken[taken_count++] = first;
    state.heap[1] = state.heap[state.heap_size--];
    sift_down(state, 1);
    const int second = state.heap[1];
    if (second < symbols) taken[taken_count++] = second;
    node = next_node++;
    frequency[node] = frequency[first] + frequency[second];
    state.heap[1] = node;
    sift_down(state, 1);
    state.left[node] = first;
    state.right[node] = second;
  } while (state.heap_size > 1);

  count_depths(node);
  repair_depths();
  int next = 0;
  for (int l = 16; l > 0; --l)
    for (int k = state.length_count[l]; k > 0; --k) length[taken[next++]] = static_cast<std::uint8_t>(l);
  make_code(length.first(symbols), code);
  return node;
}
