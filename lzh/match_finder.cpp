// The search tree of the -lh5- encoder. Nodes 1..8,191 are inner nodes, 8,192 + b the
// root for first byte b, window positions 8,192..16,383 the leaves; a child of node p for
// byte c hangs on the hash chain of (p, c), whose head is a next link after the leaves'.
#include "lzh/match_finder.h"

#include <bit>
#include <cstddef>
#include <cstring>

namespace {
// Node numbers, positions and lengths are unsigned throughout, so that they index the
// tables as they are.
using node_index = unsigned;
constexpr node_index nil = 0;
constexpr node_index dictionary = lz_dictionary_size;
constexpr node_index max_match = lz_max_match;
constexpr node_index percolate_flag = 0x8000;

[[gnu::always_inline]] inline std::uint16_t u16(node_index value) { return static_cast<std::uint16_t>(value); }

// `when ? a : b` without a branch, for choices that follow no pattern.
[[gnu::always_inline]] inline node_index choose(bool when, node_index a, node_index b) {
#if defined(__x86_64__)
  const unsigned w = when;
  asm("test %2, %2\n\tcmovne %1, %0" : "+r"(b) : "r"(a), "r"(w) : "cc");
  return b;
#else
  return when ? a : b;
#endif
}

// The first chain head of `node`'s block of 256 (numbered from lz_first_head): the node's
// 32-bit hash scaled to 0..49,151 (the block by its top bits). Worked out once a node, at
// the reset, and kept in the node.
constexpr node_index first_chain(node_index node) {
  static_assert(lz_hash_heads == 3 << 14);
  const std::uint32_t mixed = node * 0x9E3779B1u;
  return static_cast<node_index>(std::uint64_t{mixed} * 3 >> 18) + lz_first_head;
}

// The chain head of the children of `node` for `byte`: the byte XORed into the node's
// first chain, so that for one node the 256 bytes give 256 different chains near each
// other (lz_first_head has no bits below the byte's).
[[gnu::always_inline]] inline node_index hash_of(const match_tree& t, node_index node, node_index byte) {
  return t.inner[node].chains ^ byte;
}

// `entry` leaves its hash chain (its own links are left as they are).
[[gnu::always_inline]] inline void leave_chain(match_tree& t, node_index entry) {
  const node_index before = t.previous[entry];
  const node_index after = t.next[entry];
  t.next[before] = u16(after);
  t.previous[after] = u16(before);
}

// `entry` goes first on the chain `h`.
[[gnu::always_inline]] inline void join_chain_front(match_tree& t, node_index h, node_index entry) {
  const node_index first = t.next[h];
  t.next[entry] = u16(first);
  t.previous[first] = u16(entry);
  t.next[h] = u16(entry);
  t.previous[entry] = u16(h);
}

// The child of `node` on the chain `h` (hash_of(node, byte)), or nil.
[[gnu::always_inline]] inline node_index child_on(match_tree& t, node_index node, node_index h) {
  node_index r = t.next[h];
  t.parent[nil] = u16(node);  // sentinel ends the chain walk
  if (t.parent[r] == node) [[likely]]
    return r;
  do r = t.next[r];
  while (t.parent[r] != node);
  if (r != nil) {
    // Found further down: it moves to the front (the order of a chain tells nothing).
    leave_chain(t, r);
    join_chain_front(t, h, r);
  }
  return r;
}

// Links `child` under `node` on the chain `h` (hash_of(node, the edge's first byte)):
// the links alone, for a caller that counts the child in the node itself.
[[gnu::always_inline]] inline void link_child_on(match_tree& t, node_index node, node_index h, node_index child) {
  t.parent[child] = u16(node);
  join_chain_front(t, h, child);
}

// Hangs `child` under `node` on the chain `h`, counted in the node.
[[gnu::always_inline]] inline void make_child_on(match_tree& t, node_index node, node_index h, node_index child) {
  link_child_on(t, node, h, child);
  ++t.inner[node].child_count;
  t.inner[node].children ^= u16(child);
}

// `fresh` takes the place of `old` on old's hash chain.
[[gnu::always_inline]] inline void take_chain_place(match_tree& t, node_index old, node_index fresh) {
  const node_index before = t.previous[old];
  const node_index after = t.next[old];
  t.previous[fresh] = u16(before);
  t.next[before] = u16(fresh);
  t.next[fresh] = u16(after);
  t.previous[after] = u16(fresh);
}

// Puts a new inner node above `old` at the depth `length` matched so far.
[[gnu::always_inline]] inline void split(match_tree& t, node_index old, node_index pos, node_index length, node_index match_position) {
  const node_index fresh = t.free_node;
  t.free_node = t.next[fresh];
  take_chain_place(t, old, fresh);
  const node_index parent = t.parent[old];
  t.parent[fresh] = u16(parent);
  t.inner[parent].children ^= u16(old ^ fresh);
  match_inner& f = t.inner[fresh];
  f.position = u16(pos);
  f.level = static_cast<std::uint8_t>(length);
  f.child_count = 2;
  f.children = u16(old ^ pos);
  const node_index chains = f.chains;
  link_child_on(t, fresh, chains ^ t.window[match_position + length], old);
  link_child_on(t, fresh, chains ^ t.window[pos + length], pos);
}

[[gnu::always_inline]] inline std::uint64_t load64(const std::uint8_t* p) {
  std::uint64_t v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// How far the bytes at a and b agree, counting on from `length`: exact below `limit`, any
// count from `limit` up once they agree that far (the window holds every byte compared
// and eight more past a + limit).
[[gnu::always_inline]] inline node_index common_length(const std::uint8_t* a, const std::uint8_t* b,
                                                       node_index length, node_index limit) {
  if constexpr (std::endian::native == std::endian::little) {
    for (;;) {
      const std::uint64_t differ = load64(a + length) ^ load64(b + length);
      if (differ != 0) {
        return length + static_cast<node_index>(std::countr_zero(differ)) / 8;
      }
      length += 8;
      if (length >= limit) return length;
    }
  } else {
    while (length < limit && a[length] == b[length]) ++length;
    return length;
  }
}

// Deletes the leaf at the current position (the string 8,192 bytes back).
[[gnu::always_inline]] inline void delete_leaf(match_tree& t, node_index pos) {
  {
    // What the next deletion and insertion start with, asked of the cache now: the
    // parent of the next leaf to go and the root chain of the next string. (At the last
    // position the leaf number wraps to 0, whose parent is the chain walks' sentinel: a
    // harmless address, asked for without a branch.)
    const node_index next_parent = t.parent[(pos + 1) & (2 * dictionary - 1)];
    __builtin_prefetch(&t.inner[next_parent]);
    __builtin_prefetch(&t.parent[next_parent]);
    __builtin_prefetch(&t.next[hash_of(t, t.window[pos + 1] + dictionary, t.window[pos + 2])]);
  }
  const node_index r = t.parent[pos];
  if (r == nil) return;
  leave_chain(t, pos);
  // pos's parent link stays: the insertion that follows always sets it, and nothing reads
  // it before (pos is on no chain now, and no climb starts from the oldest string).
  t.inner[r].children ^= u16(pos);
  // One test, and one branch, for both ways out: a root (whose count is never read) or
  // children left.
  const node_index left = --t.inner[r].child_count;
  if (((r / dictionary) | (left >> 1)) != 0) return;
  // r has one child left: pass the newest position up and merge r into that child.
  node_index newest = t.inner[r].position & ~percolate_flag;
  if (newest >= pos) newest -= dictionary;
  node_index s = newest;
  node_index q = t.parent[r];
  node_index u;
  while ((u = t.inner[q].position) & percolate_flag) {
    u &= ~percolate_flag;
    if (u >= pos) u -= dictionary;
    if (u > s) s = u;
    t.inner[q].position = u16(s | dictionary);
    q = t.parent[q];
  }
  // The first node up without the flag takes it, with the newest position; a root (whose
  // position stays 0) is written unchanged, so that no branch is taken for it.
  if (u >= pos) u -= dictionary;
  if (u > s) s = u;
  t.inner[q].position = u16(q < dictionary ? (s | dictionary | percolate_flag) : 0);
  s = t.inner[r].children;
  // s leaves its chain and takes r's place on r's chain and under r's parent.
  leave_chain(t, s);
  take_chain_place(t, r, s);
  const node_index parent = t.parent[r];
  t.parent[s] = u16(parent);
  t.inner[parent].children ^= u16(r ^ s);
  // r goes on the free list (its parent link is read no more until a split sets it).
  t.next[r] = u16(t.free_node);
  t.free_node = static_cast<int>(r);
}

// The answer of an insertion (match_length / match_position), held in locals while a
// stretch of positions is inserted.
struct search_answer {
  node_index length;
  node_index position;
};

// Inserts the string at `pos`, `answer` holding the previous answer on the way in and this
// one's on the way out (after a string without a match its position stays).
[[gnu::always_inline]] inline void insert_string(match_tree& t, node_index pos, search_answer& answer) {
  node_index length = answer.length;
  node_index match_position = answer.position;
  node_index q;
  node_index r;
  if (length >= 4) {
    // The string at pos shares length - 1 bytes with the one after the previous match:
    // start from that leaf and climb to the first node above that depth.
    --length;
    r = (match_position + 1) | dictionary;
    while ((q = t.parent[r]) == nil) r = t.next[r];
    while (t.inner[q].level >= length) {
      r = q;
      q = t.parent[q];
    }
    // The flagged nodes above take pos, the first without the flag takes it with the flag
    // (a root's stays 0). The first two are done without a branch, the second written back
    // unchanged when the first had no flag; a loop only when both had it.
    const node_index up1 = t.parent[q];
    const node_index u0 = t.inner[q].position;
    const node_index u1 = t.inner[up1].position;
    const bool flag0 = (u0 & percolate_flag) != 0;
    const bool flag1 = (u1 & percolate_flag) != 0;
    const node_index last0 = q < dictionary ? (pos | percolate_flag) : 0;
    const node_index last1 = up1 < dictionary ? (pos | percolate_flag) : 0;
    t.inner[q].position = u16(choose(flag0, pos, last0));
    t.inner[up1].position = u16(choose(flag0, choose(flag1, pos, last1), u1));
    if (u0 & u1 & percolate_flag) [[unlikely]] {
      node_index up = t.parent[up1];
      while (t.inner[up].position & percolate_flag) {
        t.inner[up].position = u16(pos);
        up = t.parent[up];
      }
      t.inner[up].position = u16(up < dictionary ? (pos | percolate_flag) : 0);
    }
  } else {
    q = t.window[pos] + dictionary;
    const node_index h = hash_of(t, q, t.window[pos + 1]);
    if ((r = child_on(t, q, h)) == nil) {
      make_child_on(t, q, h, pos);
      answer.length = 1;
      return;
    }
    length = 2;
  }
  const std::uint8_t* const window = t.window.data();
  for (;;) {
    // A leaf r is its own position and ends at the longest match; an inner node's are
    // read (for a leaf, node 0's, unused: selected, not branched on).
    const bool leaf = r >= dictionary;
    const match_inner& inner = t.inner[leaf ? nil : r];
    const node_index limit = leaf ? max_match : inner.level;
    match_position = leaf ? r : inner.position & ~percolate_flag;
    if (match_position >= pos) match_position -= dictionary;
    const node_index agreed = common_length(window + pos, window + match_position, length, limit);
    if (agreed < limit) {
      split(t, r, pos, agreed, match_position);
      answer = {agreed, match_position};
      return;
    }
    length = limit;
    if (length >= max_match) break;
    t.inner[r].position = u16(pos);
    q = r;
    const node_index h = hash_of(t, q, window[pos + length]);
    if ((r = child_on(t, q, h)) == nil) {
      make_child_on(t, q, h, pos);
      answer = {length, match_position};
      return;
    }
    ++length;
  }
  answer = {length, match_position};
  // A full 256-byte match: the new leaf takes the old one's place in the tree.
  take_chain_place(t, r, pos);
  t.parent[pos] = u16(q);
  t.inner[q].children ^= u16(r ^ pos);
  t.parent[r] = nil;
  t.next[r] = u16(pos);  // the next link lets a later climb find its successor
}

}  // namespace

void reset_match_finder(match_tree& t) {
  t.window.fill(0);
  t.parent.fill(0);
  t.next.fill(0);
  t.inner.fill(match_inner{});
  t.previous.fill(0);
  for (node_index i = dictionary; i < dictionary + 256; ++i) t.inner[i].level = 1;
  for (node_index i = 0; i < dictionary + 256; ++i) t.inner[i].chains = u16(first_chain(i));
  t.free_node = 1;
  for (node_index i = 1; i < dictionary - 1; ++i) t.next[i] = u16(i + 1);
  t.next[dictionary - 1] = nil;
  t.current_position = lz_dictionary_size;
  t.match_length = 0;
  t.match_position = 0;
}

namespace {
[[gnu::always_inline]] inline search_answer answer_of(const match_tree& t) {
  return {static_cast<node_index>(t.match_length), static_cast<node_index>(t.match_position)};
}
[[gnu::always_inline]] inline void keep_answer(match_tree& t, search_answer answer) {
  t.match_length = static_cast<int>(answer.length);
  t.match_position = static_cast<int>(answer.position);
}
}  // namespace

void insert_node(match_tree& t) {
  search_answer answer = answer_of(t);
  insert_string(t, static_cast<node_index>(t.current_position), answer);
  keep_answer(t, answer);
}

void replace_node(match_tree& t) {
  const node_index pos = static_cast<node_index>(t.current_position);
  search_answer answer = answer_of(t);
  delete_leaf(t, pos);
  insert_string(t, pos, answer);
  keep_answer(t, answer);
}

void replace_nodes(match_tree& t, int count) {
  node_index pos = static_cast<node_index>(t.current_position);
  search_answer answer = answer_of(t);
  for (int i = 0; i < count; ++i) {
    ++pos;
    delete_leaf(t, pos);
    insert_string(t, pos, answer);
  }
  t.current_position = static_cast<int>(pos);
  keep_answer(t, answer);
}
