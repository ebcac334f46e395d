// The search tree of the -lh5- encoder. Nodes 1..8,191 are inner nodes, 8,192 + b the
// root for first byte b, window positions 8,192..16,383 the leaves; a child of node p for
// byte c hangs on the hash chain of (p, c).
#include "lzh/match_finder.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {
constexpr int nil = 0;
constexpr std::uint16_t percolate_flag = 0x8000;

std::uint16_t u16(int value) { return static_cast<std::uint16_t>(value); }
std::size_t at(int index) { return static_cast<std::size_t>(index); }

// The chain head of the children of `node` for `byte` (numbered from lz_first_head).
int hash_of(int node, int byte) {
  if (node >= lz_dictionary_size) return lz_first_head + lz_hash_heads + ((node - lz_dictionary_size) << 8 | byte);
  const std::uint32_t key = static_cast<std::uint32_t>(node) << 8 | static_cast<std::uint32_t>(byte);
  return static_cast<int>((key * 0x9E3779B1u) >> (32 - lz_hash_bits)) + lz_first_head;
}

// The chain entry `entry` (a node, a leaf or a chain head) is followed by `value`.
void set_next(match_tree& t, int entry, int value) {
  if (entry >= lz_first_head)
    t.head[at(entry - lz_first_head)] = u16(value);
  else
    t.link[at(entry)].next = u16(value);
}

// The child of `node` whose edge begins with `byte`, or nil.
int child_of(match_tree& t, int node, int byte) {
  int r = t.head[at(hash_of(node, byte) - lz_first_head)];
  t.link[nil].parent = u16(node);  // sentinel ends the chain walk
  while (t.link[at(r)].parent != node) r = t.link[at(r)].next;
  return r;
}

void make_child(match_tree& t, int node, int byte, int child) {
  const int h = hash_of(node, byte);
  std::uint16_t& first = t.head[at(h - lz_first_head)];
  const int next = first;
  first = u16(child);
  t.link[at(child)] = match_link{u16(node), u16(next)};
  t.previous[at(next)] = static_cast<std::uint32_t>(child);
  t.previous[at(child)] = static_cast<std::uint32_t>(h);
  ++t.inner[at(node)].child_count;
  t.inner[at(node)].children ^= u16(child);
}

// `fresh` takes the place of `old` on old's hash chain.
void take_chain_place(match_tree& t, int old, int fresh) {
  const int before = static_cast<int>(t.previous[at(old)]);
  const int after = t.link[at(old)].next;
  t.previous[at(fresh)] = static_cast<std::uint32_t>(before);
  set_next(t, before, fresh);
  t.link[at(fresh)].next = u16(after);
  t.previous[at(after)] = static_cast<std::uint32_t>(fresh);
}

// Puts a new inner node above `old` at the depth `length` matched so far.
void split(match_tree& t, int old, int pos, int length, int match_position) {
  const int fresh = t.free_node;
  t.free_node = t.link[at(fresh)].next;
  take_chain_place(t, old, fresh);
  const int parent = t.link[at(old)].parent;
  t.link[at(fresh)].parent = u16(parent);
  t.inner[at(parent)].children ^= u16(old ^ fresh);
  t.inner[at(fresh)] = match_inner{u16(pos), static_cast<std::uint8_t>(length), 0, 0};
  make_child(t, fresh, t.window[at(match_position + length)], old);
  make_child(t, fresh, t.window[at(pos + length)], pos);
}

std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How far the bytes at a and b agree, counting on from `length` up to `limit` (the window
// holds every byte compared: a + limit stays inside it).
int common_length(const std::uint8_t* a, const std::uint8_t* b, int length, int limit) {
  if constexpr (std::endian::native == std::endian::little) {
    while (length + 8 <= limit) {
      const std::uint64_t differ = load64(a + length) ^ load64(b + length);
      if (differ != 0) return length + std::countr_zero(differ) / 8;
      length += 8;
    }
  }
  while (length < limit && a[length] == b[length]) ++length;
  return length;
}
}  // namespace

void reset_match_finder(match_tree& t) {
  t.window.fill(0);
  t.link.fill(match_link{});
  t.inner.fill(match_inner{});
  t.previous.fill(0);
  t.head.fill(0);
  for (int i = lz_dictionary_size; i < lz_dictionary_size + 256; ++i) t.inner[at(i)].level = 1;
  t.free_node = 1;
  for (int i = 1; i < lz_dictionary_size - 1; ++i) t.link[at(i)].next = u16(i + 1);
  t.link[lz_dictionary_size - 1].next = nil;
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
    while ((q = t.link[at(r)].parent) == nil) r = t.link[at(r)].next;
    while (t.inner[at(q)].level >= length) {
      r = q;
      q = t.link[at(q)].parent;
    }
    int up = q;
    while (t.inner[at(up)].position & percolate_flag) {
      t.inner[at(up)].position = u16(pos);
      up = t.link[at(up)].parent;
    }
    if (up < lz_dictionary_size) t.inner[at(up)].position = u16(pos | percolate_flag);
  } else {
    q = t.window[at(pos)] + lz_dictionary_size;
    const int c = t.window[at(pos + 1)];
    // A root's chain for a byte holds that child alone.
    if ((r = t.head[at(hash_of(q, c) - lz_first_head)]) == nil) {
      make_child(t, q, c, pos);
      t.match_length = 1;
      return;
    }
    length = 2;
  }
  const std::uint8_t* const window = t.window.data();
  for (;;) {
    int limit;
    if (r >= lz_dictionary_size) {
      limit = lz_max_match;
      match_position = r;
    } else {
      limit = t.inner[at(r)].level;
      match_position = t.inner[at(r)].position & ~percolate_flag;
    }
    if (match_position >= pos) match_position -= lz_dictionary_size;
    const int agreed = common_length(window + pos, window + match_position, length, limit);
    if (agreed < limit) {
      split(t, r, pos, agreed, match_position);
      t.match_length = agreed;
      t.match_position = match_position;
      return;
    }
    length = limit;
    if (length >= lz_max_match) break;
    t.inner[at(r)].position = u16(pos);
    q = r;
    const int c = window[pos + length];
    if ((r = child_of(t, q, c)) == nil) {
      make_child(t, q, c, pos);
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
  t.link[at(pos)].parent = u16(q);
  t.inner[at(q)].children ^= u16(r ^ pos);
  t.link[at(r)] = match_link{nil, u16(pos)};  // the next link lets a later climb find its successor
}

void delete_node(match_tree& t) {
  const int pos = t.current_position;
  if (pos + 1 < 2 * lz_dictionary_size) {
    // What the next deletion and insertion start with, asked of the cache now: the
    // parent of the next leaf to go and the root chain of the next string.
    const int next_parent = t.link[at(pos + 1)].parent;
    __builtin_prefetch(&t.inner[at(next_parent)]);
    __builtin_prefetch(&t.link[at(next_parent)]);
    const int root_head = hash_of(t.window[at(pos + 1)] + lz_dictionary_size, t.window[at(pos + 2)]) - lz_first_head;
    __builtin_prefetch(&t.head[at(root_head)]);
  }
  const match_link leaf = t.link[at(pos)];
  if (leaf.parent == nil) return;
  const std::uint32_t before = t.previous[at(pos)];
  set_next(t, static_cast<int>(before), leaf.next);
  t.previous[at(leaf.next)] = before;
  const int r = leaf.parent;
  t.link[at(pos)].parent = nil;
  t.inner[at(r)].children ^= u16(pos);
  if (r >= lz_dictionary_size || --t.inner[at(r)].child_count > 1) return;
  // r has one child left: pass the newest position up and merge r into that child.
  int newest = t.inner[at(r)].position & ~percolate_flag;
  if (newest >= pos) newest -= lz_dictionary_size;
  int s = newest;
  int q = t.link[at(r)].parent;
  int u;
  while ((u = t.inner[at(q)].position) & percolate_flag) {
    u &= ~percolate_flag;
    if (u >= pos) u -= lz_dictionary_size;
    if (u > s) s = u;
    t.inner[at(q)].position = u16(s | lz_dictionary_size);
    q = t.link[at(q)].parent;
  }
  if (q < lz_dictionary_size) {
    if (u >= pos) u -= lz_dictionary_size;
    if (u > s) s = u;
    t.inner[at(q)].position = u16(s | lz_dictionary_size | percolate_flag);
  }
  s = t.inner[at(r)].children;
  // s leaves its chain and takes r's place on r's chain and under r's parent.
  std::uint32_t held = t.previous[at(s)];
  set_next(t, static_cast<int>(held), t.link[at(s)].next);
  t.previous[at(t.link[at(s)].next)] = held;
  held = t.previous[at(r)];
  set_next(t, static_cast<int>(held), s);
  t.previous[at(s)] = held;
  const int after = t.link[at(r)].next;
  t.previous[at(after)] = static_cast<std::uint32_t>(s);
  t.link[at(s)] = match_link{t.link[at(r)].parent, u16(after)};
  t.inner[at(t.link[at(r)].parent)].children ^= u16(r ^ s);
  t.link[at(r)] = match_link{nil, u16(t.free_node)};
  t.free_node = r;
}
