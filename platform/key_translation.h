// Translation of what a terminal sends into the key byte stream: one byte for an ordinary
// key, 0 and the scan code for an extended key. Pure logic, no terminal library.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Bytes for a function key that the terminal library decoded, given by the name the
// library gives it ("KEY_UP", "KEY_F(1)", "KEY_ENTER", "kRIT3"); empty when it is dropped.
std::string function_key_bytes(std::string_view key_name);

// Bytes for a function key that came right after an Esc (a terminal's Alt variant):
// Alt+Right gives 0 and 0x9D, other Alt combinations are dropped.
std::string escaped_function_key_bytes(std::string_view key_name);

// Bytes for a character read from the terminal: Enter (10, 13) 13, Backspace (127, 8) 8,
// Tab 9, other control and printable ASCII characters as themselves, characters from
// 128 up as their code page 437 byte; NUL and characters without a byte are dropped.
std::string character_bytes(char32_t ch);

// The Alt scan code of a letter (either case) or a digit.
std::optional<std::uint8_t> alt_scan_code(char32_t ch);

// Escape sequences, given as the characters that followed an Esc. A sequence is complete
// when no further character belongs to it; the bytes of a sequence cut short (no more input
// came in time) are the Esc and its characters as ordinary keys.
bool escape_sequence_complete(std::u32string_view followers);
std::string escape_sequence_bytes(std::u32string_view followers);

// The mouse driver's button index (0 left, 1 right, 2 middle) of terminal button 1-3
// (1 left, 2 middle, 3 right); -1 for others.
int driver_button_of(int terminal_button);

// One button's part of a terminal mouse report at a text cell (1-based), fed to the mouse
// driver: a press, a release, or a click (press and release reported together), which
// gives both.
struct mouse_report {
  bool pressed = false;
  bool released = false;
  bool clicked = false;
};
void feed_mouse_report(int terminal_button, int column, int row, const mouse_report& report);
