// Headless tests of the Cyrix CPU box and its grid: rows of nine pairs and pages of six rows,
// the digit cursor and its row, page and last-row rules, the values written back, a missing table.
#include "editors/cyrix_registers.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "editors/cyrix_grid.h"
#include "tests/editors/editor_test_support.h"

namespace {

constexpr std::uint16_t cyrix_at = 0x4000;

// A table of `count` pairs at `at`: index 0x80 + p (wrapping at 0xFF), value p.
void put_cyrix_table(int count, std::uint16_t at = cyrix_at) {
  for (int p = 0; p < count; ++p) {
    f000_image[static_cast<std::uint16_t>(at + 2 * p)] = static_cast<std::uint8_t>(0x80 + p);
    f000_image[static_cast<std::uint16_t>(at + 2 * p + 1)] = static_cast<std::uint8_t>(p);
  }
  set_f000_word(0xECD0, at);
  f000_image[0xECD2] = static_cast<std::uint8_t>(count);
  f000_image[0xECD3] = 0xAA;
}

std::uint8_t value_of(int p, std::uint16_t at = cyrix_at) { return f000_image[static_cast<std::uint16_t>(at + 2 * p + 1)]; }

// The cursor cell as column * 100 + row: the one cell in the cursor colours; 0 for none.
int cursor_cell() {
  int found = 0, count = 0;
  for (int y = 6; y <= 21; y += 3)
    for (int x = 27; x <= 68; ++x)
      if (key_feed::attr_in_snapshot(x, y) == 0x4E) {
        found = x * 100 + y;
        ++count;
      }
  return count == 1 ? found : -count;
}

std::string hex2(int value) {
  std::array<char, 4> text{};
  std::snprintf(text.data(), text.size(), "%02X", value & 0xFF);
  return text.data();
}

using CYRIX_TEST = EDITOR_FIXTURE;

TEST_F(CYRIX_TEST, EscAtOnceWritesEveryValueBackUnchanged) {
  put_cyrix_table(60);
  run(edit_cyrix_registers, esc);
  EXPECT_EQ(changed(), std::vector<int>{});
}

TEST_F(CYRIX_TEST, TenEntriesFillOneRowAndOnePairOfTheNext) {
  put_cyrix_table(10);
  run_with_snapshot(edit_cyrix_registers, "");
  EXPECT_EQ(snapshot_chars(16, 5, 54), "INDEX      80   81   82   83   84   85   86   87   88 ");
  EXPECT_EQ(snapshot_chars(16, 6, 54), " DATA      00   01   02   03   04   05   06   07   08 ");
  EXPECT_EQ(snapshot_chars(16, 8, 15), "INDEX      89  ");
  EXPECT_EQ(snapshot_chars(16, 9, 15), " DATA      09  ");
  EXPECT_EQ(snapshot_chars(16, 11, 54), "INDEX " + std::string(48, ' '));  // the pairs below are blank
  EXPECT_EQ(cursor_cell(), 2706);
  // Right on the second row stays within its one pair.
  struct move_case {
    const char* name;
    std::string keys;
    int cursor;
  };
  const move_case cases[] = {
      {"Right", ext(scan::right), 2806},
      {"Right to the next pair", ext(scan::right, 2), 3206},
      {"Right from the ninth pair to the first", ext(scan::right, 18), 2706},
      {"Left from the first digit to the row's last", ext(scan::left), 6806},
      {"Backspace", ext(scan::right, 3) + "\x08", 3206},
      {"second row: Right stays in its pair", ext(scan::down) + ext(scan::right, 3), 2809},
      {"second row: Left wraps within its pair", ext(scan::down) + ext(scan::left), 2809},
      {"Down wraps to row 1", ext(scan::down, 2), 2706},
      {"Up wraps to the last row, limited to its last digit", ext(scan::left) + ext(scan::up), 2809},
      {"PgDn and PgUp do nothing on one page", ext(scan::page_down) + ext(scan::page_up), 2706},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_with_snapshot(edit_cyrix_registers, c.keys);
    EXPECT_EQ(cursor_cell(), c.cursor);
    EXPECT_EQ(changed(), std::vector<int>{});
  }
}

TEST_F(CYRIX_TEST, TypedDigitsReplaceTheHalvesOfTheValue) {
  put_cyrix_table(10);
  run_with_snapshot(edit_cyrix_registers, "1F");
  EXPECT_EQ(snapshot_chars(27, 6, 2), "1F");
  EXPECT_EQ(cursor_cell(), 3206);
  EXPECT_EQ(value_of(0), 0x1F);
  EXPECT_EQ(changed(), std::vector<int>{cyrix_at + 1});

  put_cyrix_table(10);
  run_with_snapshot(edit_cyrix_registers, ext(scan::right, 2) + "a");
  EXPECT_EQ(snapshot_chars(32, 6, 2), "A1");
  EXPECT_EQ(value_of(1), 0xA1);
  EXPECT_EQ(changed(), std::vector<int>{cyrix_at + 3});
  // Keys that are no digits change nothing; the indexes are never written.
  put_cyrix_table(10);
  f000_image[cyrix_at] = 0x55;
  run(edit_cyrix_registers, "gG+-z" + ext(scan::home) + esc);
  EXPECT_EQ(changed(), std::vector<int>{});
}

TEST_F(CYRIX_TEST, DigitsRunOnToTheNextRowAndPageAndStopAtTheEnd) {
  put_cyrix_table(64);  // eight rows: a full page and two rows, the last with one pair
  // The last digit of row 1, then one more digit: row 2.
  run_with_snapshot(edit_cyrix_registers, ext(scan::left) + "7");
  EXPECT_EQ(cursor_cell(), 2709);
  EXPECT_EQ(value_of(8), 0x07);
  // The last digit of row 6: the next page is drawn, row 1.
  put_cyrix_table(64);
  run_with_snapshot(edit_cyrix_registers, ext(scan::up) + ext(scan::left) + "9");
  EXPECT_EQ(snapshot_chars(27, 5, 2), "B6");  // pair 54
  EXPECT_EQ(cursor_cell(), 2706);
  EXPECT_EQ(value_of(53), 0x39);  // 0x35 with its low half 9
  // The table's last row: the cursor stays on its last digit.
  put_cyrix_table(64);
  run_with_snapshot(edit_cyrix_registers, ext(scan::page_down) + ext(scan::down) + "123");
  EXPECT_EQ(cursor_cell(), 2809);
  EXPECT_EQ(value_of(63), 0x13);  // 1 over the high half, 2 and then 3 over the low
  EXPECT_EQ(changed(), std::vector<int>{cyrix_at + 2 * 63 + 1});
}

TEST_F(CYRIX_TEST, PgDnAndPgUpTurnThePages) {
  put_cyrix_table(55);  // six full rows and one pair on the seventh
  run_with_snapshot(edit_cyrix_registers, ext(scan::down, 3) + ext(scan::right, 5) + ext(scan::page_down));
  EXPECT_EQ(snapshot_chars(16, 5, 15), "INDEX      B6  ");
  EXPECT_EQ(snapshot_chars(16, 6, 15), " DATA      36  ");
  EXPECT_EQ(snapshot_chars(16, 8, 54), "INDEX " + std::string(48, ' '));  // the rows below cleared
  EXPECT_EQ(snapshot_chars(16, 9, 54), " DATA " + std::string(48, ' '));
  EXPECT_EQ(cursor_cell(), 2806);  // row limited to the page, position to its last digit
  run_with_snapshot(edit_cyrix_registers, ext(scan::page_down) + ext(scan::page_up));
  for (int row = 0; row < 6; ++row) EXPECT_EQ(snapshot_chars(27, 5 + 3 * row, 2), hex2(0x80 + 9 * row)) << row;
  EXPECT_EQ(cursor_cell(), 2706);
  run_with_snapshot(edit_cyrix_registers, ext(scan::page_down, 3));  // no third page
  EXPECT_EQ(snapshot_chars(27, 5, 2), "B6");
  run(edit_cyrix_registers, ext(scan::page_down) + "EE" + ext(scan::page_up) + "D" + esc);
  EXPECT_EQ(value_of(54), 0xEE);
  EXPECT_EQ(value_of(0), 0x0D);  // the cursor came back on the second digit
  EXPECT_EQ(changed(), (std::vector<int>{cyrix_at + 1, cyrix_at + 2 * 54 + 1}));
}

TEST_F(CYRIX_TEST, MissingTableShowsFunctionDisabled) {
  struct missing_case {
    const char* name;
    std::uint8_t marker, count;
  };
  for (const auto& c : {missing_case{"no marker", 0xAB, 10}, missing_case{"no entries", 0xAA, 0}}) {
    SCOPED_TRACE(c.name);
    put_cyrix_table(10);
    f000_image[0xECD3] = c.marker;
    f000_image[0xECD2] = c.count;
    run_with_snapshot(edit_cyrix_registers, "", " ");
    EXPECT_EQ(snapshot_chars(29, 12, 23), "!! Function disabled !!");  // the red box from column 27
    EXPECT_NE(snapshot_chars(16, 4, 9), "Cyrix CPU");
    EXPECT_EQ(changed(), std::vector<int>{});
  }
}

TEST_F(CYRIX_TEST, NinthPairStandsInsideTheBox) {
  put_cyrix_table(9);
  run_with_snapshot(edit_cyrix_registers, ext(scan::left));
  EXPECT_EQ(snapshot_chars(16, 4, 9), "Cyrix CPU");
  EXPECT_EQ(snapshot_chars(67, 5, 3), "88 ");
  EXPECT_EQ(snapshot_chars(67, 6, 3), "08 ");
  EXPECT_EQ(cursor_cell(), 6806);
  for (int y = 5; y <= 21; ++y) {
    SCOPED_TRACE(y);
    EXPECT_EQ(snapshot_background(69, y), 3);  // inside the box
    const int frame = key_feed::char_in_snapshot(70, y);
    EXPECT_TRUE(frame == 179 || frame == 0xB4) << frame;
  }
  EXPECT_EQ(key_feed::char_in_snapshot(70, 4), 191);
  EXPECT_EQ(key_feed::char_in_snapshot(14, 7), 0xC3);
  EXPECT_EQ(key_feed::char_in_snapshot(70, 7), 0xB4);
  EXPECT_EQ(snapshot_foreground(16, 5), 6);
  EXPECT_EQ(snapshot_foreground(17, 6), 4);
  EXPECT_EQ(snapshot_foreground(27, 6), 15);
}

TEST_F(CYRIX_TEST, TableOffsetsWrapWithinTheImage) {
  put_cyrix_table(3, 0xFFFC);  // pairs at 0xFFFC, 0xFFFE, 0x0000
  // The third pair's high half, then round the row to the second pair's low half.
  run(edit_cyrix_registers, ext(scan::right, 4) + "4" + ext(scan::right, 4) + "5" + esc);
  EXPECT_EQ(f000_image[0x0001], 0x42);
  EXPECT_EQ(f000_image[0xFFFF], 0x05);
  EXPECT_EQ(changed(), (std::vector<int>{0x0001, 0xFFFF}));
}

}  // namespace
