// A narrow window into the codec for its tests (the program itself never calls these): the
// encoder's emitted codes, the decoder's tree nodes, the chunk counts, the CRC's two ways.
#pragma once
#include <cstdint>
#include <vector>

struct emitted_code;  // lzh/lh5_encoder.h

// While `trace` is set, every code the encoder emits is appended to it; null stops it.
void trace_encoder_codes(std::vector<emitted_code>* trace);

// The children of a node of the decoding trees, as the last table built left them.
std::uint16_t tree_left_child(unsigned node);
std::uint16_t tree_right_child(unsigned node);

// The chunks the last extraction wrote and the largest of them.
struct extraction_chunks {
  std::uint32_t count = 0;
  std::uint32_t largest = 0;
};
extraction_chunks last_extraction_chunks();

// How wide the CRC update may fold: 0 not (the tables), 1 sixteen bytes a register, 2 also
// 64 bytes a register; where the processor lacks the instructions, the widest it has.
// Answers the way now in effect. make_crc_table chooses the widest again.
int use_crc_folding(int widest);
