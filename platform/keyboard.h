// The key byte stream: one byte per ordinary key, 0 and the scan code for an extended key.
// The terminal backend fills it from the terminal; headless tests script it.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string_view>

std::uint8_t read_key_byte();  // waits for a byte (renders the screen first)
bool key_waiting();            // true when a byte can be read without waiting; loses nothing

// A pause of about `milliseconds` between two polls of key_waiting (and the mouse), so
// that a polling loop does not keep a processor busy.
void wait_milliseconds(int milliseconds);

// Headless scripting: bytes that read_key_byte will return, in order.
void push_key_bytes(std::string_view bytes);
void push_key_byte(std::uint8_t byte);
void push_extended_key(std::uint8_t scan_code);  // 0, scan code
void clear_key_bytes();
std::size_t pending_key_bytes();

// Thrown by read_key_byte when headless and the script is used up.
struct key_script_exhausted : std::runtime_error {
  key_script_exhausted() : std::runtime_error("headless key script exhausted") {}
};

// Key bytes of the ordinary keys the program names. A 0 byte announces an extended key,
// whose scan code follows.
namespace key {
constexpr std::uint8_t extended = 0;
constexpr std::uint8_t ctrl_a = 1, backspace = 8, tab = 9, enter = 13, escape = 27;
// The code that asks a MENU_BOX or SELECT_BOX for its highlighted entry instead of moving it.
constexpr std::uint8_t query = 7;
}  // namespace key

// Scan codes used by the program.
namespace scan {
constexpr std::uint8_t home = 71, up = 72, page_up = 73, left = 75, right = 77, end = 79,
                       down = 80, page_down = 81, insert = 82, del = 83;
constexpr std::uint8_t f1 = 0x3B, f2 = 0x3C, f3 = 0x3D, f4 = 0x3E;
constexpr std::uint8_t alt_f = 0x21, alt_t = 0x14, alt_h = 0x23, alt_x = 0x2D, alt_e = 0x12,
                       alt_i = 0x17, alt_c = 0x2E, alt_v = 0x2F, alt_b = 0x30;
constexpr std::uint8_t alt_right = 0x9D;
}  // namespace scan
