// Code page 437 glyphs, PC colour attributes and cursor shapes as a terminal shows them.
// Fixed tables only, so the renderer's choices are tested without a terminal.
#include "platform/cell_style.h"

#include <algorithm>
#include <array>
#include <utility>

namespace {
constexpr std::array<char32_t, 256> cp437_unicode = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022,  // 00
    0x25D8, 0x25CB, 0x25D9, 0x2642, 0x2640, 0x266A, 0x266B, 0x263C,  // 08
    0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7, 0x25AC, 0x21A8,  // 10
    0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,  // 18
    0x0020, 0x0021, 0x0022, 0x0023, 0x0024, 0x0025, 0x0026, 0x0027,  // 20
    0x0028, 0x0029, 0x002A, 0x002B, 0x002C, 0x002D, 0x002E, 0x002F,  // 28
    0x0030, 0x0031, 0x0032, 0x0033, 0x0034, 0x0035, 0x0036, 0x0037,  // 30
    0x0038, 0x0039, 0x003A, 0x003B, 0x003C, 0x003D, 0x003E, 0x003F,  // 38
    0x0040, 0x0041, 0x0042, 0x0043, 0x0044, 0x0045, 0x0046, 0x0047,  // 40
    0x0048, 0x0049, 0x004A, 0x004B, 0x004C, 0x004D, 0x004E, 0x004F,  // 48
    0x0050, 0x0051, 0x0052, 0x0053, 0x0054, 0x0055, 0x0056, 0x0057,  // 50
    0x0058, 0x0059, 0x005A, 0x005B, 0x005C, 0x005D, 0x005E, 0x005F,  // 58
    0x0060, 0x0061, 0x0062, 0x0063, 0x0064, 0x0065, 0x0066, 0x0067,  // 60
    0x0068, 0x0069, 0x006A, 0x006B, 0x006C, 0x006D, 0x006E, 0x006F,  // 68
    0x0070, 0x0071, 0x0072, 0x0073, 0x0074, 0x0075, 0x0076, 0x0077,  // 70
    0x0078, 0x0079, 0x007A, 0x007B, 0x007C, 0x007D, 0x007E, 0x2302,  // 78
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7,  // 80
    0x00EA, 0x00EB, 0x00E8, 0x00EF, 0x00EE, 0x00EC, 0x00C4, 0x00C5,  // 88
    0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,  // 90
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192,  // 98
    0x00E1, 0x00ED, 0x00F3, 0x00FA, 0x00F1, 0x00D1, 0x00AA, 0x00BA,  // A0
    0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,  // A8
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556,  // B0
    0x2555, 0x2563, 0x2551, 0x2557, 0x255D, 0x255C, 0x255B, 0x2510,  // B8
    0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,  // C0
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567,  // C8
    0x2568, 0x2564, 0x2565, 0x2559, 0x2558, 0x2552, 0x2553, 0x256B,  // D0
    0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,  // D8
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4,  // E0
    0x03A6, 0x0398, 0x03A9, 0x03B4, 0x221E, 0x03C6, 0x03B5, 0x2229,  // E8
    0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,  // F0
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,  // F8
};

// Every glyph's code point, sorted, with its code page 437 byte, for typed input.
using reverse_entry = std::pair<char32_t, std::uint8_t>;
constexpr std::array<reverse_entry, 256> make_reverse_table() {
  std::array<reverse_entry, 256> table{};
  for (int i = 0; i < 256; ++i) table[static_cast<std::size_t>(i)] = {cp437_unicode[static_cast<std::size_t>(i)], static_cast<std::uint8_t>(i)};
  std::sort(table.begin(), table.end());
  return table;
}
constexpr std::array<reverse_entry, 256> unicode_cp437 = make_reverse_table();

// PC colour 0-7 to the ANSI colour number.
constexpr std::array<int, 8> ansi_of_pc = {0, 4, 2, 6, 1, 5, 3, 7};
}  // namespace

char32_t cp437_to_unicode(std::uint8_t byte) { return cp437_unicode[byte]; }

std::optional<std::uint8_t> unicode_to_cp437(char32_t ch) {
  if (ch < 0x80) return std::nullopt;
  const auto it = std::lower_bound(unicode_cp437.begin(), unicode_cp437.end(), reverse_entry{ch, 0});
  // Only the upper half: the glyphs of the control bytes must not type control keys.
  if (it == unicode_cp437.end() || it->first != ch || it->second < 0x80) return std::nullopt;
  return it->second;
}

char cp437_to_ascii(std::uint8_t byte) {
  if (byte >= 0x20 && byte < 0x7F) return static_cast<char>(byte);
  switch (byte) {
    case 0x00: case 0xFF: return ' ';
    case 0x10: case 0x1A: return '>';
    case 0x11: case 0x1B: return '<';
    case 0x18: case 0x1E: return '^';
    case 0x19: case 0x1F: return 'v';
    case 0x12: case 0x17: case 0x1D: return '|';
    case 0x07: case 0x08: case 0x09: case 0x0A: case 0xF9: case 0xFA: return 'o';
    case 0xB0: return '.';
    case 0xB1: return ':';
    case 0xB2: case 0xDB: case 0xDC: case 0xDD: case 0xDE: case 0xDF: case 0xFE: return '#';
    case 0xB3: case 0xBA: return '|';
    case 0xC4: case 0xCD: return '-';
    default: break;
  }
  if (byte >= 0xB4 && byte <= 0xDA) return '+';  // corners and junctions
  return '?';
}

int pc_to_ansi_colour(int pc_colour) { return ansi_of_pc[static_cast<std::size_t>(pc_colour & 7)]; }

namespace {
// Eight-colour pairs: index background * 8 + foreground, with pair 0 (which the terminal
// library reserves) standing for light grey on black and pair 7 taking black on black.
int eight_colour_pair(int foreground, int background) {
  const int index = background * 8 + foreground;
  if (index == 7) return 0;
  if (index == 0) return 7;
  return index;
}
}  // namespace

cell_style style_for_attribute(std::uint8_t attribute, colour_depth depth) {
  const int fg = attribute & 0x0F;
  const int bg = (attribute >> 4) & 0x07;
  const bool blink = (attribute & 0x80) != 0;
  switch (depth) {
    case colour_depth::monochrome:
      return {-1, -1, 0, fg >= 8, blink, bg != 0};
    case colour_depth::eight:
      return {pc_to_ansi_colour(fg), pc_to_ansi_colour(bg), eight_colour_pair(fg & 7, bg), fg >= 8, blink, false};
    case colour_depth::sixteen:
      break;
  }
  const int terminal_fg = pc_to_ansi_colour(fg) + (fg >= 8 ? 8 : 0);
  return {terminal_fg, pc_to_ansi_colour(bg), 1 + bg * 16 + fg, false, blink, false};
}

int colour_pairs_needed(colour_depth depth) {
  switch (depth) {
    case colour_depth::monochrome: return 0;
    case colour_depth::eight: return 64;
    case colour_depth::sixteen: return 129;
  }
  return 0;
}

pair_colours colours_of_pair(int pair, colour_depth depth) {
  switch (depth) {
    case colour_depth::monochrome: return {-1, -1};
    case colour_depth::eight: {
      int index = pair;
      if (pair == 0) index = 7;
      else if (pair == 7) index = 0;
      return {pc_to_ansi_colour(index % 8), pc_to_ansi_colour(index / 8)};
    }
    case colour_depth::sixteen: break;
  }
  const int fg = (pair - 1) % 16;
  const int bg = (pair - 1) / 16;
  return {pc_to_ansi_colour(fg) + (fg >= 8 ? 8 : 0), pc_to_ansi_colour(bg)};
}

cursor_look cursor_look_for(int start_line, int end_line) {
  // A start line below the end line (12,0) or out of the cell hides the cursor; a cursor
  // of up to three scan lines at the bottom is the underline, anything taller a block.
  if (start_line > end_line || start_line < 0 || start_line > 31) return cursor_look::hidden;
  return end_line - start_line <= 2 ? cursor_look::underline : cursor_look::block;
}
