// Terminal input to key bytes and mouse driver events: decoded function keys, characters,
// Alt letters and digits, the escape sequences left undecoded, and mouse reports.
#include "platform/key_translation.h"

#include <array>
#include <utility>

#include "platform/cell_style.h"
#include "platform/keyboard.h"
#include "platform/mouse_driver.h"

namespace {
constexpr char esc = 0x1B;

std::string extended(std::uint8_t scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

struct named_key {
  std::string_view name;
  std::uint8_t scan_code;
};

// Function keys as the terminal library names them, with their scan codes.
constexpr std::array<named_key, 18> extended_keys = {{
    {"KEY_UP", scan::up},          {"KEY_DOWN", scan::down},        {"KEY_LEFT", scan::left},
    {"KEY_RIGHT", scan::right},    {"KEY_HOME", scan::home},        {"KEY_END", scan::end},
    {"KEY_PPAGE", scan::page_up},  {"KEY_NPAGE", scan::page_down},  {"KEY_IC", scan::insert},
    {"KEY_DC", scan::del},         {"KEY_F(1)", scan::f1},          {"KEY_F(2)", scan::f2},
    {"KEY_F(3)", scan::f3},        {"KEY_F(4)", scan::f4},
    // The corner keys of the keypad: 7 Home, 9 PgUp, 1 End, 3 PgDn.
    {"KEY_A1", scan::home},        {"KEY_A3", scan::page_up},       {"KEY_C1", scan::end},
    {"KEY_C3", scan::page_down},
}};

// Alt scan codes of the letters A-Z (the digits' codes run from 0x78 for 1 to 0x81 for 0).
constexpr std::array<std::uint8_t, 26> alt_letters = {
    0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17, 0x24, 0x25, 0x26, 0x32,  // A-M
    0x31, 0x18, 0x19, 0x10, 0x13, 0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C,  // N-Z
};

constexpr bool is_final_byte(char32_t c) { return c >= 0x40 && c <= 0x7E; }
constexpr bool is_parameter_or_intermediate(char32_t c) { return c >= 0x20 && c <= 0x3F; }
constexpr std::size_t longest_sequence = 16;

// Control sequence after "Esc [": parameters, then the final character.
std::string csi_bytes(std::u32string_view body) {
  if (body.size() == 2 && body[0] == U'[') {  // the Linux console's F1-F5: "[[A" to "[[E"
    if (body[1] >= U'A' && body[1] <= U'D') return extended(static_cast<std::uint8_t>(scan::f1 + (body[1] - U'A')));
    return {};
  }
  const char32_t final_char = body.back();
  std::string params;
  for (std::size_t i = 0; i + 1 < body.size(); ++i) {
    if (body[i] > 0x7F) return {};
    params += static_cast<char>(body[i]);
  }
  const bool plain = params.empty() || params == "1";
  switch (final_char) {
    case U'A': return plain ? extended(scan::up) : std::string{};
    case U'B': return plain ? extended(scan::down) : std::string{};
    case U'C':
      if (params == "1;3") return extended(scan::alt_right);
      return plain ? extended(scan::right) : std::string{};
    case U'D': return plain ? extended(scan::left) : std::string{};
    case U'H': return plain ? extended(scan::home) : std::string{};
    case U'F': return plain ? extended(scan::end) : std::string{};
    case U'~': break;
    default: return {};
  }
  static constexpr std::array<std::pair<std::string_view, std::uint8_t>, 12> tilde_keys = {{
      {"1", scan::home}, {"2", scan::insert}, {"3", scan::del}, {"4", scan::end},
      {"5", scan::page_up}, {"6", scan::page_down}, {"7", scan::home}, {"8", scan::end},
      {"11", scan::f1}, {"12", scan::f2}, {"13", scan::f3}, {"14", scan::f4},
  }};
  for (const auto& [number, scan_code] : tilde_keys)
    if (params == number) return extended(scan_code);
  return {};
}

// "Esc O" and one character: the application-mode cursor keys, Home, End, F1-F4, Enter.
std::string ss3_bytes(char32_t c) {
  switch (c) {
    case U'A': return extended(scan::up);
    case U'B': return extended(scan::down);
    case U'C': return extended(scan::right);
    case U'D': return extended(scan::left);
    case U'H': return extended(scan::home);
    case U'F': return extended(scan::end);
    case U'P': return extended(scan::f1);
    case U'Q': return extended(scan::f2);
    case U'R': return extended(scan::f3);
    case U'S': return extended(scan::f4);
    case U'M': return "\r";
    default: return {};
  }
}

bool csi_complete(std::u32string_view f) {  // f starts with '['
  if (f.size() >= 2 && f[1] == U'[') return f.size() >= 3;
  for (std::size_t i = 1; i < f.size(); ++i)
    if (!is_parameter_or_intermediate(f[i])) return true;  // the final (or a stray) character
  return false;
}

// A complete "[..." or "O." sequence that ends in a final character: a key sequence,
// whether or not it names a key that has a code.
bool is_key_sequence(std::u32string_view f) {
  if (f.size() < 2 || !is_final_byte(f.back())) return false;
  if (f[0] == U'O') return f.size() == 2;
  if (f[0] != U'[') return false;
  if (f[1] == U'[') return f.size() == 3;
  for (std::size_t i = 1; i + 1 < f.size(); ++i)
    if (!is_parameter_or_intermediate(f[i])) return false;
  return true;
}

std::string key_sequence_bytes(std::u32string_view f) {
  if (f[0] == U'O') return ss3_bytes(f[1]);
  return csi_bytes(f.substr(1));
}

std::string plain_characters(std::u32string_view f) {
  std::string bytes;
  for (char32_t c : f) bytes += character_bytes(c);
  return bytes;
}
}  // namespace

std::string function_key_bytes(std::string_view key_name) {
  for (const auto& key : extended_keys)
    if (key.name == key_name) return extended(key.scan_code);
  if (key_name == "KEY_ENTER") return "\r";
  if (key_name == "KEY_BACKSPACE") return "\b";
  if (key_name == "kRIT3") return extended(scan::alt_right);
  return {};
}

std::string escaped_function_key_bytes(std::string_view key_name) {
  if (key_name == "KEY_RIGHT" || key_name == "kRIT3") return extended(scan::alt_right);
  return {};
}

std::string character_bytes(char32_t ch) {
  switch (ch) {
    case 0: return {};  // a 0 byte would start an extended key
    case 10: case 13: return "\r";
    case 8: case 127: return "\b";
    default: break;
  }
  if (ch < 0x80) return std::string(1, static_cast<char>(ch));
  if (const auto byte = unicode_to_cp437(ch)) return std::string(1, static_cast<char>(*byte));
  return {};
}

std::optional<std::uint8_t> alt_scan_code(char32_t ch) {
  if (ch >= U'a' && ch <= U'z') return alt_letters[ch - U'a'];
  if (ch >= U'A' && ch <= U'Z') return alt_letters[ch - U'A'];
  if (ch >= U'1' && ch <= U'9') return static_cast<std::uint8_t>(0x78 + (ch - U'1'));
  if (ch == U'0') return 0x81;
  return std::nullopt;
}

bool escape_sequence_complete(std::u32string_view f) {
  if (f.empty()) return false;
  if (f.size() >= longest_sequence) return true;
  if (f[0] == esc) return escape_sequence_complete(f.substr(1));
  if (f[0] == U'[') return csi_complete(f);
  if (f[0] == U'O') return f.size() >= 2;
  return true;
}

std::string escape_sequence_bytes(std::u32string_view f) {
  if (f.empty()) return std::string(1, esc);
  if (f[0] == esc) {
    // Esc Esc and a cursor key: a terminal's Alt variant; Alt+Right is the one with a code.
    const std::u32string_view inner = f.substr(1);
    if (is_key_sequence(inner)) return key_sequence_bytes(inner) == extended(scan::right) ? extended(scan::alt_right) : std::string{};
    return std::string(1, esc) + escape_sequence_bytes(inner);
  }
  if (is_key_sequence(f)) return key_sequence_bytes(f);
  if (f.size() == 1)
    if (const auto code = alt_scan_code(f[0])) return extended(*code);
  return std::string(1, esc) + plain_characters(f);
}

int driver_button_of(int terminal_button) {
  switch (terminal_button) {
    case 1: return 0;
    case 2: return 2;
    case 3: return 1;
    default: return -1;
  }
}

void feed_mouse_report(int terminal_button, int column, int row, const mouse_report& report) {
  const int button = driver_button_of(terminal_button);
  if (button < 0) return;
  if (report.pressed) mouse_driver_press(button, column, row);
  if (report.clicked) {
    mouse_driver_press(button, column, row);
    mouse_driver_release(button, column, row);
  }
  if (report.released) mouse_driver_release(button, column, row);
}
