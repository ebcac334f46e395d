// The -lh5- encoder: LZSS over an 8 KB dictionary with one step of lazy evaluation, and
// static Huffman codes sent per block, from a byte source into a byte sink or memory.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "lzh/bit_writer.h"

// Fills up to `length` bytes at `data` and answers how many; 0 means the end of the input.
using encoder_source = std::function<std::size_t(std::uint8_t* data, std::size_t length)>;

// The counters of one member's data, as the member header wants them.
struct encode_result {
  std::uint32_t compressed_size = 0;  // bytes given to the sink
  std::uint32_t original_size = 0;    // input bytes read (all of them unless unpackable)
  std::uint16_t crc = 0;              // CRC-16 of the bytes read
  bool unpackable = false;            // the data would not get smaller: store it instead
};

// Compresses the source into the sink. Stops as soon as the output would reach the size
// of the input read so far (result.unpackable); the sink has then had a useless prefix.
// Builds the CRC table first (make_crc_table). Ends the program with
// "Out of memory." when no block buffer of at least 4,096 bytes can be had.
void encode(const encoder_source& source, const encoder_sink& sink, encode_result& result);
// The same on a memory buffer; answers the compressed bytes (meaningless if unpackable).
std::vector<std::uint8_t> encode_buffer(std::span<const std::uint8_t> input, encode_result& result);
void encode_buffer_into(std::span<const std::uint8_t> input, const encoder_sink& sink, encode_result& result);
// The block buffer's size: 16,384 bytes, reduced to size / 10 x 9 while `can_allocate`
// refuses the size; 0 when the size would fall below 4,096.
std::size_t choose_block_size(const std::function<bool(std::size_t)>& can_allocate);

// The pieces of a block header, exposed for tests: the code-length alphabet's frequencies
// over the literal-and-length code lengths, and the writers of the two kinds of lists.
constexpr int literal_alphabet = 510;   // 256 literals and the match lengths 3..256
constexpr int distance_alphabet = 14;   // bit lengths of the distance, 0..13
constexpr int length_alphabet = 19;     // the code-length alphabet
void count_length_frequencies(std::span<const std::uint8_t> literal_lengths,
                              std::span<std::uint32_t> length_frequency);
// Small alphabet: count in `count_bits`, lengths 3 bits or as a unary run; with
// `special` >= 0 a 2-bit count of zero lengths follows the `special`-th length.
void write_small_lengths(bit_writer& writer, std::span<const std::uint8_t> lengths, int count_bits,
                         int special);
// Literal-and-length code lengths, coded with the code-length alphabet's code.
void write_literal_lengths(bit_writer& writer, std::span<const std::uint8_t> literal_lengths,
                           std::span<const std::uint8_t> length_lengths,
                           std::span<const std::uint16_t> length_codes);

// One code as the encoder emitted it, for tests that look at its decisions.
struct emitted_code {
  std::uint16_t code;      // 0..255 literal, 256.. match of length code - 253
  std::uint16_t distance;  // for a match: the match starts distance + 1 bytes back
};
// Sends one block of `codes` (as many as the block buffer takes; answers that count)
// through `writer`, exactly as the encoder sends its blocks.
std::size_t write_block(bit_writer& writer, std::span<const emitted_code> codes);
