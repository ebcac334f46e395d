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
constexpr unsigned literal_length_table_bits = 12;
constexpr unsigned small_table_bits = 8;

// Starts the decoding of the member whose compressed data the input is positioned at.
void decode_start();
// Writes exactly `buffer.size()` (at most 8,192) original bytes at positions 0 onward.
// The buffer is the dictionary: it must start an array of 8,192 bytes (matches read all of
// it), the same one at every call, and every call but the last must ask for 8,192 bytes.
// "Bad table" (through lzh_fatal) when a block's code lengths are unusable.
void decode(std::span<std::uint8_t> buffer);
