// The load address of a member ("5000:0"): the segment and offset that the firmware
// decompresses the module to, stored in the header's date/time and following field.
#pragma once
#include <cstdint>
#include <string_view>

struct load_address {
  std::uint16_t segment = 0;
  std::uint16_t offset = 0;
};

// Hexadecimal digits shift into a 16-bit accumulator (any other character counts as 0);
// a ':' moves the accumulator into the segment and starts the offset afresh.
load_address parse_load_address(std::string_view text);
