// The sizes of the Huffman decoding tables: the longest code -lh5- allows and the tree
// nodes shared by every alphabet (two per symbol of the largest one, less one).
#pragma once

constexpr unsigned max_code_length = 16;
constexpr unsigned tree_node_count = 2 * 510 - 1;  // 1,019
