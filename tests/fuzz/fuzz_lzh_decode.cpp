// Fuzz target for the member reader and the -lh5- decoder, in memory: arbitrary bytes as an
// archive, as raw compressed data also decoded by a plain bit-by-bit reference, or as
// tokens written into valid blocks whose decoding must give their expansion.
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/member_header.h"
#include "tests/lzh/decoder_streams.h"

namespace {
struct codec_error {
  std::string text;
};
void throw_codec_error(const std::string& text) { throw codec_error{text}; }
void ignore_message(const std::string&) {}

// The work of one input is bounded: a member never produces more than this.
constexpr std::uint32_t largest_output = 1u << 16;  // eight calls of the decoder

// The reference: the 16-bit window with its spare byte, canonical codes decoded one bit at
// a time, matches copied byte by byte in an 8,192-byte ring. It refuses the same code
// lengths (above 16, or not a complete code unless all are zero) and out-of-alphabet
// single symbols.
struct REFERENCE_DECODER {
  const std::uint8_t* data;
  std::size_t size;
  std::size_t position = 0;
  std::uint32_t compressed;
  std::uint16_t window = 0;
  std::uint8_t spare = 0;
  int spare_bits = 0;

  REFERENCE_DECODER(const std::uint8_t* d, std::size_t n) : data(d), size(n), compressed(static_cast<std::uint32_t>(n)) {
    take(16);
  }
  void take(int n) {
    window = static_cast<std::uint16_t>(window << n);
    while (n > spare_bits) {
      n -= spare_bits;
      window = static_cast<std::uint16_t>(window | spare << n);
      if (compressed != 0) {
        --compressed;
        spare = position < size ? data[position++] : 0;
      } else {
        spare = 0;
      }
      spare_bits = 8;
    }
    spare_bits -= n;
    window = static_cast<std::uint16_t>(window | spare >> spare_bits);
  }
  unsigned bits(int n) {
    if (n == 0) return 0;
    const unsigned value = window >> (16 - n);
    take(n);
    return value;
  }

  struct code {
    std::array<unsigned, 17> count{};
    std::vector<unsigned> symbols;  // by length, then symbol
    int single = -1;                // one-symbol form: every code is it, 0 bits
    std::vector<unsigned> lengths;
  };
  static void build(code& c) {
    c.count.fill(0);
    c.symbols.clear();
    long long room = 1;
    for (unsigned length : c.lengths) {
      if (length > 16) throw codec_error{"Bad table"};
      ++c.count[length];
    }
    for (int l = 1; l <= 16; ++l) {
      room = room * 2 - c.count[l];
      if (room < 0) throw codec_error{"Bad table"};
    }
    bool all_zero = c.count[0] == c.lengths.size();
    if (room != 0 && !all_zero) throw codec_error{"Bad table"};
    if (all_zero) c.single = 0;
    for (int l = 1; l <= 16; ++l)
      for (unsigned s = 0; s < c.lengths.size(); ++s)
        if (c.lengths[s] == static_cast<unsigned>(l)) c.symbols.push_back(s);
  }
  unsigned decode(const code& c) {
    if (c.single >= 0) return static_cast<unsigned>(c.single);
    unsigned value = 0, first = 0, index = 0;
    for (int l = 1; l <= 16; ++l) {
      value |= bits(1);
      if (value - first < c.count[l]) return c.symbols[index + value - first];
      index += c.count[l];
      first = (first + c.count[l]) << 1;
      value <<= 1;
    }
    std::abort();  // a complete code always ends within 16 bits
  }
  void read_small(code& c, unsigned symbols, int count_bits, bool zero_run) {
    c.single = -1;
    c.lengths.assign(symbols, 0);
    const unsigned sent = bits(count_bits);
    if (sent == 0) {
      const unsigned s = bits(count_bits);
      if (s >= symbols) throw codec_error{"Bad table"};
      c.single = static_cast<int>(s);
      return;
    }
    unsigned i = 0;
    while (i < sent) {
      unsigned length = window >> 13;
      if (length == 7) {
        for (std::uint16_t mask = 1u << 12; mask != 0 && (window & mask); mask >>= 1) ++length;
      }
      if (length > 16) throw codec_error{"Bad table"};
      take(length < 7 ? 3 : static_cast<int>(length) - 3);
      if (i < symbols) c.lengths[i] = length;
      ++i;
      if (zero_run && i == 3)
        for (unsigned z = bits(2); z > 0; --z, ++i)
          if (i < symbols) c.lengths[i] = 0;
    }
    build(c);
  }
  code lengths_code, literals, distances;
  std::uint32_t block_left = 0;
  void read_block() {
    block_left = bits(16);
    if (block_left == 0) block_left = 0x10000;
    read_small(lengths_code, 19, 5, true);
    literals.single = -1;
    literals.lengths.assign(510, 0);
    const unsigned sent = bits(9);
    if (sent == 0) {
      const unsigned s = bits(9);
      if (s >= 510) throw codec_error{"Bad table"};
      literals.single = static_cast<int>(s);
    } else {
      unsigned i = 0;
      while (i < sent) {
        const unsigned s = decode(lengths_code);
        unsigned zeros = 0;
        if (s == 0) zeros = 1;
        else if (s == 1) zeros = bits(4) + 3;
        else if (s == 2) zeros = bits(9) + 20;
        if (s <= 2) {
          for (; zeros > 0 && i < sent; --zeros, ++i) if (i < 510) literals.lengths[i] = 0;
        } else {
          if (i < 510) literals.lengths[i] = s - 2;
          ++i;
        }
      }
      build(literals);
    }
    read_small(distances, 14, 4, false);
  }
  std::array<std::uint8_t, 8192> ring{};
  std::uint32_t out_position = 0;
  std::uint32_t pending = 0, copy_from = 0;
  void put(std::uint8_t b, std::vector<std::uint8_t>& out) {
    ring[out_position] = b;
    out_position = (out_position + 1) & 8191;
    out.push_back(b);
  }
  // Produces `n` more bytes.
  void produce(std::uint32_t n, std::vector<std::uint8_t>& out) {
    const std::size_t goal = out.size() + n;
    while (out.size() < goal) {
      if (pending > 0) {
        --pending;
        const std::uint8_t b = ring[copy_from];
        copy_from = (copy_from + 1) & 8191;
        put(b, out);
        continue;
      }
      if (block_left == 0) read_block();
      --block_left;
      const unsigned c = decode(literals);
      if (c <= 255) {
        put(static_cast<std::uint8_t>(c), out);
        continue;
      }
      unsigned d = decode(distances);
      if (d > 1) d = (1u << (d - 1)) + bits(static_cast<int>(d) - 1);
      pending = c - 253;
      copy_from = (out_position - d - 1) & 8191;
    }
  }
};

void run_raw(const std::uint8_t* data, std::size_t size) {
  // Byte 1 picks the method, bytes 2-4 the original size, the rest is the data.
  if (size < 5) return;
  header_body.fill(0);
  const char* method = (data[1] % 3 == 0) ? "-lh5-" : (data[1] % 3 == 1) ? "-lh4-" : "-lh0-";
  for (int i = 0; i < 5; ++i) header_body[i] = static_cast<std::uint8_t>(method[i]);
  const std::uint32_t original = static_cast<std::uint32_t>(data[2] | data[3] << 8 | data[4] << 16) % largest_output;
  original_size = original;
  open_input_memory(data + 5, size - 5);
  compressed_size = static_cast<std::uint32_t>(size - 5);
  std::vector<std::uint8_t> ours;
  std::string our_error;
  try {
    extract_member_data(nullptr, &ours);
  } catch (const codec_error& e) {
    our_error = e.text;
  }
  if (method[3] == '0') return;

  // The reference, in the same chunks of 8,192 bytes.
  REFERENCE_DECODER reference(data + 5, size - 5);
  std::vector<std::uint8_t> theirs;
  std::string their_error;
  try {
    for (std::uint32_t left = original; left > 0;) {
      const std::uint32_t k = left < 8192 ? left : 8192;
      std::vector<std::uint8_t> chunk;
      reference.produce(k, chunk);
      theirs.insert(theirs.end(), chunk.begin(), chunk.end());
      left -= k;
    }
  } catch (const codec_error& e) {
    their_error = e.text;
    theirs.resize(theirs.size() / 8192 * 8192);  // only whole chunks were written
  }
  if (ours != theirs || our_error != their_error) std::abort();
}

// Valid streams: bytes become tokens (a byte of 0xFF ends a block), from nine literals and
// eight match lengths, so that a block has at most the test writer's 17 codes.
void run_tokens(const std::uint8_t* data, std::size_t size) {
  static constexpr unsigned lengths[8] = {3, 4, 5, 8, 16, 64, 200, 256};
  std::vector<std::vector<test_token>> blocks(1);
  std::size_t produced = 0;
  for (std::size_t i = 0; i < size && produced < largest_output; ++i) {
    const std::uint8_t b = data[i];
    if (b == 0xFF) {
      if (!blocks.back().empty()) blocks.emplace_back();
      continue;
    }
    if (!(b & 0x80) || produced == 0 || i + 2 >= size) {
      blocks.back().push_back(literal('a' + (b & 0x7F) % 9));
      ++produced;
      continue;
    }
    const unsigned far = static_cast<unsigned>(data[i + 1] | data[i + 2] << 8) & 0x1FFF;
    const unsigned limit = static_cast<unsigned>(produced < 8192 ? produced : 8192);
    blocks.back().push_back(match(lengths[b & 7], far % limit));
    produced += lengths[b & 7];
    i += 2;
  }
  if (blocks.back().empty()) blocks.pop_back();
  if (blocks.empty()) return;
  TEST_BITS_WRITER bits;
  std::vector<std::uint8_t> expected;
  for (const auto& block : blocks) {
    put_block(bits, block);
    expand_tokens(block, expected);
  }
  const std::vector<std::uint8_t> stream = bits.finish();
  header_body.fill(0);
  for (int i = 0; i < 5; ++i) header_body[i] = static_cast<std::uint8_t>("-lh5-"[i]);
  original_size = static_cast<std::uint32_t>(expected.size());
  open_input_memory(stream.data(), stream.size());
  compressed_size = static_cast<std::uint32_t>(stream.size());
  std::vector<std::uint8_t> ours;
  extract_member_data(nullptr, &ours);  // a valid stream: any codec error is a fault
  if (ours != expected) std::abort();
}

void run_archive(const std::uint8_t* data, std::size_t size) {
  open_input_memory(data, size);
  for (int member = 0; member < 4 && read_member_header(); ++member) {
    if (original_size > largest_output) original_size = largest_output;
    if (!extract_member_data(nullptr, nullptr)) break;
  }
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  lzh_error_hook = throw_codec_error;
  lzh_message_hook = ignore_message;
  make_crc_table();
  if (size > 0 && data[0] % 4 == 2) {
    try {
      run_tokens(data + 1, size - 1);
    } catch (const codec_error&) {
      std::abort();
    }
    close_input();
    return 0;
  }
  try {
    if (size > 0 && (data[0] & 1)) {
      run_raw(data, size);
    } else if (size > 0) {
      run_archive(data + 1, size - 1);  // "Bad table", "Header sum error", "Can't read" are outcomes
    }
  } catch (const codec_error&) {
  }
  close_input();
  return 0;
}
