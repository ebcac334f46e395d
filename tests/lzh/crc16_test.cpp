// The CRC-16 of members: the check value, and each way of the update (sixteen bytes a
// step through the tables, 64 or 256 a step by folding) against a bit-at-a-time CRC.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "lzh/crc16.h"
#include "lzh/test_interface.h"

namespace {
std::uint16_t crc_bit_by_bit(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i) {
    crc ^= data[i];
    for (int k = 0; k < 8; ++k) crc = static_cast<std::uint16_t>((crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1);
  }
  return crc;
}

class CRC16_TEST : public testing::TestWithParam<int> {
 protected:
  void SetUp() override { make_crc_table(); }
  void TearDown() override { make_crc_table(); }
};
}  // namespace

TEST_P(CRC16_TEST, EveryLengthAndStartAndCrcToGoOnFromAsBitByBit) {
  if (use_crc_folding(GetParam()) != GetParam())
    GTEST_SKIP() << "this processor has no carry-less multiply of this width";
  std::vector<std::uint8_t> data(1100);
  std::uint32_t seed = 12345;
  for (auto& b : data) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  const std::uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
  EXPECT_EQ(update_crc(0, check, sizeof check), 0xBB3D);
  // Lengths around each step of the fold (16, 64, 256) and the tables' sixteen-byte steps,
  // from starts that do not fall on a word, going on from CRCs of 0, all ones and others.
  for (std::size_t length = 0; length <= 1024; length += (length < 600 ? 1 : 37)) {
    for (std::size_t start : {0u, 1u, 7u, 13u}) {
      const std::uint16_t from = static_cast<std::uint16_t>(length * 40503u + start * 977u);
      for (std::uint16_t crc : {std::uint16_t{0}, std::uint16_t{0xFFFF}, from})
        ASSERT_EQ(update_crc(crc, data.data() + start, length), crc_bit_by_bit(crc, data.data() + start, length))
            << "length " << length << " start " << start << " crc " << crc;
    }
  }
  // In pieces as the extraction goes (8,192-byte chunks and a short last one).
  std::vector<std::uint8_t> big(3 * 8192 + 77);
  for (auto& b : big) b = static_cast<std::uint8_t>((seed = seed * 1103515245u + 12345u) >> 16);
  std::uint16_t pieces = 0;
  for (std::size_t at = 0; at < big.size(); at += 8192)
    pieces = update_crc(pieces, big.data() + at, std::min<std::size_t>(8192, big.size() - at));
  EXPECT_EQ(pieces, crc_bit_by_bit(0, big.data(), big.size()));
  // Zero bytes from 0 stay 0; all 0xFF does not.
  const std::vector<std::uint8_t> zeros(200, 0);
  EXPECT_EQ(update_crc(0, zeros.data(), zeros.size()), 0);
  const std::vector<std::uint8_t> ones(200, 0xFF);
  EXPECT_EQ(update_crc(0, ones.data(), ones.size()), crc_bit_by_bit(0, ones.data(), ones.size()));
  EXPECT_NE(update_crc(0, ones.data(), ones.size()), 0);
}

INSTANTIATE_TEST_SUITE_P(WAYS, CRC16_TEST, testing::Values(0, 1, 2), [](const testing::TestParamInfo<int>& info) {
  return info.param == 0 ? "Tables" : info.param == 1 ? "Folding" : "WideFolding";
});
