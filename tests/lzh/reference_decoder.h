// Test-only reference for the -lh5- decoder (never part of the program): a plain reader of
// one bit at a time, and the outcome of a member decoded by it or by the codec, compared.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "lzh/member_header.h"

// What the reference throws where the codec says "Bad table".
struct reference_bad_table {};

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

  REFERENCE_DECODER(const std::uint8_t* d, std::size_t n, std::uint32_t c) : data(d), size(n), compressed(c) {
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
      if (length > 16) throw reference_bad_table{};
      ++c.count[length];
    }
    for (int l = 1; l <= 16; ++l) {
      room = room * 2 - c.count[l];
      if (room < 0) throw reference_bad_table{};
    }
    bool all_zero = c.count[0] == c.lengths.size();
    if (room != 0 && !all_zero) throw reference_bad_table{};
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
      if (s >= symbols) throw reference_bad_table{};
      c.single = static_cast<int>(s);
      return;
    }
    unsigned i = 0;
    while (i < sent) {
      unsigned length = window >> 13;
      if (length == 7) {
        for (std::uint16_t mask = 1u << 12; mask != 0 && (window & mask); mask >>= 1) ++length;
      }
      if (length > 16) throw reference_bad_table{};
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
      if (s >= 510) throw reference_bad_table{};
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


// A member's data decoded by one of the two: the bytes written (whole chunks of 8,192 bytes
// up to an error, as the extraction writes them) and the error's text, if any.
struct decode_outcome {
  std::vector<std::uint8_t> bytes;
  std::string error;
  bool operator==(const decode_outcome&) const = default;
};

// The reference's outcome for `original` bytes from `size` bytes of data, of which the
// member's compressed size claims `compressed` (bytes past the data read as 0).
inline decode_outcome reference_outcome(const std::uint8_t* data, std::size_t size, std::uint32_t compressed,
                                        std::uint32_t original) {
  REFERENCE_DECODER reference(data, size, compressed);
  decode_outcome outcome;
  try {
    for (std::uint32_t left = original; left > 0;) {
      const std::uint32_t k = left < 8192 ? left : 8192;
      reference.produce(k, outcome.bytes);
      left -= k;
    }
  } catch (const reference_bad_table&) {
    outcome.error = "Bad table";
    outcome.bytes.resize(outcome.bytes.size() / 8192 * 8192);  // only whole chunks were written
  }
  return outcome;
}

// The codec's outcome for the same: `data` is put after `lead` bytes of input that are read
// first, so that the ends of the input buffer fall where the test wants them. The codec's
// error hook must throw a type whose text `error_text` gets.
template <typename ERROR_TYPE>
decode_outcome codec_outcome(const std::uint8_t* data, std::size_t size, std::uint32_t compressed,
                             std::uint32_t original, std::size_t lead = 0, const char* method = "-lh5-") {
  std::vector<std::uint8_t> input(lead, 0xA5);
  input.insert(input.end(), data, data + size);
  open_input_memory(input.data(), input.size());
  std::vector<std::uint8_t> skipped(lead);
  input_read(skipped.data(), lead);
  header_body.fill(0);
  for (int i = 0; i < 5; ++i) header_body[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(method[i]);
  compressed_size = compressed;
  original_size = original;
  decode_outcome outcome;
  try {
    extract_member_data(nullptr, &outcome.bytes);
  } catch (const ERROR_TYPE& e) {
    outcome.error = e.text;
  }
  close_input();
  return outcome;
}
