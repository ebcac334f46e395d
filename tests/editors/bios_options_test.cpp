// Headless tests of the BIOS options and install options boxes: what each key does to the
// working values, exactly which bits and bytes reach the F000 image on Esc, and what they draw.
#include "editors/bios_options.h"

#include <gtest/gtest.h>

#include "tests/editors/editor_test_support.h"
#include "ui/hint_texts.h"

namespace {

using BIOS_OPTIONS_TEST = EDITOR_FIXTURE;

// Bytes at the options' places that differ from bit to bit and from the defaults.
void put_option_bytes() {
  f000_image[0xFFE2] = 0x5A;
  f000_image[0xFFE8] = 0xC3;
  // 42 lies within the 0 to 99 range, so it is shown with two digits; the count test also relies
  // on this number to see that the retry byte was left alone.
  f000_image[0xEC68] = 42;
  f000_image[0xFFEA] = 0x81;
  // The two halves differ (0x12 and 0x34), so exchanging them on the way in or out would show as a
  // change.
  set_f000_word(0xFEA8, 0x1234);
  f000_image[0xFEAA] = 0x7C;
  f000_image[0xFEAB] = 0xFE;
  f000_image[0xFFEC] = 0xA5;
  f000_image[0xFFE9] = 0x3C;
}

// A box opens with row 0 highlighted, so `rows` presses of Down end on that row as long as the
// number is below the box's row count; beyond it the cursor wraps.
std::string down(int rows) { return ext(scan::down, rows); }

// Each run copies the image just before the box opens, so the comparison covers the box's own work
// and not the bytes planted here. Esc stores the working values, which means an unedited option
// must be packed back into exactly the byte it was read from.
TEST_F(BIOS_OPTIONS_TEST, EscAtOnceLeavesTheImageByteForByte) {
  for (auto box : {edit_bios_options, edit_install_options}) {
    put_option_bytes();
    run(box, esc);
    EXPECT_EQ(changed(), std::vector<int>{});
  }
  // Every other row visited, nothing changed: the same.
  run(edit_bios_options, down(10) + ext(scan::up, 3) + ext(scan::home) + esc);
  EXPECT_EQ(changed(), std::vector<int>{});
}

// `row` counts from 0 at the top of the box. Both texts of a row have the same length, padded with
// blanks, so drawing one fully covers the other after a toggle.
struct flag_case {
  void (*box)();
  int row;
  std::uint16_t offset;
  int bit;
  const char* clear_text;
  const char* set_text;
};

// The sense differs from row to row: a clear bit reads "Enabled " in some rows and "Disabled" in
// others. Both boxes keep bits in 0xFFEC, bit 1 for the BIOS options and bits 2 to 7 for the
// install options, so each must carry the other's bits through unchanged.
const flag_case flag_cases[] = {
    {edit_bios_options, 0, 0xFFE2, 0, "ON ", "OFF"},
    {edit_bios_options, 1, 0xFFE8, 1, "Enabled ", "Disabled"},
    {edit_bios_options, 4, 0xFFEA, 7, "Enabled ", "Disabled"},
    {edit_bios_options, 8, 0xFEAB, 0, "Post default ", "Setup setting"},
    {edit_bios_options, 10, 0xFFEC, 1, "Enabled ", "Disabled"},
    {edit_install_options, 0, 0xFFEC, 2, "Enabled ", "Disabled"},
    {edit_install_options, 1, 0xFFEC, 3, "Enabled ", "Disabled"},
    {edit_install_options, 2, 0xFFEC, 4, "Disabled", "Enabled "},
    {edit_install_options, 3, 0xFFEC, 5, "Disabled", "Enabled "},
    {edit_install_options, 4, 0xFFEC, 6, "Enabled ", "Disabled"},
    {edit_install_options, 5, 0xFFEC, 7, "Disabled", "Enabled "},
    {edit_install_options, 6, 0xFFE9, 0, "Disabled", "Enabled "},
};

TEST_F(BIOS_OPTIONS_TEST, EachFlagRowShowsItsBitAndTogglesThatBitOnly) {
  // `k` advances once per run and there are three start values per row, so every row meets all
  // three keys: "+" with 0x00, "-" with 0xFF and Enter with 0x5A.
  const char* toggles[] = {"+", "-", "\r"};
  int k = 0;
  for (const auto& c : flag_cases) {
    // All clear and all set reveal a write that disturbs neighbouring bits in either direction;
    // 0x5A mixes the two.
    for (std::uint8_t start : {std::uint8_t{0x00}, std::uint8_t{0xFF}, std::uint8_t{0x5A}}) {
      SCOPED_TRACE(testing::Message() << "offset " << std::hex << c.offset << " bit " << c.bit << " start "
                                      << int{start});
      f000_image[c.offset] = start;
      const bool bit_set = ((start >> c.bit) & 1) != 0;
      const int value_column = c.box == edit_bios_options ? 38 : 52;
      const int row = (c.box == edit_bios_options ? 8 : 11) + c.row;
      const std::string toggle = toggles[k++ % 3];
      // The picture is taken after the moves and before the toggle, so the text compared below
      // belongs to the start value, while the image already holds the toggled one.
      run_with_snapshot(c.box, down(c.row), toggle + esc);
      const std::string shown = bit_set ? c.set_text : c.clear_text;
      EXPECT_EQ(snapshot_chars(value_column, row, static_cast<int>(shown.size())), shown);
      EXPECT_EQ(changed(), std::vector<int>{c.offset});
      // The XOR leaves just the flipped bits. For bit 7 and start 0x5A the byte becomes 0xDA, and
      // 0x5A ^ 0xDA = 0x80 = 1 << 7.
      EXPECT_EQ(before[c.offset] ^ f000_image[c.offset], 1 << c.bit);
    }
  }
}

TEST_F(BIOS_OPTIONS_TEST, CountsWrapAtTheirEndsAndLeaveTheOthers) {
  // `word` selects whether the count is planted and read back as 16 bits or as a single byte.
  struct count_case {
    const char* name;
    int row;
    std::uint16_t offset;
    unsigned start;
    std::string keys;
    unsigned expected;
    bool word;
  };
  // The retry count runs from 0 to 99 and the delay over the full 16 bits. The step from 255 to
  // 256 turns 0x00FF into 0x0100 and so checks the carry into the high byte.
  const count_case cases[] = {
      {"retry 99 +", 3, 0xEC68, 99, "+", 0, false},
      {"retry 0 -", 3, 0xEC68, 0, "-", 99, false},
      {"retry 0 - +", 3, 0xEC68, 0, "-+", 0, false},
      {"retry 98 Enter Enter", 3, 0xEC68, 98, "\r\r", 0, false},
      {"delay 65535 +", 5, 0xFEA8, 65535, "+", 0, true},
      {"delay 0 -", 5, 0xFEA8, 0, "-", 65535, true},
      {"delay 0 - +", 5, 0xFEA8, 0, "-+", 0, true},
      {"delay 255 +", 5, 0xFEA8, 255, "+", 256, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    put_option_bytes();
    if (c.word) {
      set_f000_word(c.offset, static_cast<std::uint16_t>(c.start));
    } else {
      f000_image[c.offset] = static_cast<std::uint8_t>(c.start);
    }
    run(edit_bios_options, down(c.row) + c.keys + esc);
    if (c.word) {
      EXPECT_EQ(f000_word(c.offset), c.expected);
    } else {
      EXPECT_EQ(f000_image[c.offset], c.expected);
    }
    // The exact list of changes depends on the case: "-+" ends where it began and changes nothing,
    // while 255 to 256 changes both bytes. So only stray offsets are refused here.
    for (int offset : changed()) EXPECT_TRUE(offset == c.offset || (c.word && offset == c.offset + 1)) << offset;
    EXPECT_EQ(f000_image[0xEC68], c.offset == 0xEC68 ? c.expected : 42u);  // the retry count stays
  }
}

// The setup colour is the low nibble and the post colour the high one. Each wraps between 0 and 15
// by itself, with no carry or borrow into the other.
TEST_F(BIOS_OPTIONS_TEST, ColourByteIsRebuiltFromItsTwoNibbles) {
  struct colour_case {
    std::uint8_t start;
    std::string keys;
    std::uint8_t expected;
  };
  // In the last case 0x3C splits into setup 12 and post 3; two "+" give 14, one Down leads to the
  // post row, "-" gives 2, and the byte becomes 0x2E.
  const colour_case cases[] = {
      {0x00, down(6) + "-", 0x0F},  // setup 15, post 0
      {0x00, down(7) + "-", 0xF0},  // setup 0, post 15
      {0xFF, down(6) + "+", 0xF0},  // setup past 15 wraps to 0
      {0xFF, down(7) + "+", 0x0F},
      {0x3C, down(6) + "++" + down(1) + "-", 0x2E},  // setup 12 + 2, post 3 - 1
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << int{c.start} << " to " << int{c.expected});
    put_option_bytes();
    f000_image[0xFEAA] = c.start;
    run(edit_bios_options, c.keys + esc);
    EXPECT_EQ(f000_image[0xFEAA], c.expected);
    EXPECT_EQ(changed(), std::vector<int>{0xFEAA});
  }
}

// The row reached is recognised by the bit that "+" flips there, not by the highlight, so this
// also ties the cursor to the option being edited.
TEST_F(BIOS_OPTIONS_TEST, UpAndDownWrapBetweenTheLastRowAndTheFirst) {
  struct wrap_case {
    void (*box)();
    std::string moves;
    std::uint16_t offset;
    int bit;
  };
  // The BIOS box has rows 0 to 10 and the install box rows 0 to 6, so 11 and 7 presses of Down
  // come full circle. Ten Downs and two Ups end on row 8, bit 0 of 0xFEAB.
  const wrap_case cases[] = {
      {edit_bios_options, ext(scan::up), 0xFFEC, 1},          // to "PCI configuration display"
      {edit_bios_options, down(11), 0xFFE2, 0},               // from it back to "Num-Lock"
      {edit_bios_options, down(10) + ext(scan::up, 2), 0xFEAB, 0},
      {edit_install_options, ext(scan::up), 0xFFE9, 0},       // to "Novell HDD work around"
      {edit_install_options, down(7), 0xFFEC, 2},             // from it back to "DRAM parity check"
      {edit_install_options, down(7) + ext(scan::left), 0xFFEC, 2},  // other extended keys stay
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.offset << " bit " << c.bit);
    put_option_bytes();
    run(c.box, c.moves + "+" + esc);
    EXPECT_EQ(changed(), std::vector<int>{c.offset});
    EXPECT_EQ(before[c.offset] ^ f000_image[c.offset], 1 << c.bit);
  }
}

TEST_F(BIOS_OPTIONS_TEST, PasswordAndRevisionRowsChangeNothing) {
  put_option_bytes();
  // Row 2 is the password and row 9 the revision. The last Enter opens the Edit box, where the
  // picture is taken; "secret" and its Enter then go to that box, and the final Esc ends the
  // options box. The run also fails if any key is left unread.
  run_with_snapshot(edit_bios_options, down(2) + "+-" + down(7) + "+-\r" + ext(scan::up, 7) + "\r", "secret\r" + esc);
  // The Edit box over the row: "Edit" at column 32 of row 11, the typed text goes nowhere.
  EXPECT_EQ(snapshot_chars(32, 11, 4), "Edit");
  EXPECT_EQ(changed(), std::vector<int>{});
  EXPECT_NE(text_at(10, 7, 19), "Change BIOS Options");  // the box is closed
  // Shown again: the password row still shows "********", the revision "00".
  run_with_snapshot(edit_bios_options, down(2) + "\r" + esc);
  // Here Esc is part of the first script and closes the Edit box, so the picture shows the plain
  // row again; the Esc that follows the picture ends the options box.
  EXPECT_EQ(snapshot_chars(38, 10, 8), "********");
  EXPECT_EQ(snapshot_chars(38, 17, 2), "00");
  EXPECT_EQ(changed(), std::vector<int>{});
}

// The byte can hold more than the editor's own range. Such a count is kept until it is edited, and
// the first step brings it into range.
TEST_F(BIOS_OPTIONS_TEST, RetryByteAboveNinetyNineIsShownAndEditedFromThere) {
  f000_image[0xEC68] = 200;
  run_with_snapshot(edit_bios_options, down(3));
  EXPECT_EQ(snapshot_chars(38, 11, 3), "200");
  for (int x = 38; x <= 40; ++x) EXPECT_EQ(snapshot_background(x, 11), 4) << x;  // highlight on all three
  EXPECT_EQ(changed(), std::vector<int>{});  // written back as it was

  struct retry_case {
    std::uint8_t start;
    std::string keys;
    std::uint8_t expected;
  };
  // Above 99, "+" and Enter go to 0 and "-" goes to 99, however far above the count was. So 100
  // with two "-" passes through 99 and ends at 98.
  for (const retry_case& c : {retry_case{200, "+", 0}, retry_case{200, "-", 99}, retry_case{255, "\r", 0},
                              retry_case{100, "--", 98}}) {
    SCOPED_TRACE(int{c.start});
    f000_image[0xEC68] = c.start;
    run_with_snapshot(edit_bios_options, down(3) + c.keys);
    EXPECT_EQ(f000_image[0xEC68], c.expected);
    // Two digits again; the third cell blank and not highlighted.
    EXPECT_EQ(snapshot_chars(38, 11, 3), std::string(1, static_cast<char>('0' + c.expected / 10)) +
                                             static_cast<char>('0' + c.expected % 10) + " ");
    // Column 40 was the third digit's cell; without resetting it, the highlight of the wider
    // number would remain behind the two digits.
    EXPECT_EQ(snapshot_background(40, 11), 3);
  }
}

TEST_F(BIOS_OPTIONS_TEST, OptionsBoxDrawsLabelsValuesAndTheHighlight) {
  put_option_bytes();
  // With no keys before the picture, it shows the box as first drawn, with the cursor on row 0.
  run_with_snapshot(edit_bios_options, "");
  EXPECT_EQ(snapshot_chars(10, 7, 19), "Change BIOS Options");
  EXPECT_EQ(key_feed::char_in_snapshot(8, 7), 218);
  EXPECT_EQ(key_feed::char_in_snapshot(62, 19), 217);
  // Each label takes 27 cells from column 10, which puts its value at column 38 after one more
  // cell. The texts are compared character for character, so a label changed in the box must be
  // changed here too.
  const char* labels[] = {"Num-Lock on 101 Keyboard  :", "Floppy Speed Switching    :",
                          "Security Default Password :", "Security Number of Rerey  :",
                          "PIE wait for FDD          :", "Power on delay count      :",
                          "Setup default color value :", "Post default color value  :",
                          "Post color option         :", "Updata revision number    :",
                          "PCI configuration display :"};
  // 0xFFE2 0x5A: bit 0 clear; 0xFFE8 0xC3: bit 1 set; 42; 0xFFEA 0x81: bit 7 set; 0x1234 = 4660;
  // 0x7C: setup 12, post 7; 0xFEAB 0xFE: bit 0 clear; 0xFFEC 0xA5: bit 1 clear.
  const char* values[] = {"ON ",   "Disabled", "********", "42", "Disabled",      "04660",
                          "12",    "07",       "Post default ", "00", "Enabled "};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(snapshot_chars(10, 8 + i, 27), labels[i]);
    EXPECT_EQ(snapshot_foreground(10, 8 + i), 8);
    EXPECT_EQ(snapshot_background(10, 8 + i), 3);
    const std::string value = values[i];
    EXPECT_EQ(snapshot_chars(38, 8 + i, static_cast<int>(value.size())), value);
    // Row 0 carries the highlight and has different colours; it is checked separately below.
    if (i > 0) {
      EXPECT_EQ(key_feed::attr_in_snapshot(38, 8 + i), 0x3F);
    }
  }
  // The rest of a label with a placeholder stays behind the value.
  EXPECT_EQ(snapshot_chars(41, 8, 12), " on Power up");
  EXPECT_EQ(snapshot_chars(43, 13, 18), " (maximum = 65535)");
  EXPECT_EQ(snapshot_chars(40, 14, 15), " (maximum = 15)");
  // Row 8 highlighted on its three value cells only.
  for (int x = 38; x <= 40; ++x) EXPECT_EQ(key_feed::attr_in_snapshot(x, 8), 0x4E) << x;
  EXPECT_EQ(snapshot_background(41, 8), 3);
  // The hint line.
  EXPECT_EQ(snapshot_chars(2, 25, 21), "\x18\x19\x1A\x1B-Move Cursor  ESC");
  EXPECT_EQ(snapshot_chars(23, 25, 45), "-Abort  ENTER-Modify Value  +--Change Option ");
}

TEST_F(BIOS_OPTIONS_TEST, HighlightCoversExactlyTheValueCells) {
  // Indexed by row. The 2 for the retry count holds for values up to 99; a larger one takes three
  // cells.
  const int bios_widths[] = {3, 8, 8, 2, 8, 5, 2, 2, 13, 2, 8};
  for (int i = 0; i < 11; ++i) {
    SCOPED_TRACE(i);
    run_with_snapshot(edit_bios_options, down(i));
    const int y = 8 + i;
    // The range takes in one cell on either side of the value, so a highlight that is too wide
    // fails as well as one that is too narrow. A width of 8 must colour columns 38 to 45 and leave
    // 37 and 46 alone.
    for (int x = 37; x <= 38 + bios_widths[i]; ++x)
      EXPECT_EQ(snapshot_background(x, y), x >= 38 && x < 38 + bios_widths[i] ? 4 : 3) << x;
    EXPECT_EQ(snapshot_background(38, i == 0 ? 9 : 8), 3);  // the row left behind
  }
  for (int i = 0; i < 7; ++i) {
    SCOPED_TRACE(i);
    run_with_snapshot(edit_install_options, down(i));
    for (int x = 51; x <= 60; ++x) EXPECT_EQ(snapshot_background(x, 11 + i), x >= 52 && x < 60 ? 4 : 3) << x;
  }
}

// With bit 7 alone set in 0xFFEC, the mouse row reads "Enabled " because its bit is set, while
// rows 0, 1 and 4 read the same because theirs are clear.
TEST_F(BIOS_OPTIONS_TEST, InstallBoxDrawsItsRowsAndThePs2Sense) {
  f000_image[0xFFEC] = 0x80;  // PS2 mouse support set: "Enabled "; the others clear
  f000_image[0xFFE9] = 0x00;
  run_with_snapshot(edit_install_options, "");
  EXPECT_EQ(snapshot_chars(21, 10, 22), "Change Install Options");
  EXPECT_EQ(key_feed::char_in_snapshot(19, 10), 218);
  EXPECT_EQ(key_feed::char_in_snapshot(61, 18), 217);
  const char* values[] = {"Enabled ", "Enabled ", "Disabled", "Disabled", "Enabled ", "Enabled ", "Disabled"};
  for (int i = 0; i < 7; ++i) EXPECT_EQ(snapshot_chars(52, 11 + i, 8), values[i]) << i;
  EXPECT_EQ(snapshot_chars(21, 16, 30), "PS2 mouse support            :");
}

TEST_F(BIOS_OPTIONS_TEST, MonochromeColours) {
  use_monochrome();
  // The cursor moves to the second row so that the first one shows its value in the plain colour.
  run_with_snapshot(edit_bios_options, down(1));
  EXPECT_EQ(key_feed::attr_in_snapshot(10, 8), 0x07);   // label
  EXPECT_EQ(key_feed::attr_in_snapshot(38, 8), 0x0F);   // value
  EXPECT_EQ(key_feed::attr_in_snapshot(38, 9), 0x70);   // highlight: background 7, text 0
}

TEST_F(BIOS_OPTIONS_TEST, ClosingPutsTheScreenAndTheMainHintBack) {
  // The pattern and a different hint are in place before the copy is made, so anything the box
  // fails to restore stands out.
  fill_pattern();
  show_hint_line(15, "other hint");
  const screen_array picture = screen_copy();
  run(edit_install_options, "+" + esc);
  // Row 25 is left out because closing the box replaces the earlier hint with the main one. The
  // assertion stops at the first wrong cell instead of reporting up to 1920 of them.
  for (int y = 1; y <= 24; ++y)
    for (int x = 1; x <= 80; ++x) ASSERT_EQ(char_at(x, y), picture[cell_offset(x, y)]) << x << "," << y;
  // These first 21 characters are the same in the box's own hint; it is "ENTER-Accept" below that
  // tells the main hint from the box's "ENTER-Modify Value".
  EXPECT_EQ(text_at(2, 25, 21), "\x18\x19\x1A\x1B-Move Cursor  ESC");
  EXPECT_NE(text_at(2, 25, 60).find("ENTER-Accept"), std::string::npos);
}

}  // namespace
