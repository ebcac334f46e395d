// The search tree of the -lh5- encoder. Nodes 1..8,191 are inner nodes, 8,192 + b the
// root for first byte b, window positions 8,192..16,383 the leaves; a child of node p for
// byte c hangs on the hash chain starting at next_link[p + 16 c + 16,384].
#include "lzh/match_finder.h"

#include <algorithm>

namespace {
constexpr int nil = 0;
constexpr std::uint16_t percolate_flag = 0x8000;

int hash_of(int node, int byte) { return node + (byte << 4) + 2 * lz_dictionary_size; }

// The child of `node` whose edge begins with `byte`, or nil.
int child_of(match_tree& t, int node, int byte) {
  int r = t.next_link[hash_of(node, byte)];
  t.parent[nil] = static_cast<std::uint16_t>(node);  // sentinel ends the chain walk
  while (t.parent[r] != node) r = t.next_link[r];
  return r;
}

void make_child(match_tree& t, int node, int byte, int child) {
  const int h = hash_of(node, byte);
  const int next = t.next_link[h];
  t.next_link[h] = static_cast<std::uint16_t>(child);
  t.next_link[child] = static_cast<std::uint16_t>(next);
  t.previous[next] = static_cast<std::uint16_t>(child);
  t.previous[child] = static_cast<std::uint16_t>(h);
  t.parent[child] = static_cast<std::uint16_t>(node);
  ++t.child_count[node];
}

// `fresh` takes the place of `old` on old's hash chain.
void take_chain_place(match_tree& t, int old, int fresh) {
  int link = t.previous[old];
  t.previous[fresh] = static_cast<std::uint16_t>(link);
  t.next_link[link] = static_cast<std::uint16_t>(fresh);
  link = t.next_link[old];
  t.next_link[fresh] = static_cast<std::uint16_t>(link);
  t.previous[link] = static_cast<std::uint16_t>(fresh);
}

// Puts a new inner node above `old` at the depth `length` matched so far.
void split(match_tree& t, int old, int pos, int length, int match_position) {
  const int fresh = t.free_node;
  t.free_node = t.next_link[fresh];
  t.child_count[fresh] = 0;
  take_chain_place(t, old, fresh);
  t.parent[fresh] = t.parent[old];
  t.level[fresh] = static_cast<std::uint8_t>(length);
  t.position[fresh] = static_cast<std::uint16_t>(pos);
  make_child(t, fresh, t.window[match_position + length], old);
  make_child(t, fresh, t.window[pos + length], pos);
}
}  // namespace

void reset_match_finder(match_tree& t) {
  t.window.fill(0);
  t.level.fill(0);
  t.child_count.fill(0);
  t.position.fill(0);
  t.parent.fill(0);
  t.previous.fill(0);
  t.next_link.fill(0);
  for (int i = lz_dictionary_size; i < lz_dictionary_size + 256; ++i) t.level[i] = 1;
  t.free_node = 1;
  for (int i = 1; i < lz_dictionary_size - 1; ++i) t.next_link[i] = static_cast<std::uint16_t>(i + 1);
  t.next_link[lz_dictionary_size - 1] = nil;
  t.current_position = lz_dictionary_size;
  t.match_length = 0;
  t.match_position = 0;
}

void insert_node(match_tree& t) {
  // The answer is kept in locals while the tree is searched and stored at every exit.
  const int pos = t.current_position;
  int length = t.match_length;
  int match_position = t.match_position;
  int q;
  int r;
  if (length >= 4) {
    // The string at pos shares length - 1 bytes with the one after the previous match:
    // start from that leaf and climb to the first node above that depth.
    --length;
    r = (match_position + 1) | lz_dictionary_size;
    while ((q = t.parent[r]) == nil) r = t.next_link[r];
    while (t.level[q] >= length) {
      r = q;
      q = t.parent[q];
    }
    int up = q;
    while (t.position[up] & percolate_flag) {
      t.position[up] = static_cast<std::uint16_t>(pos);
      up = t.parent[up];
    }
    if (up < lz_dictionary_size) t.position[up] = static_cast<std::uint16_t>(pos | percolate_flag);
  } else {
    q = t.window[pos] + lz_dictionary_size;
    const int c = t.window[pos + 1];
    if ((r = child_of(t, q, c)) == nil) {
      make_child(t, q, c, pos);
      t.match_length = 1;
      return;
    }
    length = 2;
  }
  for (;;) {
    int limit;
    if (r >= lz_dictionary_size) {
      limit = lz_max_match;
      match_position = r;
    } else {
      limit = t.level[r];
      match_position = t.position[r] & ~percolate_flag;
    }
    if (match_position >= pos) match_position -= lz_dictionary_size;
    const std::uint8_t* a = &t.window[pos + length];
    const std::uint8_t* b = &t.window[match_position + length];
    while (length < limit) {
      if (*a != *b) {
        split(t, r, pos, length, match_position);
        t.match_length = length;
        t.match_position = match_position;
        return;
      }
      ++length;
      ++a;
      ++b;
    }
    if (length >= lz_max_match) break;
    t.position[r] = static_cast<std::uint16_t>(pos);
    q = r;
    if ((r = child_of(t, q, *a)) == nil) {
      make_child(t, q, *a, pos);
      t.match_length = length;
      t.match_position = match_position;
      return;
    }
    ++length;
  }
  t.match_length = length;
  t.match_position = match_position;
  // A full 256-byte match: the new leaf takes the old one's place in the tree.
  take_chain_place(t, r, pos);
  t.parent[pos] = static_cast<std::uint16_t>(q);
  t.parent[r] = nil;
  t.next_link[r] = static_cast<std::uint16_t>(pos);  // lets a later climb find its successor
}

void delete_node(match_tree& t) {
  const int pos = t.current_position;
  if (t.parent[pos] == nil) return;
  int r = t.previous[pos];
  int s = t.next_link[pos];
  t.next_link[r] = static_cast<std::uint16_t>(s);
  t.previous[s] = static_cast<std::uint16_t>(r);
  r = t.parent[pos];
  t.parent[pos] = nil;
  if (r >= lz_dictionary_size || --t.child_count[r] > 1) return;
  // r has one child left: pass the newest position up and merge r into that child.
  int newest = t.position[r] & ~percolate_flag;
  if (newest >= pos) newest -= lz_dictionary_size;
  s = newest;
  int q = t.parent[r];
  int u;
  while ((u = t.position[q]) & percolate_flag) {
    u &= ~percolate_flag;
    if (u >= pos) u -= lz_dictionary_size;
    if (u > s) s = u;
    t.position[q] = static_cast<std::uint16_t>(s | lz_dictionary_size);
    q = t.parent[q];
  }
  if (q < lz_dictionary_size) {
    if (u >= pos) u -= lz_dictionary_size;
    if (u > s) s = u;
    t.position[q] = static_cast<std::uint16_t>(s | lz_dictionary_size | percolate_flag);
  }
  s = child_of(t, r, t.window[newest + t.level[r]]);
  int link = t.previous[s];
  u = t.next_link[s];
  t.next_link[link] = static_cast<std::uint16_t>(u);
  t.previous[u] = static_cast<std::uint16_t>(link);
  link = t.previous[r];
  t.next_link[link] = static_cast<std::uint16_t>(s);
  t.previous[s] = static_cast<std::uint16_t>(link);
  link = t.next_link[r];
  t.previous[link] = static_cast<std::uint16_t>(s);
  t.next_link[s] = static_cast<std::uint16_t>(link);
  t.parent[s] = t.parent[r];
  t.parent[r] = nil;
  t.next_link[r] = static_cast<std::uint16_t>(t.free_node);
  t.free_node = r;
}
