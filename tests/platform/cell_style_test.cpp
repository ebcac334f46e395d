// Tests of how cells look on a terminal: the code page 437 table, PC colours as terminal
// colours and colour pairs, the monochrome rendering and the cursor shapes.
#include "platform/cell_style.h"

#include <gtest/gtest.h>

#include <set>

namespace {
// Checks how PC cells turn into terminal output, one mapping at a time: a character byte to
// Unicode or ASCII, an attribute byte to a cell_style at three colour depths, and a pair of cursor
// numbers to a look. The cases keep no state between them, so they can run in any order. Tables
// are checked against values written out by hand; rules that must hold throughout are checked by
// looping over a whole range of bytes or attributes.
TEST(CELL_STYLE_TEST, Cp437Glyphs) {
  const std::pair<int, char32_t> cases[] = {
      {0x00, U' '}, {0x01, U'☺'}, {0x08, U'◘'}, {0x10, U'►'}, {0x18, U'↑'}, {0x19, U'↓'}, {0x1A, U'→'},
      {0x1B, U'←'}, {0x1E, U'▲'}, {0x1F, U'▼'}, {'A', U'A'},  {0x7F, U'⌂'}, {0x80, U'Ç'}, {0xB0, U'░'},
      {0xB1, U'▒'}, {0xB2, U'▓'}, {0xB3, U'│'}, {0xBA, U'║'}, {0xBF, U'┐'}, {0xC0, U'└'}, {0xC4, U'─'},
      {0xC9, U'╔'}, {0xCD, U'═'}, {0xD9, U'┘'}, {0xDA, U'┌'}, {0xDB, U'█'}, {0xE1, U'ß'}, {0xFE, U'■'},
      {0xFF, U'\u00A0'},
  };
  // byte stays an int so that a failure prints its number; a std::uint8_t would print as a
  // character.
  for (const auto& [byte, glyph] : cases)
    EXPECT_EQ(cp437_to_unicode(static_cast<std::uint8_t>(byte)), glyph) << byte;
}

TEST(CELL_STYLE_TEST, EveryUpperHalfGlyphTypesBackItsByte) {
  std::set<char32_t> seen;
  // An int counter can pass 0xFF and end the loop; a std::uint8_t would wrap to 0.
  for (int byte = 0x80; byte <= 0xFF; ++byte) {
    const char32_t glyph = cp437_to_unicode(static_cast<std::uint8_t>(byte));
    // If two bytes shared a glyph, it could type back only one of them.
    EXPECT_TRUE(seen.insert(glyph).second) << "glyph used twice: " << byte;
    const auto back = unicode_to_cp437(glyph);
    // The test stops here on an empty result, because the next line dereferences it.
    ASSERT_TRUE(back.has_value()) << byte;
    EXPECT_EQ(*back, byte);
  }
  // ASCII gives an empty result although 0x41 maps to 'A', so a caller has to handle it
  // separately.
  EXPECT_FALSE(unicode_to_cp437(U'A').has_value());
  EXPECT_FALSE(unicode_to_cp437(U'►').has_value());  // the glyph of a control byte
}

TEST(CELL_STYLE_TEST, AsciiStandInsForOtherCharacterSets) {
  EXPECT_EQ(cp437_to_ascii('Q'), 'Q');
  EXPECT_EQ(cp437_to_ascii(0xC4), '-');
  EXPECT_EQ(cp437_to_ascii(0xBA), '|');
  EXPECT_EQ(cp437_to_ascii(0xDA), '+');
  EXPECT_EQ(cp437_to_ascii(0xBC), '+');
  EXPECT_EQ(cp437_to_ascii(0x18), '^');
  EXPECT_EQ(cp437_to_ascii(0x00), ' ');
  for (int byte = 0; byte < 256; ++byte) {
    const char c = cp437_to_ascii(static_cast<std::uint8_t>(byte));
    // Where char is signed, a byte passed through from 0x80 up is negative and fails the first
    // comparison.
    EXPECT_TRUE(c >= 0x20 && c < 0x7F) << byte;
  }
}

TEST(CELL_STYLE_TEST, PcColoursAreNotAnsiNumbers) {
  // Blue is bit 0 and red bit 2 in PC numbers, the other way round in ANSI ones: 3 (011) becomes 6
  // (110), while 5 (101) stays 5.
  const int ansi[] = {0, 4, 2, 6, 1, 5, 3, 7};  // black blue green cyan red magenta brown grey
  for (int pc = 0; pc < 8; ++pc) EXPECT_EQ(pc_to_ansi_colour(pc), ansi[pc]) << pc;
}

TEST(CELL_STYLE_TEST, SixteenColourTerminalsShowBrightColours) {
  const cell_style white_on_blue = style_for_attribute(0x1F, colour_depth::sixteen);
  EXPECT_EQ(white_on_blue.foreground, 15);
  EXPECT_EQ(white_on_blue.background, 4);
  EXPECT_FALSE(white_on_blue.bold);
  // 0xCE is blink (bit 7), background 4 and foreground 14. 14 is 6 + 8; 6 maps to 3, and the
  // bright 8 added back gives 11.
  const cell_style yellow_on_red_blinking = style_for_attribute(0xCE, colour_depth::sixteen);
  EXPECT_EQ(yellow_on_red_blinking.foreground, 11);  // PC 14 = bright brown
  EXPECT_EQ(yellow_on_red_blinking.background, 1);
  EXPECT_TRUE(yellow_on_red_blinking.blink);
  const cell_style dark_grey_on_black = style_for_attribute(0x08, colour_depth::sixteen);
  EXPECT_EQ(dark_grey_on_black.foreground, 8);
  EXPECT_EQ(dark_grey_on_black.background, 0);
}

TEST(CELL_STYLE_TEST, EightColourTerminalsShowBrightForegroundsBold) {
  // Foreground 15 loses its bright 8 and becomes 7; bold carries the brightness instead.
  const cell_style white_on_blue = style_for_attribute(0x1F, colour_depth::eight);
  EXPECT_EQ(white_on_blue.foreground, 7);
  EXPECT_EQ(white_on_blue.background, 4);
  EXPECT_TRUE(white_on_blue.bold);
  const cell_style cyan_on_brown = style_for_attribute(0x63, colour_depth::eight);
  EXPECT_EQ(cyan_on_brown.foreground, 6);
  EXPECT_EQ(cyan_on_brown.background, 3);
  EXPECT_FALSE(cyan_on_brown.bold);
  EXPECT_FALSE(cyan_on_brown.blink);
}

TEST(CELL_STYLE_TEST, EveryAttributeHasAPairThatHoldsItsColours) {
  for (const colour_depth depth : {colour_depth::eight, colour_depth::sixteen}) {
    std::set<int> pairs;
    // Stops at 127 because bit 7 is blink, which has its own field and needs no pair.
    for (int attribute = 0; attribute < 128; ++attribute) {
      const cell_style style = style_for_attribute(static_cast<std::uint8_t>(attribute), depth);
      ASSERT_GE(style.pair, 0);
      ASSERT_LT(style.pair, colour_pairs_needed(depth));
      const pair_colours colours = colours_of_pair(style.pair, depth);
      EXPECT_EQ(colours.foreground, style.foreground) << attribute;
      EXPECT_EQ(colours.background, style.background) << attribute;
      pairs.insert(style.pair);
    }
    // Eight colours make 8 x 8 pairs, since normal and bright foregrounds share one (0x17 and
    // 0x1F); sixteen make 16 x 8.
    EXPECT_EQ(static_cast<int>(pairs.size()), depth == colour_depth::eight ? 64 : 128);
  }
  // In eight colours pair 0, which cannot be set, stands for light grey on black.
  EXPECT_EQ(style_for_attribute(0x07, colour_depth::eight).pair, 0);
  // On pair 0, black on black would show as light grey.
  EXPECT_NE(style_for_attribute(0x00, colour_depth::eight).pair, 0);
  // With sixteen colours pair 0 (the terminal's own colours) is never used.
  EXPECT_NE(style_for_attribute(0x07, colour_depth::sixteen).pair, 0);
}

TEST(CELL_STYLE_TEST, MonochromeRendering) {
  struct mono_case { std::uint8_t attribute; bool bold, reverse, blink; };
  const mono_case cases[] = {
      {0x07, false, false, false}, {0x0F, true, false, false}, {0x70, false, true, false},
      {0x1F, true, true, false},   {0x87, false, false, true}, {0xF8, true, true, true},
  };
  // Across these cases bold follows bit 3, blink bit 7, and reverse is set when bits 4 to 6 are
  // not all zero; 0xF8 has all three.
  for (const auto& c : cases) {
    const cell_style style = style_for_attribute(c.attribute, colour_depth::monochrome);
    EXPECT_EQ(style.bold, c.bold) << int(c.attribute);
    EXPECT_EQ(style.reverse, c.reverse) << int(c.attribute);
    EXPECT_EQ(style.blink, c.blink) << int(c.attribute);
    EXPECT_EQ(style.pair, 0);
  }
}

TEST(CELL_STYLE_TEST, CursorShapes) {
  // A first number above the second hides the cursor.
  EXPECT_EQ(cursor_look_for(12, 0), cursor_look::hidden);
  EXPECT_EQ(cursor_look_for(11, 12), cursor_look::underline);
  EXPECT_EQ(cursor_look_for(7, 12), cursor_look::block);
  EXPECT_EQ(cursor_look_for(0, 12), cursor_look::block);
  EXPECT_EQ(cursor_look_for(0x20, 0), cursor_look::hidden);
}
}  // namespace
