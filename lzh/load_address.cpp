// The load-address parser: "SEGMENT:OFFSET" in hexadecimal, forgiving as the member
// writer needs it ("5000:0" gives segment 0x5000, offset 0).
#include "lzh/load_address.h"

load_address parse_load_address(std::string_view text) {
  load_address result;
  std::uint16_t accumulator = 0;
  for (const char c : text) {
    if (c == ':') {
      result.segment = accumulator;
      accumulator = 0;
      continue;
    }
    unsigned digit = 0;
    if (c >= '0' && c <= '9') digit = static_cast<unsigned>(c - '0');
    else if (c >= 'A' && c <= 'F') digit = static_cast<unsigned>(c - 'A' + 10);
    else if (c >= 'a' && c <= 'f') digit = static_cast<unsigned>(c - 'a' + 10);
    accumulator = static_cast<std::uint16_t>((accumulator << 4) | digit);
  }
  result.offset = accumulator;
  return result;
}
