// The CRC-16 table and its update over a run of bytes: sixteen bytes a step through the
// tables, or, where the processor multiplies without carries, 64 or 256 bytes a step by folding.
#include "lzh/crc16.h"

#include "lzh/test_interface.h"

#if defined(__x86_64__)
#include <immintrin.h>
#endif

namespace {
std::array<std::uint16_t, 256> crc_table{};
// crc_step[k][i]: the CRC after byte i and then k zero bytes, from 0 (crc_step[0] is the
// table itself); they let the update take sixteen bytes at a time.
std::array<std::array<std::uint16_t, 256>, 16> crc_step{};

// crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8) for each byte c, sixteen bytes a step.
std::uint16_t update_crc_by_table(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const std::uint8_t* d = data + i;
    crc = static_cast<std::uint16_t>(
        crc_step[15][(d[0] ^ crc) & 0xFF] ^ crc_step[14][d[1] ^ (crc >> 8)] ^ crc_step[13][d[2]] ^
        crc_step[12][d[3]] ^ crc_step[11][d[4]] ^ crc_step[10][d[5]] ^ crc_step[9][d[6]] ^ crc_step[8][d[7]] ^
        crc_step[7][d[8]] ^ crc_step[6][d[9]] ^ crc_step[5][d[10]] ^ crc_step[4][d[11]] ^ crc_step[3][d[12]] ^
        crc_step[2][d[13]] ^ crc_step[1][d[14]] ^ crc_step[0][d[15]]);
  }
  for (; i < length; ++i) crc = static_cast<std::uint16_t>(crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}

#if defined(__x86_64__)
// Folding. Sixteen bytes loaded into a register stand for a polynomial of degree below 128
// whose bit m (byte m / 8, bit m % 8: the order in which the CRC takes the bits) is the
// coefficient of x^(127 - m); its low half L and high half H make it L x^64 + H. A block
// followed by n more bits counts as L x^(n + 64) + H x^n, which is the same modulo the
// CRC's polynomial P as L (x^(n + 64) mod P) + H (x^n mod P): two carry-less products of
// degree below 79 that take the block's place. Data folded so down to sixteen bytes has
// the same remainder, hence the same CRC, as the data; the table finishes it.
// How the update may fold: 0 not at all, 1 sixteen bytes a register, 2 also 64 bytes a
// register (four blocks side by side, 256 bytes a step).
int crc_folding = 0;
struct fold_pair {
  std::uint64_t low, high;  // for L and for H
};
fold_pair fold_by_2048{}, fold_by_512{}, fold_by_384{}, fold_by_256{}, fold_by_128{};

// x^n mod P as the carry-less multiplier wants it. Two 64-bit values with x^e at bit 63 - e
// multiply into x^e at bit 126 - e, one place short of the layout above; so the constant is
// x^(n - 1) mod P, which the product's place makes up for.
std::uint64_t fold_constant(unsigned n) {
  std::uint32_t r = 1;
  for (unsigned i = 1; i < n; ++i) {
    r <<= 1;
    if (r & 0x10000u) r ^= 0x18005u;  // P = x^16 + x^15 + x^2 + 1
  }
  std::uint64_t k = 0;
  for (unsigned e = 0; e < 16; ++e)
    if ((r >> e) & 1u) k |= std::uint64_t{1} << (63 - e);
  return k;
}
fold_pair fold_pair_for(unsigned n) { return {fold_constant(n + 64), fold_constant(n)}; }

[[gnu::target("pclmul,sse2"), gnu::always_inline]] inline __m128i fold_into(__m128i block, __m128i k, __m128i next) {
  const __m128i low = _mm_clmulepi64_si128(block, k, 0x00);
  const __m128i high = _mm_clmulepi64_si128(block, k, 0x11);
  return _mm_xor_si128(_mm_xor_si128(low, high), next);
}
[[gnu::target("pclmul,sse2"), gnu::always_inline]] inline __m128i constants_of(const fold_pair& pair) {
  return _mm_set_epi64x(static_cast<long long>(pair.high), static_cast<long long>(pair.low));
}
[[gnu::target("pclmul,sse2"), gnu::always_inline]] inline __m128i load_16(const std::uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

// At least 64 bytes.
[[gnu::target("pclmul,sse2")]] std::uint16_t update_crc_by_folding(std::uint16_t crc, const std::uint8_t* data,
                                                                  std::size_t length) {
  // A CRC to go on from counts as added to the data's first sixteen bits.
  __m128i x0 = _mm_xor_si128(load_16(data), _mm_cvtsi32_si128(crc));
  __m128i x1 = load_16(data + 16);
  __m128i x2 = load_16(data + 32);
  __m128i x3 = load_16(data + 48);
  data += 64;
  length -= 64;
  const __m128i by_512 = constants_of(fold_by_512);
  for (; length >= 64; data += 64, length -= 64) {
    x0 = fold_into(x0, by_512, load_16(data));
    x1 = fold_into(x1, by_512, load_16(data + 16));
    x2 = fold_into(x2, by_512, load_16(data + 32));
    x3 = fold_into(x3, by_512, load_16(data + 48));
  }
  const __m128i by_128 = constants_of(fold_by_128);
  __m128i x = fold_into(x0, constants_of(fold_by_384), fold_into(x1, constants_of(fold_by_256), fold_into(x2, by_128, x3)));
  for (; length >= 16; data += 16, length -= 16) x = fold_into(x, by_128, load_16(data));
  std::uint8_t folded[16];
  _mm_storeu_si128(reinterpret_cast<__m128i*>(folded), x);
  return update_crc_by_table(update_crc_by_table(0, folded, sizeof folded), data, length);
}

// At least 256 bytes: four registers of four blocks each fold 256 bytes ahead at a time;
// the 256 bytes they end with stand for all before them, and the CRC goes on from theirs.
[[gnu::target("avx512f,vpclmulqdq,pclmul,sse2")]] std::uint16_t update_crc_by_wide_folding(std::uint16_t crc,
                                                                                          const std::uint8_t* data,
                                                                                          std::size_t length) {
  const auto low_k = static_cast<long long>(fold_by_2048.low);
  const auto high_k = static_cast<long long>(fold_by_2048.high);
  const __m512i by_2048 = _mm512_set_epi64(high_k, low_k, high_k, low_k, high_k, low_k, high_k, low_k);
  __m512i x[4];
  for (int i = 0; i < 4; ++i) x[i] = _mm512_loadu_si512(data + 64 * i);
  x[0] = _mm512_xor_si512(x[0], _mm512_zextsi128_si512(_mm_cvtsi32_si128(crc)));
  data += 256;
  length -= 256;
  for (; length >= 256; data += 256, length -= 256) {
    for (int i = 0; i < 4; ++i) {
      const __m512i low = _mm512_clmulepi64_epi128(x[i], by_2048, 0x00);
      const __m512i high = _mm512_clmulepi64_epi128(x[i], by_2048, 0x11);
      x[i] = _mm512_ternarylogic_epi64(low, high, _mm512_loadu_si512(data + 64 * i), 0x96);  // three-way XOR
    }
  }
  alignas(64) std::uint8_t folded[256];
  for (int i = 0; i < 4; ++i) _mm512_store_si512(folded + 64 * i, x[i]);
  const std::uint16_t head = update_crc_by_folding(0, folded, sizeof folded);
  return length >= 64 ? update_crc_by_folding(head, data, length) : update_crc_by_table(head, data, length);
}
#endif
}  // namespace

void make_crc_table() {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    crc_table[i] = static_cast<std::uint16_t>(r);
  }
  crc_step[0] = crc_table;
  for (std::size_t k = 1; k < crc_step.size(); ++k)
    for (unsigned i = 0; i < 256; ++i) {
      const std::uint16_t before = crc_step[k - 1][i];
      crc_step[k][i] = static_cast<std::uint16_t>((before >> 8) ^ crc_table[before & 0xFF]);
    }
#if defined(__x86_64__)
  use_crc_folding(2);
  fold_by_2048 = fold_pair_for(2048);
  fold_by_512 = fold_pair_for(512);
  fold_by_384 = fold_pair_for(384);
  fold_by_256 = fold_pair_for(256);
  fold_by_128 = fold_pair_for(128);
#endif
}

int use_crc_folding(int widest) {
#if defined(__x86_64__)
  crc_folding = 0;
  if (widest >= 1 && __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2")) crc_folding = 1;
  if (widest >= 2 && crc_folding == 1 && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("vpclmulqdq"))
    crc_folding = 2;
  return crc_folding;
#else
  static_cast<void>(widest);
  return 0;
#endif
}

std::uint16_t update_crc(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
#if defined(__x86_64__)
  if (crc_folding == 2 && length >= 256) return update_crc_by_wide_folding(crc, data, length);
  if (crc_folding != 0 && length >= 64) return update_crc_by_folding(crc, data, length);
#endif
  return update_crc_by_table(crc, data, length);
}
