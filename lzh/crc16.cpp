// The CRC-16 table and its update over a run of bytes.
// crc = table[(crc ^ c) & 0xFF] ^ (crc >> 8) for each byte c.
#include "lzh/crc16.h"

std::array<std::uint16_t, 256> crc_table{};

void make_crc_table() {
  for (unsigned i = 0; i < 256; ++i) {
    unsigned r = i;
    for (int k = 0; k < 8; ++k) r = (r & 1) ? (r >> 1) ^ 0xA001u : r >> 1;
    crc_table[i] = static_cast<std::uint16_t>(r);
  }
}

std::uint16_t update_crc(std::uint16_t crc, const std::uint8_t* data, std::size_t length) {
  for (std::size_t i = 0; i < length; ++i)
    crc = static_cast<std::uint16_t>(crc_table[(crc ^ data[i]) & 0xFF] ^ (crc >> 8));
  return crc;
}
