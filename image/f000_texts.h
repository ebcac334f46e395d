// The texts of the F000 image: version, power-on message, information and BIOS ID,
// and the program's copy of the power-on message.
#pragma once
#include <array>
#include <cstdint>
#include <string>

extern std::array<char, 80> bios_message;  // at most 79 characters and a zero

constexpr std::uint16_t version_text_offset = 0xE061;
constexpr std::uint16_t message_length_offset = 0xE0C0;
constexpr std::uint16_t message_text_offset = 0xE0C1;
constexpr std::uint16_t information_text_offset = 0xEC71;
constexpr std::uint16_t bios_id_text_offset = 0xECE0;

std::string f000_text(std::uint16_t offset, std::size_t limit = 255);  // zero-terminated text
void read_bios_message();
