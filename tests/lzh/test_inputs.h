// Inputs the codec's tests make themselves: random bytes of a fixed seed and repetitive
// data with long matches. Only std::mt19937's raw output is used (fixed by the standard).
#pragma once
#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

inline std::vector<std::uint8_t> random_bytes(std::size_t n, std::uint32_t seed) {
  std::mt19937 generator(seed);
  std::vector<std::uint8_t> out(n);
  for (auto& b : out) b = static_cast<std::uint8_t>(generator() >> 24);
  return out;
}

// Runs of few distinct bytes and copies from up to 9,000 bytes back: long matches, copies
// reaching just past the dictionary, and a tree that many strings pass through, where a
// freshly started search differs longest from the true one.
inline std::vector<std::uint8_t> repetitive(std::size_t n, std::uint32_t seed) {
  std::mt19937 g(seed);
  std::vector<std::uint8_t> out;
  out.reserve(n + 1000);
  while (out.size() < n) {
    const unsigned kind = g() % 10;
    if (kind < 3) {
      const std::size_t length = 1 + g() % 600;  // (each draw in its own statement: the
      const auto byte = static_cast<std::uint8_t>(g() % 4);  // order is then fixed)
      out.insert(out.end(), length, byte);
    } else if (kind < 7 && out.size() > 10) {
      const std::size_t distance = 1 + g() % std::min<std::size_t>(out.size(), 9000);
      for (std::size_t k = 3 + g() % 700; k > 0; --k) out.push_back(out[out.size() - distance]);
    } else {
      for (std::size_t k = 1 + g() % 50; k > 0; --k) out.push_back(static_cast<std::uint8_t>(g() % 3));
    }
  }
  out.resize(n);
  return out;
}

