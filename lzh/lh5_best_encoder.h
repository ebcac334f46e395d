// The tighter -lh5- encoder: matches chosen by optimal parsing under each block's own
// Huffman code lengths (iterated), block boundaries chosen by cost. Slow; for tight fits.
#pragma once
#include <cstdint>
#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "lzh/lh5_encoder.h"

// Compresses `input` as -lh5- data and fills `result` as encode_buffer does: the CRC and
// size of the whole input, the compressed size, and unpackable when the data would not
// get smaller (the answered bytes are then meaningless). The same input always gives the
// same bytes. Builds the CRC table first (make_crc_table).
std::vector<std::uint8_t> encode_buffer_best(std::span<const std::uint8_t> input, encode_result& result);

// The member encoder (see member_encoder in lzh/archive_writer.h) of `korvax6-lzh c --best`:
// reads the whole input and sends encode_buffer_best's bytes to the sink. Answers false,
// having read nothing, for a seekable input of more than best_encoder_input_limit bytes,
// which is left to the one-pass encoder.
constexpr std::uint64_t best_encoder_input_limit = 1u << 30;
bool best_member_encoder(std::FILE* input, const std::string& input_path, const encoder_sink& sink,
                         encode_result& result);

// The code lengths of at most `limit` bits that minimise the coded size of the symbols
// with a nonzero `frequency` (package-merge); answers how many such symbols there are.
// With fewer than two every length stays 0 (a block then names its one symbol instead).
int limited_code_lengths(std::span<const std::uint32_t> frequency, std::span<std::uint8_t> length, int limit);

// The complete code lengths 1..charge.size() - 1 for the symbols with a nonzero `frequency`
// that minimise the coded symbols plus charge[l] for every symbol given length l (what a
// block header spends on sending that length); others get 0. Lengths already in `length`,
// when they form such a code, bound the search, and the answer costs at most as much.
// Answers false, leaving `length` alone, for fewer than two symbols or no such code.
bool charged_code_lengths(std::span<const std::uint32_t> frequency, std::span<const std::uint32_t> charge,
                          std::span<std::uint8_t> length);
