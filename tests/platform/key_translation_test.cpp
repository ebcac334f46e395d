// Tests of the terminal input translation: decoded function keys, characters, Alt letters
// and digits, the escape sequences that reach the program undecoded, and mouse reports.
#include "platform/key_translation.h"

#include <gtest/gtest.h>

#include "platform/mouse_driver.h"

#include <string>

namespace {
// Builds the two-byte form of an extended key, a NUL and then the scan code: ext(72) is 00 48. The
// braced list keeps the NUL, where a string literal would end at it, and the cast is needed
// because braces refuse to narrow an int.
std::string ext(int scan_code) { return std::string{'\0', static_cast<char>(scan_code)}; }

struct named_case {
  const char* name;
  std::string bytes;
};

// Names may share a code: KEY_A1 gives 71 like KEY_HOME, and KEY_C3 gives 81 like KEY_NPAGE. Enter
// and Backspace give one plain character without the NUL.
TEST(KEY_TRANSLATION_TEST, DecodedFunctionKeysGiveTheirScanCodes) {
  const named_case cases[] = {
      {"KEY_UP", ext(72)},      {"KEY_DOWN", ext(80)},     {"KEY_LEFT", ext(75)},    {"KEY_RIGHT", ext(77)},
      {"KEY_HOME", ext(71)},    {"KEY_END", ext(79)},      {"KEY_PPAGE", ext(73)},   {"KEY_NPAGE", ext(81)},
      {"KEY_IC", ext(82)},      {"KEY_DC", ext(83)},       {"KEY_F(1)", ext(0x3B)},  {"KEY_F(2)", ext(0x3C)},
      {"KEY_F(3)", ext(0x3D)},  {"KEY_F(4)", ext(0x3E)},   {"KEY_A1", ext(71)},      {"KEY_C3", ext(81)},
      {"KEY_ENTER", "\r"},      {"KEY_BACKSPACE", "\b"},   {"kRIT3", ext(0x9D)},
  };
  for (const auto& c : cases) EXPECT_EQ(function_key_bytes(c.name), c.bytes) << c.name;
}

// An empty result passes no byte on, not even the NUL prefix, which would swallow the next key as
// a scan code.
TEST(KEY_TRANSLATION_TEST, UnknownAndEventKeysAreDropped) {
  for (const char* name : {"KEY_F(5)", "KEY_F(12)", "KEY_BTAB", "KEY_RESIZE", "KEY_MOUSE", "kUP5", "kRIT5", ""})
    EXPECT_EQ(function_key_bytes(name), "") << name;
}

// Alt+Right may come as Esc followed by KEY_RIGHT or under the single name kRIT3, so both must end
// at 0x9D. KEY_LEFT and KEY_F(1) give nothing here, though they have codes when they come alone.
TEST(KEY_TRANSLATION_TEST, FunctionKeyAfterEscIsAltRightOnlyForRight) {
  EXPECT_EQ(escaped_function_key_bytes("KEY_RIGHT"), ext(0x9D));
  EXPECT_EQ(escaped_function_key_bytes("kRIT3"), ext(0x9D));
  EXPECT_EQ(escaped_function_key_bytes("KEY_LEFT"), "");
  EXPECT_EQ(escaped_function_key_bytes("KEY_F(1)"), "");
}

// Terminals differ in what Enter and Backspace send, so 10 and 13 both become a carriage return,
// and 127 and 8 both become a backspace.
TEST(KEY_TRANSLATION_TEST, Characters) {
  EXPECT_EQ(character_bytes(10), "\r");
  EXPECT_EQ(character_bytes(13), "\r");
  EXPECT_EQ(character_bytes(9), "\t");
  EXPECT_EQ(character_bytes(127), "\b");
  EXPECT_EQ(character_bytes(8), "\b");
  EXPECT_EQ(character_bytes(1), "\x01");  // Ctrl+A
  EXPECT_EQ(character_bytes(27), "\x1b");
  EXPECT_EQ(character_bytes(U'a'), "a");
  EXPECT_EQ(character_bytes(U'~'), "~");
  EXPECT_EQ(character_bytes(U' '), " ");
  // NUL would read as the start of an extended key.
  EXPECT_EQ(character_bytes(0), "");
  // Typed characters of the upper half come as their code page 437 bytes.
  EXPECT_EQ(character_bytes(U'é'), "\x82");
  EXPECT_EQ(character_bytes(U'░'), "\xb0");
  EXPECT_EQ(character_bytes(U'\u00A0'), "\xff");
  // Glyphs of control bytes must not type control keys, and unknown characters vanish.
  EXPECT_EQ(character_bytes(U'◘'), "");
  // In code page 437 this face is byte 1, which would read as Ctrl+A; the glyph before it is byte
  // 8, a backspace.
  EXPECT_EQ(character_bytes(U'☺'), "");
  EXPECT_EQ(character_bytes(U'€'), "");
}

TEST(KEY_TRANSLATION_TEST, AltScanCodesOfTheWholeTable) {
  const std::string letters = "QWERTYUIOPASDFGHJKLZXCVBNM";
  // Codes are consecutive only within a keyboard row: Q to P are 0x10 to 0x19, A to L 0x1E to
  // 0x26, Z to M 0x2C to 0x32. The letters above must keep this order, since both are read with
  // one index.
  const int codes[] = {0x10, 0x11, 0x12, 0x13, 0x14, 0x15, 0x16, 0x17, 0x18, 0x19, 0x1E, 0x1F, 0x20,
                       0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x2C, 0x2D, 0x2E, 0x2F, 0x30, 0x31, 0x32};
  for (std::size_t i = 0; i < letters.size(); ++i) {
    const char32_t upper = static_cast<char32_t>(letters[i]);
    const char32_t lower = upper + 32;
    // Stops the test before the next line dereferences an empty optional, which would be undefined
    // behaviour.
    ASSERT_TRUE(alt_scan_code(upper).has_value()) << letters[i];
    EXPECT_EQ(*alt_scan_code(upper), codes[i]) << letters[i];
    EXPECT_EQ(alt_scan_code(lower), alt_scan_code(upper)) << letters[i];
  }
  // Zero stands last, as on the keyboard, so the index is the distance from 0x78: 3 has index 2
  // and gives 0x7A, 0 has index 9 and gives 0x81.
  const std::string digits = "1234567890";
  for (std::size_t i = 0; i < digits.size(); ++i) {
    ASSERT_TRUE(alt_scan_code(static_cast<char32_t>(digits[i])).has_value());
    EXPECT_EQ(*alt_scan_code(static_cast<char32_t>(digits[i])), 0x78 + static_cast<int>(i)) << digits[i];
  }
  // '@' lies just before 'A' and '[' just after 'Z', so a letter range that is one too wide fails
  // here.
  for (char32_t c : {U'[', U'-', U' ', U'@', U'é', char32_t{27}}) EXPECT_FALSE(alt_scan_code(c).has_value());
}

struct sequence_case {
  std::u32string followers;  // what came after the Esc
  // False while more characters could still belong to the sequence; `bytes` is then what to
  // deliver if none come.
  bool complete;
  std::string bytes;
};

TEST(KEY_TRANSLATION_TEST, EscapeSequences) {
  // The literal U"\x1b" U"f" is split because a hex escape would take the f as a further digit.
  // The result with a NUL inside is a braced list for the reason given at ext.
  const sequence_case cases[] = {
      {U"", false, "\x1b"},                 // a lone Esc
      {U"f", true, ext(0x21)},              // Alt+F
      {U"F", true, ext(0x21)},
      {U"x", true, ext(0x2D)},
      {U"3", true, ext(0x7A)},              // Alt+3
      {U"[A", true, ext(72)},
      {U"[B", true, ext(80)},
      {U"[C", true, ext(77)},
      {U"[D", true, ext(75)},
      {U"[H", true, ext(71)},
      {U"[F", true, ext(79)},
      {U"[1~", true, ext(71)},
      {U"[2~", true, ext(82)},
      {U"[3~", true, ext(83)},
      {U"[4~", true, ext(79)},
      {U"[5~", true, ext(73)},
      {U"[6~", true, ext(81)},
      {U"[11~", true, ext(0x3B)},
      {U"[14~", true, ext(0x3E)},
      {U"[[A", true, ext(0x3B)},            // the Linux console's F1
      {U"[[D", true, ext(0x3E)},
      {U"OA", true, ext(72)},
      {U"OP", true, ext(0x3B)},
      {U"OS", true, ext(0x3E)},
      {U"OM", true, "\r"},
      {U"[1;3C", true, ext(0x9D)},          // Alt+Right
      {U"\x1b[C", true, ext(0x9D)},         // Alt+Right, Esc-prefixed variant
      {U"\x1bOC", true, ext(0x9D)},
      // Known sequences of keys without a code are dropped whole.
      {U"[1;5A", true, ""},
      {U"[1;3D", true, ""},
      {U"[15~", true, ""},
      {U"[<0;10;5M", true, ""},
      {U"OX", true, ""},
      {U"\x1b[A", true, ""},
      // Unfinished sequences (nothing more came in time).
      {U"[", false, "\x1b["},
      {U"[1;", false, "\x1b[1;"},
      {U"O", false, ext(0x18)},             // Alt+O after all
      {U"\x1b", false, "\x1b\x1b"},         // Esc pressed twice
      {U"\x1b" U"f", true, std::string{'\x1b', '\0', '\x21'}},  // Esc, then Alt+F
      // Esc and an ordinary key in quick succession: both keys.
      {U"\r", true, "\x1b\r"},
      {U"+", true, "\x1b+"},
      {U"[\x01", true, "\x1b[\x01"},
  };
  for (const auto& c : cases) {
    std::string shown;
    // Control characters become '^' so that a failure message stays readable; the label has no
    // part in the checks.
    for (char32_t ch : c.followers) shown += ch < 0x20 ? '^' : static_cast<char>(ch);
    EXPECT_EQ(escape_sequence_complete(c.followers), c.complete) << shown;
    EXPECT_EQ(escape_sequence_bytes(c.followers), c.bytes) << shown;
  }
}

// Digits never finish a sequence, so only a length limit can end the wait: 11 followers are still
// open, 41 are complete. The characters are then handed back as typed.
TEST(KEY_TRANSLATION_TEST, OverLongSequencesEnd) {
  const std::u32string endless(40, U'1');
  EXPECT_FALSE(escape_sequence_complete(U"[" + endless.substr(0, 10)));
  EXPECT_TRUE(escape_sequence_complete(U"[" + endless));
  EXPECT_EQ(escape_sequence_bytes(U"[" + endless), "\x1b[" + std::string(40, '1'));
}

TEST(KEY_TRANSLATION_TEST, MouseButtonsFollowTheDriverOrder) {
  EXPECT_EQ(driver_button_of(1), 0);  // left
  EXPECT_EQ(driver_button_of(3), 1);  // right
  EXPECT_EQ(driver_button_of(2), 2);  // middle
  EXPECT_EQ(driver_button_of(4), -1);
}
struct report_case {
  const char* what;
  int terminal_button;
  mouse_report report;
  int driver_button;
  int releases;  // counted by the driver
  // Bit mask with 1 shifted by the driver's button number: left is 1, middle (number 2) is 4.
  std::uint8_t buttons_after;
};

TEST(KEY_TRANSLATION_TEST, MouseReportsReachTheDriver) {
  const report_case cases[] = {
      {"left press", 1, {true, false, false}, 0, 0, 1},
      {"left release", 1, {false, true, false}, 0, 1, 0},
      {"left click: press and release together", 1, {false, false, true}, 0, 1, 0},
      {"press and release in one report", 1, {true, true, false}, 0, 1, 0},
      {"right click", 3, {false, false, true}, 1, 1, 0},
      {"middle press", 2, {true, false, false}, 2, 0, 4},
      {"no button 4", 4, {false, false, true}, 0, 0, 0},
  };
  for (const auto& c : cases) {
    mouse_driver_set_available(true);
    // Driver state outlives a row: the middle press leaves mask 4, while the next row expects 0.
    mouse_driver_reset();  // no buttons down, release counters at zero
    // Column and row differ so that swapped coordinates would show.
    feed_mouse_report(c.terminal_button, 11, 6, c.report);
    EXPECT_EQ(mouse_driver_buttons(), c.buttons_after) << c.what;
    mouse_release_record record{};
    mouse_driver_release_info(c.driver_button, record);
    EXPECT_EQ(record.count, c.releases) << c.what;
    // Without a release there is no position from this report to compare.
    if (c.releases > 0) {
      EXPECT_EQ(record.px, 80) << c.what;  // (column - 1) x 8
      EXPECT_EQ(record.py, 40) << c.what;  // (row - 1) x 8
    }
  }
  // Later tests in the same process share the driver, so it is left unavailable and with nothing
  // held.
  mouse_driver_set_available(false);
  mouse_driver_reset();
}
}  // namespace
