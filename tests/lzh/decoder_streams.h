// Test-only makers of compressed streams and member headers: a tiny MSB-first bit writer,
// blocks with explicit code lengths, and level-1 members around given data.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "lzh/crc16.h"

struct TEST_BITS_WRITER {
  std::vector<std::uint8_t> bytes;
  std::uint32_t pending = 0;
  unsigned pending_bits = 0;
  void put(std::uint32_t value, unsigned count) {
    for (unsigned i = count; i > 0; --i) {
      pending = (pending << 1) | ((value >> (i - 1)) & 1u);
      if (++pending_bits == 8) {
        bytes.push_back(static_cast<std::uint8_t>(pending));
        pending = 0;
        pending_bits = 0;
      }
    }
  }
  std::vector<std::uint8_t> finish() {
    if (pending_bits) put(0, 8 - pending_bits);
    return bytes;
  }
};

// Canonical codes from lengths: shorter codes first, increasing symbols within a length.
inline std::vector<std::uint32_t> canonical_codes(const std::vector<unsigned>& lengths) {
  std::vector<std::uint32_t> codes(lengths.size(), 0);
  std::uint32_t code = 0;
  for (unsigned length = 1; length <= 16; ++length) {
    for (std::size_t s = 0; s < lengths.size(); ++s)
      if (lengths[s] == length) codes[s] = code++;
    code <<= 1;
  }
  return codes;
}

// A code length as the small lists send it: 3 bits up to 6, else 111, L - 7 ones and a 0.
inline void put_small_length(TEST_BITS_WRITER& bits, unsigned length) {
  if (length <= 6) {
    bits.put(length, 3);
  } else {
    bits.put(7, 3);
    for (unsigned i = 7; i < length; ++i) bits.put(1, 1);
    bits.put(0, 1);
  }
}

// One token of a block: a literal byte, or a match of `length` (3-256) at `distance`
// (the match starts distance + 1 bytes back).
struct test_token {
  bool match = false;
  unsigned value = 0;     // the literal
  unsigned length = 0;
  unsigned distance = 0;
};
inline test_token literal(unsigned byte) { return {false, byte, 0, 0}; }
inline test_token match(unsigned length, unsigned distance) { return {true, 0, length, distance}; }

inline unsigned bit_length(unsigned value) {
  unsigned k = 0;
  while (value >> k) ++k;
  return k;
}

// Complete lengths for the used symbols of an alphabet: the first used symbol 1, the next
// 2, ..., the last two equal (a unary code). Empty when fewer than two are used.
inline std::vector<unsigned> unary_lengths(const std::vector<bool>& used) {
  std::vector<unsigned> lengths(used.size(), 0);
  std::vector<std::size_t> symbols;
  for (std::size_t s = 0; s < used.size(); ++s)
    if (used[s]) symbols.push_back(s);
  if (symbols.size() < 2) return {};
  for (std::size_t i = 0; i < symbols.size(); ++i)
    lengths[symbols[i]] = static_cast<unsigned>(i + 1 < symbols.size() ? i + 1 : i);
  return lengths;
}

inline std::size_t sent_count(const std::vector<unsigned>& lengths) {
  std::size_t n = lengths.size();
  while (n > 0 && lengths[n - 1] == 0) --n;
  return n;
}

// The literal-and-length and distance symbols the tokens use.
inline void used_symbols(const std::vector<test_token>& tokens, std::vector<bool>& c_used, std::vector<bool>& p_used) {
  c_used.assign(510, false);
  p_used.assign(14, false);
  for (const auto& t : tokens) {
    if (t.match) {
      c_used[t.length + 253] = true;
      p_used[bit_length(t.distance)] = true;
    } else {
      c_used[t.value] = true;
    }
  }
}

// Writes one block of tokens with the literal-and-length and distance code lengths given
// (510 and 14 of them, complete codes, every symbol of the tokens among them), or with the
// one-symbol form where a list is empty (the symbol then is the tokens' only one).
inline void put_block_with_lengths(TEST_BITS_WRITER& bits, const std::vector<test_token>& tokens,
                                   const std::vector<unsigned>& c_lengths, const std::vector<unsigned>& p_lengths) {
  std::vector<bool> c_used, p_used;
  used_symbols(tokens, c_used, p_used);
  bits.put(static_cast<std::uint32_t>(tokens.size()), 16);
  std::vector<std::uint32_t> c_codes;
  unsigned single_c = 0;
  if (c_lengths.empty()) {
    for (unsigned s = 0; s < 510; ++s)
      if (c_used[s]) single_c = s;
    bits.put(0, 5);
    bits.put(0, 5);
    bits.put(0, 9);
    bits.put(single_c, 9);
  } else {
    // The code-length alphabet: symbol 0 for each zero length, L + 2 for length L.
    std::vector<bool> t_used(19, false);
    const std::size_t c_sent = sent_count(c_lengths);
    for (std::size_t s = 0; s < c_sent; ++s) t_used[c_lengths[s] == 0 ? 0 : c_lengths[s] + 2] = true;
    const std::vector<unsigned> t_lengths = unary_lengths(t_used);
    std::vector<std::uint32_t> t_codes;
    unsigned single_t = 0;
    if (t_lengths.empty()) {
      for (unsigned s = 0; s < 19; ++s)
        if (t_used[s]) single_t = s;
      bits.put(0, 5);
      bits.put(single_t, 5);
    } else {
      const std::size_t t_sent = sent_count(t_lengths);
      bits.put(static_cast<std::uint32_t>(t_sent), 5);
      for (std::size_t i = 0; i < t_sent; ++i) {
        put_small_length(bits, t_lengths[i]);
        if (i == 2) bits.put(0, 2);
      }
      t_codes = canonical_codes(t_lengths);
    }
    bits.put(static_cast<std::uint32_t>(c_sent), 9);
    for (std::size_t s = 0; s < c_sent; ++s) {
      const unsigned t = c_lengths[s] == 0 ? 0 : c_lengths[s] + 2;
      if (!t_lengths.empty()) bits.put(t_codes[t], t_lengths[t]);
    }
    c_codes = canonical_codes(c_lengths);
  }
  std::vector<std::uint32_t> p_codes;
  if (p_lengths.empty()) {
    unsigned single_p = 0;
    for (unsigned s = 0; s < 14; ++s)
      if (p_used[s]) single_p = s;
    bits.put(0, 4);
    bits.put(single_p, 4);
  } else {
    const std::size_t p_sent = sent_count(p_lengths);
    bits.put(static_cast<std::uint32_t>(p_sent), 4);
    for (std::size_t i = 0; i < p_sent; ++i) put_small_length(bits, p_lengths[i]);
    p_codes = canonical_codes(p_lengths);
  }
  for (const auto& t : tokens) {
    const unsigned c = t.match ? t.length + 253 : t.value;
    if (!c_lengths.empty()) bits.put(c_codes[c], c_lengths[c]);
    if (!t.match) continue;
    const unsigned k = bit_length(t.distance);
    if (!p_lengths.empty()) bits.put(p_codes[k], p_lengths[k]);
    if (k > 1) bits.put(t.distance & ((1u << (k - 1)) - 1), k - 1);
  }
}

// Writes one block of tokens (at most 17 different literal-and-length codes).
inline void put_block(TEST_BITS_WRITER& bits, const std::vector<test_token>& tokens) {
  std::vector<bool> c_used, p_used;
  used_symbols(tokens, c_used, p_used);
  put_block_with_lengths(bits, tokens, unary_lengths(c_used), unary_lengths(p_used));
}

// What the tokens mean: the reference expansion.
inline void expand_tokens(const std::vector<test_token>& tokens, std::vector<std::uint8_t>& out) {
  for (const auto& t : tokens) {
    if (!t.match) {
      out.push_back(static_cast<std::uint8_t>(t.value));
      continue;
    }
    for (unsigned i = 0; i < t.length; ++i) out.push_back(out[out.size() - t.distance - 1]);
  }
}

// A stream of the given blocks (each with its unary code lengths) and their expansion.
inline std::vector<std::uint8_t> block_stream(const std::vector<std::vector<test_token>>& blocks) {
  TEST_BITS_WRITER bits;
  for (const auto& b : blocks) put_block(bits, b);
  return bits.finish();
}
inline std::vector<std::uint8_t> expand(const std::vector<std::vector<test_token>>& blocks) {
  std::vector<std::uint8_t> out;
  for (const auto& b : blocks) expand_tokens(b, out);
  return out;
}

// A level-1 member (no extended headers) around `data`, with the given method and CRC
// field; the name is "original.bin". The checksum is right unless `checksum_delta` is set.
inline std::vector<std::uint8_t> make_member(const std::string& method, const std::vector<std::uint8_t>& data,
                                             std::uint32_t original, std::uint16_t crc, int checksum_delta = 0) {
  const std::string name = "original.bin";
  const std::size_t n = name.size();
  std::vector<std::uint8_t> body;
  auto put32 = [&](std::uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
  };
  body.insert(body.end(), method.begin(), method.end());
  put32(static_cast<std::uint32_t>(data.size()));
  put32(original);
  put32(0x50000000u);  // load offset 0, segment 0x5000
  body.push_back(0x20);
  body.push_back(0x01);
  body.push_back(static_cast<std::uint8_t>(n));
  body.insert(body.end(), name.begin(), name.end());
  body.push_back(static_cast<std::uint8_t>(crc));
  body.push_back(static_cast<std::uint8_t>(crc >> 8));
  body.push_back(0x20);
  body.push_back(0);
  body.push_back(0);
  std::uint8_t sum = 0;
  for (auto b : body) sum = static_cast<std::uint8_t>(sum + b);
  std::vector<std::uint8_t> member;
  member.push_back(static_cast<std::uint8_t>(body.size()));
  member.push_back(static_cast<std::uint8_t>(sum + checksum_delta));
  member.insert(member.end(), body.begin(), body.end());
  member.insert(member.end(), data.begin(), data.end());
  return member;
}

inline std::uint16_t crc_of(const std::vector<std::uint8_t>& data) {
  make_crc_table();
  return update_crc(0, data.data(), data.size());
}
