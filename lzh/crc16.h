// The CRC-16 of LZH members: reflected polynomial 0xA001, initial value 0, no final XOR.
// The table is built before every extraction and every compression.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

void make_crc_table();
std::uint16_t update_crc(std::uint16_t crc, const std::uint8_t* data, std::size_t length);
