// The CRC-16 table and its update over a run of bytes.
// crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8) for each byte c, sixteen bytes a step.
#include "lzh/crc16.h"

namespace {
std::array<std::uint16_t, 256> crc_table{};
// crc_step[k][i]: the CRC after byte i and then k zero bytes, from 0 (crc_step[0] is the
// table itself); they let the update take sixteen bytes at a time.
std::array<std::array<std::uint16_t, 256>, 16> crc_step{};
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
}

std::uint16_t update_crc(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  std::size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    const std::uint8_t* d = data + i;
    crc = static_cast<std::uint16_t>(
        crc_step[15][(d[0] ^ crc) & 0xFF] ^ crc_step[14][d[1] ^ (crc >> 8)] ^ crc_step[13][d[2]] ^
        crc_step[12][d[3]] ^ crc_step[11][d[4]] ^ crc_step[10][d[5]] ^ crc_step[9][d[6]] ^ crc_step[8][d[7]] ^
        crc_step[7][d[8]] ^ crc_step[6][d[9]] ^ crc_step[5][d[10]] ^ crc_step[4][d[11]] ^ crc_step[3][d[12]] ^
        crc_step[2][d[13]] ^ crc_step[1][d[14]] ^ crc_step[0][d[15]]);
  }
  for (; i < length; ++i)
    crc = static_cast<std::uint16_t>(crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}
