// How a screen cell looks on a terminal: code page 437 glyphs as Unicode, PC attributes as
// terminal colours and video attributes, cursor shapes. Pure tables, no terminal library.
#pragma once
#include <cstdint>
#include <optional>

// The Unicode character that shows a code page 437 byte (0 and 255 show as blanks).
char32_t cp437_to_unicode(std::uint8_t byte);
// The code page 437 byte of a character typed on the terminal (code points from 128 up);
// nothing for characters that code page 437 lacks.
std::optional<std::uint8_t> unicode_to_cp437(char32_t ch);
// A plain ASCII stand-in for a glyph, for terminals whose character set is not UTF-8.
char cp437_to_ascii(std::uint8_t byte);

// Terminal colour numbers in the ANSI order (0 black, 1 red, 2 green, 3 yellow, 4 blue,
// 5 magenta, 6 cyan, 7 white) for the PC colours 0-7 (0 black, 1 blue, 2 green, 3 cyan,
// 4 red, 5 magenta, 6 brown, 7 light grey).
int pc_to_ansi_colour(int pc_colour);

enum class colour_depth {
  monochrome,  // no colours: bold, reverse video and blink only
  eight,       // eight colours: bright foregrounds as bold
  sixteen,     // sixteen or more colours: bright foregrounds as colours 8-15
};

struct cell_style {
  int foreground;  // terminal colour number (0-15), or -1 in monochrome
  int background;  // terminal colour number (0-7), or -1 in monochrome
  int pair;        // colour pair number; 0 in monochrome
  bool bold;
  bool blink;
  bool reverse;
};

cell_style style_for_attribute(std::uint8_t attribute, colour_depth depth);
// Colour pairs the depth uses (pairs 1..n-1, plus pair 0 for the eight-colour depth).
int colour_pairs_needed(colour_depth depth);
// Foreground and background (terminal colour numbers) that pair number `pair` must hold.
struct pair_colours { int foreground; int background; };
pair_colours colours_of_pair(int pair, colour_depth depth);

enum class cursor_look { hidden, underline, block };
// The look of a cursor given by start and end scan line: 12,0 hidden, 11,12 underline,
// 7,12 half block.
cursor_look cursor_look_for(int start_line, int end_line);
