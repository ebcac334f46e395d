// Headless tests of the timing table box: the digits of each count as the box shows them,
// digit entry and the cursor rules, the bytes written back and the hidden ninth count.
#include "editors/timing_table.h"

#include <gtest/gtest.h>

#include "tests/editors/editor_test_support.h"

namespace {

using TIMING_TABLE_TEST = EDITOR_FIXTURE;

constexpr std::uint16_t table_start = 0xE73C;
constexpr int table_length = 0xE761 - 0xE73C + 1;  // twelve counts and the hidden three bytes

// A byte pattern over the whole table that differs from byte to byte.
void put_table_pattern() {
  for (int i = 0; i < table_length; ++i) f000_image[static_cast<std::uint16_t>(table_start + i)] = static_cast<std::uint8_t>(0x11 * (i % 15) + i);
}

bool highlighted(int x, int y) { return key_feed::attr_in_snapshot(x, y) == 0x4E; }

TEST_F(TIMING_TABLE_TEST, DigitIndexIsTheFlatPositionOrZero) {
  struct index_case {
    int row, position, expected;
  };
  for (const auto& c : {index_case{0, 0, 0}, index_case{0, 7, 7}, index_case{1, 0, 8}, index_case{1, 3, 11},
                        index_case{2, 1, 13}, index_case{3, 7, 21}, index_case{4, 0, 22}, index_case{11, 5, 69},
                        index_case{0, 8, 0}, index_case{2, 2, 0}, index_case{12, 0, 0}, index_case{-1, 0, 0},
                        index_case{5, -1, 0}}) {
    EXPECT_EQ(timing_digit_index(c.row, c.position), c.expected) << c.row << "," << c.position;
  }
}

TEST_F(TIMING_TABLE_TEST, EscAtOnceKeepsTheTableAndTheHiddenCount) {
  put_table_pattern();
  run(edit_timing_table, esc);
  EXPECT_EQ(changed(), std::vector<int>{});
  // Moving everywhere and typing nothing keeps it too.
  run(edit_timing_table, ext(scan::down, 13) + ext(scan::left, 9) + ext(scan::up, 5) + ext(scan::right, 3) + "+-zG" + esc);
  EXPECT_EQ(changed(), std::vector<int>{});
}

TEST_F(TIMING_TABLE_TEST, FourDigitsOnRowOneStoreTheWordLowByteFirst) {
  put_table_pattern();
  run(edit_timing_table, ext(scan::down) + "1234" + esc);
  EXPECT_EQ(f000_image[0xE740], 0x34);
  EXPECT_EQ(f000_image[0xE741], 0x12);
  EXPECT_EQ(changed(), (std::vector<int>{0xE740, 0xE741}));
}

TEST_F(TIMING_TABLE_TEST, DigitsMapToTheirBytesInEveryRow) {
  // The last digit typed in each row is the low nibble of its least significant byte; the
  // first the high nibble of its most significant one.
  struct row_case {
    int row;
    std::uint16_t low, high;
  };
  const row_case rows[] = {{0, 0xE73C, 0xE73F}, {2, 0xE742, 0xE742}, {3, 0xE743, 0xE746},
                           {4, 0xE747, 0xE749}, {11, 0xE75C, 0xE75E}};
  for (const auto& c : rows) {
    SCOPED_TRACE(c.row);
    f000_image.fill(0);
    run(edit_timing_table, ext(scan::down, c.row) + "9" + ext(scan::left, 2) + "7" + esc);
    EXPECT_EQ(f000_image[c.high] & 0xF0, 0x90);
    EXPECT_EQ(f000_image[c.low] & 0x0F, 0x07);
    for (int offset : changed()) EXPECT_TRUE(offset == c.low || offset == c.high) << offset;
  }
}

TEST_F(TIMING_TABLE_TEST, LowerCaseDigitsAreStoredAndShownInUpperCase) {
  f000_image.fill(0);
  run_with_snapshot(edit_timing_table, "abcdef12");
  EXPECT_EQ(snapshot_chars(48, 8, 8), "ABCDEF12");
  // Eight digits bring the cursor back to the first digit of row 0.
  EXPECT_TRUE(highlighted(48, 8));
  EXPECT_FALSE(highlighted(55, 8));
  // 0xE73C is the least significant byte: "ABCDEF12" is 0xABCDEF12.
  EXPECT_EQ(f000_image[0xE73F], 0xAB);
  EXPECT_EQ(f000_image[0xE73E], 0xCD);
  EXPECT_EQ(f000_image[0xE73D], 0xEF);
  EXPECT_EQ(f000_image[0xE73C], 0x12);
}

TEST_F(TIMING_TABLE_TEST, CursorMovesWrapAndAreLimitedToTheRow) {
  struct move_case {
    const char* name;
    std::string keys;
    int column, row;  // the highlighted cell
  };
  const move_case cases[] = {
      {"start", "", 48, 8},
      {"row 3 digit 7 down to row 4 digit 5", ext(scan::down, 3) + ext(scan::left) + ext(scan::down), 53, 12},
      {"row 0 digit 7 down to row 2 digit 1", ext(scan::left) + ext(scan::down, 2), 49, 10},
      {"Up from row 0 to row 11", ext(scan::up), 48, 19},
      {"Down from row 11 to row 0", ext(scan::up) + ext(scan::down), 48, 8},
      {"Left from the first digit to the last", ext(scan::down) + ext(scan::left), 51, 9},
      {"Right from the last digit to the first", ext(scan::down) + ext(scan::left) + ext(scan::right), 48, 9},
      {"a digit on the last digit goes to the first", ext(scan::down, 2) + ext(scan::right) + "5", 48, 10},
      {"+ and - stay", ext(scan::right, 2) + "+-", 50, 8},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_with_snapshot(edit_timing_table, c.keys);
    int lit = 0;
    for (int y = 8; y <= 19; ++y)
      for (int x = 48; x <= 55; ++x) lit += highlighted(x, y) ? 1 : 0;
    EXPECT_EQ(lit, 1);
    EXPECT_TRUE(highlighted(c.column, c.row));
  }
}

TEST_F(TIMING_TABLE_TEST, BoxShowsLabelsAndDigits) {
  f000_image[0xE740] = 0x34;
  f000_image[0xE741] = 0x12;
  f000_image[0xE742] = 0x0F;
  f000_image[0xE75C] = 0x56;
  f000_image[0xE75D] = 0x34;
  f000_image[0xE75E] = 0x12;
  f000_image[0xE75F] = 0xEE;  // hidden, never shown
  run_with_snapshot(edit_timing_table, "");
  EXPECT_EQ(snapshot_chars(21, 7, 11), "BIOS Timing");
  EXPECT_EQ(snapshot_chars(21, 8, 26), "Refresh rate test factor :");
  EXPECT_EQ(snapshot_chars(21, 19, 26), "LPT busy check           :");
  EXPECT_EQ(snapshot_foreground(21, 8), 8);
  EXPECT_EQ(snapshot_chars(48, 9, 5), "1234 ");
  EXPECT_EQ(snapshot_chars(48, 10, 3), "0F ");
  EXPECT_EQ(snapshot_chars(48, 19, 7), "123456 ");
  EXPECT_EQ(key_feed::attr_in_snapshot(48, 9), 0x3F);
  EXPECT_EQ(snapshot_chars(48, 20, 6), std::string(6, static_cast<char>(196)));  // the frame: no 13th row
  EXPECT_EQ(snapshot_chars(23, 25, 44), "-Abort  ENTER-Modify Value  +--Change Option");
}

}  // namespace
