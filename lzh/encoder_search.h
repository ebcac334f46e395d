// Inside the -lh5- encoder (for lzh/ and lzh/parallel/ only): the match search over its
// window with the lazy code selection, and the writing side that turns codes into blocks.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "lzh/bit_writer.h"
#include "lzh/match_finder.h"

struct encode_result;  // lzh/lh5_encoder.h
struct match_search;

// Where a search's window bytes come from.
struct window_input {
  // Fills up to `length` bytes at `data` and answers how many (fewer only at the end).
  std::size_t (*read)(void* context, std::uint8_t* data, std::size_t length) = nullptr;
  // When set, called just before every window shift: the search then stands at the last
  // position before an input offset that is a multiple of 8,192 from its start.
  void (*before_shift)(void* context, const match_search& search) = nullptr;
  void* context = nullptr;
};

// One search: its tree and window, where it reads, and how far it is.
struct match_search {
  match_tree tree;
  window_input input;
  int remaining = 0;         // bytes read but not yet encoded
  std::size_t absolute = 0;  // input offset of the byte at the current position
};

// The first insertion of a fresh search at input offset `start` (a multiple of 8,192).
void start_search(match_search& search, std::size_t start);
// The step of advance that reaches position 16,384: before_shift first, then the window
// moves down by the dictionary size and the input read refills it.
void step_over_shift(match_search& search);
// One byte further: shifts the window when the position reaches 16,384, then replaces the
// string leaving the dictionary by the one at the new position.
inline void advance(match_search& search) {
  match_tree& tree = search.tree;
  if (tree.current_position + 1 == 2 * lz_dictionary_size) [[unlikely]] {
    step_over_shift(search);
  } else {
    --search.remaining;
    ++search.absolute;
    ++tree.current_position;
  }
  replace_node(tree);
}

// `count` bytes further: the stretches that need no window shift in one call each.
inline void advance_by(match_search& search, int count) {
  match_tree& tree = search.tree;
  while (count > 0) {
    const int room = 2 * lz_dictionary_size - 1 - tree.current_position;
    if (room == 0) {
      advance(search);
      --count;
      continue;
    }
    const int n = count < room ? count : room;
    search.remaining -= n;
    search.absolute += static_cast<std::size_t>(n);
    replace_nodes(tree, n);
    count -= n;
  }
}

inline void clip_match(match_search& search) {
  if (search.tree.match_length > search.remaining) search.tree.match_length = search.remaining;
}

// The lazy match selection from the current code boundary until the input is used up or
// `stop` says so: each code goes to `emit` with the input offset where it starts.
template <class Emit, class Stop>
void select_codes(match_search& search, Emit&& emit, Stop&& stop) {
  match_tree& tree = search.tree;
  while (search.remaining > 0 && !stop()) {
    int last_length = tree.match_length;
    const int last_position = tree.match_position;
    advance(search);
    clip_match(search);
    if (tree.match_length > last_length || last_length < lz_threshold) {
      emit(search.absolute - 1, tree.window[tree.current_position - 1], 0u);
    } else {
      emit(search.absolute - 1, static_cast<unsigned>(last_length + 256 - lz_threshold),
           static_cast<unsigned>(tree.current_position - last_position - 2) & (lz_dictionary_size - 1));
      advance_by(search, last_length - 1);
      clip_match(search);
    }
  }
}

// The tables of one block being coded: the frequencies counted as its codes came (with
// room for the inner nodes' sums) and the three codes built from them. The one-pass
// encoder keeps one; the tool's parallel writer one per thread.
struct block_coder {
  std::array<std::uint32_t, 2 * 510 - 1> literal_frequency{};
  std::array<std::uint32_t, 2 * 14 - 1> distance_frequency{};
  std::array<std::uint32_t, 2 * 19 - 1> length_frequency{};
  std::array<std::uint8_t, 510> literal_length{};
  std::array<std::uint16_t, 510> literal_code{};
  // Shared by the code-length alphabet and then the distance alphabet of a block.
  std::array<std::uint8_t, 19> small_length{};
  std::array<std::uint16_t, 19> small_code{};
};
// Sends one block: its header, then its codes (each code | distance << 16, all counted in
// coder's frequencies) through `out`, whose bytes are all checked against its original
// size on return. Clears the frequencies; stops early when `out` turns unpackable.
void send_block(bit_writer& out, block_coder& coder, const std::uint32_t* codes);

// How the block buffer fills: a flag byte per eight codes, one byte per literal, three per
// match; a block is sent when a group of eight would begin at block size - 24 or later.
struct block_fill {
  std::size_t codes = 0;
  std::size_t bytes = 0;
};
// Counts one code into the block; false (and nothing counted) when the block is full.
inline bool fill_block(block_fill& fill, std::size_t block_size, unsigned code) {
  // One branch, taken only when the block is full (the group start selected into the sum).
  const bool group_start = fill.codes % 8 == 0;
  if (group_start & (fill.bytes >= block_size - 24)) [[unlikely]]
    return false;
  fill.bytes += static_cast<std::size_t>(group_start) + (code >= 256 ? 3 : 1);
  ++fill.codes;
  return true;
}
// The block buffer's size (known once start_writing has run).
std::size_t encoder_block_size();

// The writing side of the member being encoded: its bit writer (whose original size is
// the input read so far) and the CRC of the input.
extern bit_writer encoder_bits;
extern std::uint16_t encoder_input_crc;

// Starts a member: CRC table, block buffer, empty block, bit writer on `sink`.
void start_writing(const encoder_sink& sink);
// Sends the last block (unless unpackable) and ends the member (end_member).
void finish_writing(encode_result& result);
// Ends the member whose blocks have all been sent: its last partial byte, the bytes still
// held, and the member's counters.
void end_member(encode_result& result);
