// lh5_entropy ARCHIVE...: what the -lh5- data of each archive's first member spends on
// block headers and on codes, and what its codes would take at their exact entropy.
// For each archive one line: the data bytes, the header bits, the code bits as coded
// (whole-bit Huffman codes and the distances' extra bits) and the entropy bits of the same
// codes (each block's literal-and-length and distance-class symbols at -log2 of their
// share in the block, extra bits as they are), with no header at all. A stored member
// counts its bytes in all three. Then the totals over all archives.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

#include "lzh/member_header.h"
#include "tests/lzh/reference_decoder.h"

namespace {
struct spend {
  double data_bytes = 0;
  double header_bits = 0;
  double code_bits = 0;
  double entropy_bits = 0;
};

double entropy_of(const std::map<unsigned, std::uint64_t>& frequency) {
  std::uint64_t total = 0;
  for (const auto& [symbol, count] : frequency) total += count;
  double bits = 0;
  for (const auto& [symbol, count] : frequency)
    bits += static_cast<double>(count) * std::log2(static_cast<double>(total) / static_cast<double>(count));
  return bits;
}

// The bits the reader has taken so far: the bytes it fetched less those still held.
double bits_taken(const REFERENCE_DECODER& reader, std::uint32_t compressed) {
  return 8.0 * static_cast<double>(compressed - reader.compressed) - reader.spare_bits - 16.0;
}

// Walks the blocks of -lh5- data until `original` bytes are accounted for.
spend walk_blocks(const std::vector<std::uint8_t>& data, std::uint32_t original) {
  spend s;
  s.data_bytes = static_cast<double>(data.size());
  const auto compressed = static_cast<std::uint32_t>(data.size());
  REFERENCE_DECODER reader(data.data(), data.size(), compressed);
  std::uint64_t produced = 0;
  while (produced < original) {
    const double before_header = bits_taken(reader, compressed);
    reader.read_block();
    const double after_header = bits_taken(reader, compressed);
    s.header_bits += after_header - before_header;
    std::map<unsigned, std::uint64_t> literal_frequency;
    std::map<unsigned, std::uint64_t> distance_frequency;
    double extra_bits = 0;
    for (std::uint32_t left = reader.block_left; left > 0 && produced < original; --left) {
      const unsigned c = reader.decode(reader.literals);
      ++literal_frequency[c];
      if (c <= 255) {
        ++produced;
        continue;
      }
      const unsigned d = reader.decode(reader.distances);
      ++distance_frequency[d];
      if (d > 1) {
        reader.bits(static_cast<int>(d) - 1);
        extra_bits += d - 1;
      }
      produced += c - 253;
    }
    s.code_bits += bits_taken(reader, compressed) - after_header;
    s.entropy_bits += entropy_of(literal_frequency) + entropy_of(distance_frequency) + extra_bits;
  }
  return s;
}

bool measure_archive(const std::string& path, spend& s) {
  if (!open_archive_input(path) || !read_member_header()) return false;
  const std::string method(reinterpret_cast<const char*>(header_body.data()), 5);
  std::vector<std::uint8_t> data(compressed_size);
  data.resize(input_read(data.data(), data.size()));
  const std::uint32_t original = original_size;
  close_input();
  if (method == "-lh0-") {
    s.data_bytes = static_cast<double>(data.size());
    s.code_bits = s.entropy_bits = 8.0 * static_cast<double>(data.size());
    return true;
  }
  if (method != "-lh5-") return false;
  try {
    s = walk_blocks(data, original);
  } catch (const reference_bad_table&) {
    return false;
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: lh5_entropy ARCHIVE...\n");
    return 2;
  }
  spend total;
  std::printf("%-34s %10s %10s %12s %12s\n", "archive", "bytes", "header B", "codes B", "entropy B");
  for (int i = 1; i < argc; ++i) {
    spend s;
    if (!measure_archive(argv[i], s)) {
      std::fprintf(stderr, "%s: no -lh5- or -lh0- member that reads\n", argv[i]);
      return 1;
    }
    std::printf("%-34s %10.0f %10.1f %12.1f %12.1f\n", argv[i], s.data_bytes, s.header_bits / 8, s.code_bits / 8,
                s.entropy_bits / 8);
    total.data_bytes += s.data_bytes;
    total.header_bits += s.header_bits;
    total.code_bits += s.code_bits;
    total.entropy_bits += s.entropy_bits;
  }
  std::printf("%-34s %10.0f %10.1f %12.1f %12.1f\n", "total", total.data_bytes, total.header_bits / 8,
              total.code_bits / 8, total.entropy_bits / 8);
  return 0;
}
