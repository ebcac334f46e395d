// The -lh5- decoder (also used for -lh4-): block headers with their three code-length
// lists, literal-and-length and distance codes, matches over the 8,192-byte dictionary.
#pragma once
#include <array>
#include <cstdint>
#include <span>

constexpr unsigned dictionary_size = 8192;
constexpr unsigned literal_length_symbols = 510;  // 0-255 literals, c >= 256: length c - 253
constexpr unsigned distance_symbols = 14;
constexpr unsigned code_length_symbols = 19;
constexpr unsigned literal_length_table_bits = 11;
constexpr unsigned small_table_bits = 8;

// Starts the decoding of the member whose compressed data the input is positioned at.
void decode_start();
// The next `count` (1 to 65,536) original bytes of the member, decoded into the decoder's
// window; they stay valid until the next call. The window's history starts as zeros, so a
// damaged stream that reaches back before the first byte reads zeros. Codes are read only
// as far as the bytes asked for need them, so a block header (and its "Bad table", through
// lzh_fatal) is read by the call that needs its first code.
std::span<const std::uint8_t> decode_next(std::uint32_t count);
