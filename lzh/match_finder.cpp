// The search tree of the -lh5- encoder. Nodes 1..8,191 are inner nodes, 8,192 + b the
// root for first byte b, window positions 8,192..16,383 the leaves; a child of node p for
// byte c hangs on the hash chain starting at next_link[p + 16 c + 16,384].
#include "lzh/match_finder.h"

#include <algorithm>

namespace {
constexpr int nil = 0;
constexpr std::uint16_t percolate_flag = 0x8000;
constexpr int hash_entries = 3 * lz_dictionary_size + (lz_dictionary_size / 512 + 1) * 255 + 1;  // 28,912

// Every table is per thread: the tool's parallel search runs one tree per thread.
// Inner nodes and roots: level, child count, position (bit 15: still to pass upwards).
thread_local std::array<std::uint8_t, lz_dictionary_size + 256> level{};
thread_local std::array<std::uint8_t, lz_dictionary_size + 256> child_count{};
thread_local std::array<std::uint16_t, lz_dictionary_size + 256> position{};
// Inner nodes and leaves: parent and previous entry on the hash chain.
thread_local std::array<std::uint16_t, 2 * lz_dictionary_size> parent{};
thread_local std::array<std::uint16_t, 2 * lz_dictionary_size> previous{};
// Next entry on a hash chain; entries 1..8,191 double as the free list of inner nodes.
thread_local std::array<std::uint16_t, hash_entries> next_link{};
thread_local int free_node = 1;

int hash_of(int node, int byte) { return node + (byte << 4) + 2 * lz_dictionary_size; }

// The child of `node` whose edge begins with `byte`, or nil.
int child_of(int node, int byte) {
  int r = next_link[hash_of(node, byte)];
  parent[nil] = static_cast<std::uint16_t>(node);  // sentinel ends the chain walk
  while (parent[r] != node) r = next_link[r];
  return r;
}

void make_child(int node, int byte, int child) {
  const int h = hash_of(node, byte);
  const int t = next_link[h];
  next_link[h] = static_cast<std::uint16_t>(child);
  next_link[child] = static_cast<std::uint16_t>(t);
  previous[t] = static_cast<std::uint16_t>(child);
  previous[child] = static_cast<std::uint16_t>(h);
  parent[child] = static_cast<std::uint16_t>(node);
  ++child_count[node];
}

// Puts a new inner node above `old` at the depth matched so far.
void split(int old) {
  const int fresh = free_node;
  free_node = next_link[fresh];
  child_count[fresh] = 0;
  int t = previous[old];
  previous[fresh] = static_cast<std::uint16_t>(t);
  next_link[t] = static_cast<std::uint16_t>(fresh);
  t = next_link[old];
  next_link[fresh] = static_cast<std::uint16_t>(t);
  previous[t] = static_cast<std::uint16_t>(fresh);
  parent[fresh] = parent[old];
  level[fresh] = static_cast<std::uint8_t>(lz_match_length);
  position[fresh] = static_cast<std::uint16_t>(lz_position);
  make_child(fresh, lz_window[lz_match_position + lz_match_length], old);
  make_child(fresh, lz_window[lz_position + lz_match_length], lz_position);
}
}  // namespace

thread_local std::array<std::uint8_t, lz_window_size> lz_window{};
thread_local int lz_position = lz_dictionary_size;
thread_local int lz_match_length = 0;
thread_local int lz_match_position = 0;

void reset_match_finder() {
  lz_window.fill(0);
  level.fill(0);
  child_count.fill(0);
  position.fill(0);
  parent.fill(0);
  previous.fill(0);
  next_link.fill(0);
  for (int i = lz_dictionary_size; i < lz_dictionary_size + 256; ++i) level[i] = 1;
  free_node = 1;
  for (int i = 1; i < lz_dictionary_size - 1; ++i) next_link[i] = static_cast<std::uint16_t>(i + 1);
  next_link[lz_dictionary_size - 1] = nil;
  lz_position = lz_dictionary_size;
  lz_match_length = 0;
  lz_match_position = 0;
}

void insert_node() {
  const int pos = lz_position;
  int q;
  int r;
  if (lz_match_length >= 4) {
    // The string at pos shares lz_match_length - 1 bytes with the one after the previous
    // match: start from that leaf and climb to the first node above that depth.
    --lz_match_length;
    r = (lz_match_position + 1) | lz_dictionary_size;
    while ((q = parent[r]) == nil) r = next_link[r];
    while (level[q] >= lz_match_length) {
      r = q;
      q = parent[q];
    }
    int t = q;
    while (position[t] & percolate_flag) {
      position[t] = static_cast<std::uint16_t>(pos);
      t = parent[t];
    }
    if (t < lz_dictionary_size) position[t] = static_cast<std::uint16_t>(pos | percolate_flag);
  } else {
    q = lz_window[pos] + lz_dictionary_size;
    const int c = lz_window[pos + 1];
    if ((r = child_of(q, c)) == nil) {
      make_child(q, c, pos);
      lz_match_length = 1;
      return;
    }
    lz_match_length = 2;
  }
  for (;;) {
    int limit;
    if (r >= lz_dictionary_size) {
      limit = lz_max_match;
      lz_match_position = r;
    } else {
      limit = level[r];
      lz_match_position = position[r] & ~percolate_flag;
    }
    if (lz_match_position >= pos) lz_match_position -= lz_dictionary_size;
    const std::uint8_t* a = &lz_window[pos + lz_match_length];
    const std::uint8_t* b = &lz_window[lz_match_position + lz_match_length];
    while (lz_match_length < limit) {
      if (*a != *b) {
        split(r);
        return;
      }
      ++lz_match_length;
      ++a;
      ++b;
    }
    if (lz_match_length >= lz_max_match) break;
    position[r] = static_cast<std::uint16_t>(pos);
    q = r;
    if ((r = child_of(q, *a)) == nil) {
      make_child(q, *a, pos);
      return;
    }
    ++lz_match_length;
  }
  // A full 256-byte match: the new leaf takes the old one's place in the tree.
  int t = previous[r];
  previous[pos] = static_cast<std::uint16_t>(t);
  next_link[t] = static_cast<std::uint16_t>(pos);
  t = next_link[r];
  next_link[pos] = static_cast<std::uint16_t>(t);
  previous[t] = static_cast<std::uint16_t>(pos);
  parent[pos] = static_cast<std::uint16_t>(q);
  parent[r] = nil;
  next_link[r] = static_cast<std::uint16_t>(pos);  // lets a later climb find its successor
}

void delete_node() {
  const int pos = lz_position;
  if (parent[pos] == nil) return;
  int r = previous[pos];
  int s = next_link[pos];
  next_link[r] = static_cast<std::uint16_t>(s);
  previous[s] = static_cast<std::uint16_t>(r);
  r = parent[pos];
  parent[pos] = nil;
  if (r >= lz_dictionary_size || --child_count[r] > 1) return;
  // r has one child left: pass the newest position up and merge r into that child.
  int t = position[r] & ~percolate_flag;
  if (t >= pos) t -= lz_dictionary_size;
  s = t;
  int q = parent[r];
  int u;
  while ((u = position[q]) & percolate_flag) {
    u &= ~percolate_flag;
    if (u >= pos) u -= lz_dictionary_size;
    if (u > s) s = u;
    position[q] = static_cast<std::uint16_t>(s | lz_dictionary_size);
    q = parent[q];
  }
  if (q < lz_dictionary_size) {
    if (u >= pos) u -= lz_dictionary_size;
    if (u > s) s = u;
    position[q] = static_cast<std::uint16_t>(s | lz_dictionary_size | percolate_flag);
  }
  s = child_of(r, lz_window[t + level[r]]);
  t = previous[s];
  u = next_link[s];
  next_link[t] = static_cast<std::uint16_t>(u);
  previous[u] = static_cast<std::uint16_t>(t);
  t = previous[r];
  next_link[t] = static_cast<std::uint16_t>(s);
  previous[s] = static_cast<std::uint16_t>(t);
  t = next_link[r];
  previous[t] = static_cast<std::uint16_t>(s);
  next_link[s] = static_cast<std::uint16_t>(t);
  parent[s] = parent[r];
  parent[r] = nil;
  next_link[r] = static_cast<std::uint16_t>(free_node);
  free_node = r;
}

void save_search_state(search_state& state) {
  state.window = lz_window;
  state.level = level;
  state.child_count = child_count;
  state.position = position;
  state.parent = parent;
  state.previous = previous;
  state.next_link = next_link;
  state.free_node = free_node;
  state.current_position = lz_position;
  state.match_length = lz_match_length;
  state.match_position = lz_match_position;
}

void restore_search_state(const search_state& state) {
  lz_window = state.window;
  level = state.level;
  child_count = state.child_count;
  position = state.position;
  parent = state.parent;
  previous = state.previous;
  next_link = state.next_link;
  free_node = state.free_node;
  lz_position = state.current_position;
  lz_match_length = state.match_length;
  lz_match_position = state.match_position;
}

bool same_search_state(const search_state& a, const search_state& b) {
  if (a.window != b.window || a.current_position != b.current_position || a.match_length != b.match_length ||
      a.match_position != b.match_position)
    return false;
  // Inner node numbers differ between the two trees; pair them up through the leaves.
  std::array<std::uint16_t, lz_dictionary_size> partner{};
  for (int leaf = lz_dictionary_size; leaf < 2 * lz_dictionary_size; ++leaf) {
    int na = a.parent[leaf];
    int nb = b.parent[leaf];
    if ((na == nil) != (nb == nil)) return false;
    if (na == nil) {
      // A leaf that a later equal string replaced: both must lead to the same leaf.
      int ra = leaf;
      int rb = leaf;
      for (int steps = 0; a.parent[ra] == nil; ++steps) {
        if (steps > lz_dictionary_size) return false;
        ra = a.next_link[ra];
        if (ra < lz_dictionary_size) return false;
      }
      for (int steps = 0; b.parent[rb] == nil; ++steps) {
        if (steps > lz_dictionary_size) return false;
        rb = b.next_link[rb];
        if (rb < lz_dictionary_size) return false;
      }
      if (ra != rb) return false;
      continue;
    }
    // Up to the root: the same levels, positions (with their flags) and child counts.
    for (int depth = 0;; ++depth) {
      if (depth > lz_max_match) return false;
      const bool root_a = na >= lz_dictionary_size;
      const bool root_b = nb >= lz_dictionary_size;
      if (root_a || root_b) {
        if (na != nb) return false;
        break;
      }
      if (partner[na] != 0) {
        if (partner[na] != nb) return false;
        break;  // the rest of the way up was compared from another leaf
      }
      partner[na] = static_cast<std::uint16_t>(nb);
      if (a.level[na] != b.level[nb] || a.position[na] != b.position[nb] || a.child_count[na] != b.child_count[nb])
        return false;
      na = a.parent[na];
      nb = b.parent[nb];
    }
  }
  return true;
}
