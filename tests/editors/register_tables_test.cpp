// Headless tests of the register boxes and the register grid: finding each table, the cells
// shown for each kind of entry, every key with the Up/Down scan and page rules, the data
// words written back, and the tables that are absent, damaged or without an editable bit.
#include "editors/register_tables.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "editors/register_grid.h"
#include "tests/editors/editor_test_support.h"

namespace {

struct entry {
  std::uint8_t flags;
  std::uint16_t index, mask, data;
};

std::uint16_t put_entries(std::uint16_t at, const std::vector<entry>& entries) {
  for (const auto& e : entries) {
    f000_image[at] = e.flags;
    set_f000_word(static_cast<std::uint16_t>(at + 1), e.index);
    set_f000_word(static_cast<std::uint16_t>(at + 3), e.mask);
    set_f000_word(static_cast<std::uint16_t>(at + 5), e.data);
    at = static_cast<std::uint16_t>(at + 7);
  }
  return at;
}

constexpr std::uint16_t table_at = 0x3000;

// A Register Default table of `entries` at 0x3000.
void use_default_table(const std::vector<entry>& entries) {
  f000_image[0xF85C] = 0xBB;
  set_f000_word(0xF85F, table_at);
  set_f000_word(0xF861, put_entries(table_at, entries));
}

std::uint16_t data_word(int entry_number) { return f000_word(static_cast<std::uint16_t>(table_at + 7 * entry_number + 5)); }

// `count` 8-bit entries, index = number, mask from `mask_of`.
std::vector<entry> byte_entries(int count, std::uint16_t (*mask_of)(int)) {
  std::vector<entry> entries;
  for (int i = 0; i < count; ++i) entries.push_back({0x00, static_cast<std::uint16_t>(i), mask_of(i), 0x0000});
  return entries;
}

bool is_cursor(int x, int y) { return key_feed::attr_in_snapshot(x, y) == 0x4E; }

// The one cursor cell of the grid area in the snapshot, as column * 100 + row; 0 for none.
int cursor_cell() {
  int found = 0, count = 0;
  for (int y = 6; y <= 21; y += 3)
    for (int x = 22; x <= 66; ++x)
      if (is_cursor(x, y)) {
        found = x * 100 + y;
        ++count;
      }
  return count == 1 ? found : -count;
}

using REGISTER_TABLES_TEST = EDITOR_FIXTURE;

TEST_F(REGISTER_TABLES_TEST, EscAtOnceLeavesEachFixtureTableAsItWas) {
  for (auto box : {edit_register_default, edit_pm_table, edit_auto_table}) {
    run(box, esc);
    EXPECT_EQ(changed(), std::vector<int>{});
  }
}

TEST_F(REGISTER_TABLES_TEST, SixteenBitEntryWithLowMaskShowsXAndStoresTheMaskedBits) {
  use_default_table({{0x01, 0x0054, 0x00FF, 0x1234}});
  run_with_snapshot(edit_register_default, "");
  EXPECT_EQ(snapshot_chars(22, 6, 17), "XXXXXXXX00110100 ");
  EXPECT_EQ(snapshot_foreground(22, 6), 8);               // X
  EXPECT_EQ(key_feed::attr_in_snapshot(31, 6), 0x3F);     // a bit value
  EXPECT_EQ(cursor_cell(), 3006);                         // the first editable cell: bit 7
  EXPECT_EQ(snapshot_chars(22, 5, 3), "54 ");
  EXPECT_EQ(data_word(0), 0x0034);
  EXPECT_EQ(changed(), std::vector<int>{table_at + 6});  // only the data word's high byte
}

TEST_F(REGISTER_TABLES_TEST, EightBitEntryShowsTwoDigitsAndEightCellsAndLosesItsHighByte) {
  use_default_table({{0x00, 0x0057, 0x00FF, 0xAB12}, {0x02, 0x8051, 0x0003, 0x0001}});
  run_with_snapshot(edit_register_default, "");
  EXPECT_EQ(snapshot_chars(22, 5, 3), "57 ");
  EXPECT_EQ(snapshot_chars(22, 6, 9), "00010010 ");
  // The second entry starts one column after the first: four index digits (flags bit 1).
  EXPECT_EQ(snapshot_chars(31, 5, 5), "8051 ");
  EXPECT_EQ(snapshot_chars(31, 6, 9), "XXXXXX01 ");
  EXPECT_EQ(data_word(0), 0x0012);
  EXPECT_EQ(data_word(1), 0x0001);
  EXPECT_EQ(changed(), std::vector<int>{table_at + 6});
}

TEST_F(REGISTER_TABLES_TEST, EnterFlipsAndMovesOnAndStaysOnTheLastEditableCell) {
  const std::vector<entry> two = {{0x00, 0x0010, 0x0081, 0x0000}, {0x00, 0x0011, 0x0001, 0x0000}};
  use_default_table(two);
  run_with_snapshot(edit_register_default, "\r");
  EXPECT_EQ(snapshot_chars(22, 6, 8), "1XXXXXX0");
  EXPECT_EQ(cursor_cell(), 2906);
  EXPECT_EQ(data_word(0), 0x0080);

  use_default_table(two);
  run_with_snapshot(edit_register_default, "\r\r\r");  // bit 7, bit 0, the next entry's bit 0: there it stays
  EXPECT_EQ(cursor_cell(), 3806);
  EXPECT_EQ(snapshot_chars(31, 6, 8), "XXXXXXX1");
  EXPECT_EQ(data_word(0), 0x0081);
  EXPECT_EQ(data_word(1), 0x0001);

  // Space, "+" and "-" flip too: the last cell to 1, 0 and 1 again.
  use_default_table(two);
  run(edit_register_default, ext(scan::right, 5) + " +-" + esc);
  EXPECT_EQ(data_word(0), 0x0000);
  EXPECT_EQ(data_word(1), 0x0001);
  EXPECT_EQ(changed(), std::vector<int>{table_at + 7 + 5});
}

TEST_F(REGISTER_TABLES_TEST, LeftRightAndBackspaceKeepToTheEditableCells) {
  use_default_table({{0x00, 0x0010, 0x0081, 0x0000}, {0x00, 0x0011, 0x0001, 0x0000}});
  struct move_case {
    const char* name;
    std::string keys;
    int cursor;
  };
  const move_case cases[] = {
      {"Right skips the X cells", ext(scan::right), 2906},
      {"Right on to the next entry", ext(scan::right, 2), 3806},
      {"Right at the end stays", ext(scan::right, 5), 3806},
      {"Left back", ext(scan::right, 2) + ext(scan::left), 2906},
      {"Backspace back", ext(scan::right, 2) + "\x08\x08", 2206},
      {"Left at the first cell stays", ext(scan::left, 3), 2206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_with_snapshot(edit_register_default, c.keys);
    EXPECT_EQ(cursor_cell(), c.cursor);
    EXPECT_EQ(changed(), std::vector<int>{});
  }
}

TEST_F(REGISTER_TABLES_TEST, UpAndDownFollowTheScanRules) {
  // Rows of two 16-bit entries: row 6 and 9 all editable, row 12 none, row 15 only bit 0 of
  // its first entry (column 37).
  use_default_table({{0x01, 0x10, 0xFFFF, 0}, {0x01, 0x11, 0xFFFF, 0}, {0x01, 0x12, 0xFFFF, 0},
                     {0x01, 0x13, 0xFFFF, 0}, {0x01, 0x14, 0x0000, 0}, {0x01, 0x15, 0x0000, 0},
                     {0x01, 0x16, 0x0001, 0}, {0x01, 0x17, 0x0000, 0}});
  struct move_case {
    const char* name;
    std::string keys;
    int cursor;
  };
  const move_case cases[] = {
      {"Down to the same column", ext(scan::down), 2209},
      {"Down from column 43 to column 43", ext(scan::right, 20) + ext(scan::down), 4309},
      {"Up from column 43 to column 43", ext(scan::right, 20) + ext(scan::down) + ext(scan::up), 4306},
      {"Down over a row without editable cells", ext(scan::down, 2), 3715},
      {"Down at the end of the table stays", ext(scan::down, 3), 3715},
      {"Up over that row again", ext(scan::down, 2) + ext(scan::up), 5409},
      {"Up at the beginning stays", ext(scan::up), 2206},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_with_snapshot(edit_register_default, c.keys);
    EXPECT_EQ(cursor_cell(), c.cursor);
  }
  // The best cell so far when the table ends: from column 43 of row 6 to the one cell of row 9.
  use_default_table({{0x01, 0x10, 0xFFFF, 0}, {0x01, 0x11, 0xFFFF, 0}, {0x01, 0x12, 0x8000, 0}});
  run_with_snapshot(edit_register_default, ext(scan::right, 20) + ext(scan::down));
  EXPECT_EQ(cursor_cell(), 2209);
  run_with_snapshot(edit_register_default, ext(scan::right, 20) + ext(scan::down) + ext(scan::up));
  EXPECT_EQ(cursor_cell(), 2206);
}

TEST_F(REGISTER_TABLES_TEST, PgDnAndPgUpTurnThePages) {
  // 35 entries of 8 bits, five to a DATA row: 30 on the first page, 5 on the second.
  use_default_table(byte_entries(35, [](int) -> std::uint16_t { return 0x0001; }));
  run_with_snapshot(edit_register_default, ext(scan::page_down));
  EXPECT_EQ(snapshot_chars(22, 5, 2), "1E");
  EXPECT_EQ(snapshot_chars(58, 5, 2), "22");
  EXPECT_EQ(snapshot_chars(22, 8, 44), std::string(44, ' '));  // the rest of the page is cleared
  EXPECT_EQ(snapshot_chars(22, 9, 44), std::string(44, ' '));
  EXPECT_EQ(cursor_cell(), 2906);
  struct page_case {
    const char* name;
    std::string keys;
    const char* first_index;
    int cursor;
  };
  const page_case cases[] = {
      {"PgDn on the last page does nothing", ext(scan::page_down, 2), "1E", 2906},
      {"PgUp returns to the first page", ext(scan::page_down) + ext(scan::page_up), "00", 2906},
      {"PgUp on the first page does nothing", ext(scan::right, 3) + ext(scan::page_up), "00", 5606},
      {"Right stays on its page", ext(scan::right, 40), "00", 6521},
      {"Down stays on its page", ext(scan::down, 9), "00", 2921},
      {"Up on the second page stays", ext(scan::page_down) + ext(scan::up), "1E", 2906},
      {"Left on the second page stays", ext(scan::page_down) + ext(scan::left), "1E", 2906},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    run_with_snapshot(edit_register_default, c.keys);
    EXPECT_EQ(snapshot_chars(22, 5, 2), c.first_index);
    EXPECT_EQ(cursor_cell(), c.cursor);
  }
  // An edit on the second page reaches its entry.
  run(edit_register_default, ext(scan::page_down) + "\r" + ext(scan::page_up) + esc);
  EXPECT_EQ(data_word(30), 0x0001);
  EXPECT_EQ(changed(), std::vector<int>{table_at + 7 * 30 + 5});
}

TEST_F(REGISTER_TABLES_TEST, CursorNeverLeavesThePageItShows) {
  // First page: editable cells on row 6 only; second page: editable from entry 30 on.
  use_default_table(byte_entries(35, [](int i) -> std::uint16_t { return i < 5 || i >= 30 ? 1 : 0; }));
  run_with_snapshot(edit_register_default, ext(scan::right, 10));
  EXPECT_EQ(cursor_cell(), 6506);
  EXPECT_EQ(snapshot_chars(22, 5, 2), "00");
  // Second page: rows 6 to 18 without an editable cell, row 21 with; Left stays there.
  use_default_table(byte_entries(60, [](int i) -> std::uint16_t { return i < 55 ? 0 : 1; }));
  run_with_snapshot(edit_register_default, ext(scan::page_down) + ext(scan::left, 3) + ext(scan::up, 2));
  EXPECT_EQ(cursor_cell(), 2921);
  EXPECT_EQ(snapshot_chars(22, 20, 2), "37");  // entry 55
  // A first page without any editable cell shows no cursor; the keys move nothing.
  run_with_snapshot(edit_register_default, "\r" + ext(scan::right) + ext(scan::down));
  EXPECT_EQ(cursor_cell(), 0);
  run(edit_register_default, "\r" + ext(scan::page_down) + ext(scan::left) + "\r" + esc);
  EXPECT_EQ(data_word(55), 0x0001);  // Left stayed on entry 55 and Enter flipped it
  EXPECT_EQ(changed(), std::vector<int>{table_at + 7 * 55 + 5});
}

TEST_F(REGISTER_TABLES_TEST, AbsentTablesOpenNothingAndChangeNothing) {
  struct absent_case {
    const char* name;
    void (*box)();
    std::uint16_t offset;
    std::uint8_t value;
  };
  const absent_case cases[] = {
      {"Register Default without 0xBB", edit_register_default, 0xF85C, 0xBA},
      {"PM Table with bit 0 of 0xFE7A clear", edit_pm_table, 0xFE7A, 0xFE},
      {"Auto Table with bit 0 of 0xFE7A clear", edit_auto_table, 0xFE7A, 0x00},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    f000_image = build_f000(f000_layout{}).image;
    f000_image[c.offset] = c.value;
    fill_pattern();
    const screen_array picture = screen_copy();
    const f000_array image = f000_image;
    push_key_bytes("\r" + esc);
    c.box();
    EXPECT_EQ(pending_key_bytes(), 2u);  // no key read
    EXPECT_EQ(changed_offsets(image, f000_image), std::vector<int>{});
    // Rows 1 to 24 as they were (the PM and Auto boxes put the main hint on row 25).
    const screen_array after = screen_copy();
    EXPECT_TRUE(std::equal(picture.begin(), picture.begin() + cell_offset(1, 25), after.begin()));
    clear_key_bytes();
  }
}

TEST_F(REGISTER_TABLES_TEST, DamagedDefaultTablesAreRefusedWithAMessage) {
  struct damaged_case {
    const char* name;
    std::uint16_t start, end;
  };
  const damaged_case cases[] = {
      {"end below start", 0x3000, 0x2FF9},
      {"2048 entries", 0x1000, static_cast<std::uint16_t>(0x1000 + 7 * 2048)},
      {"the whole image", 0x0000, 0xFFFF},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    set_f000_word(0xF85F, c.start);
    set_f000_word(0xF861, c.end);
    run_with_snapshot(edit_register_default, "", " ");
    EXPECT_TRUE(text_at(1, 12, 80).find("!! Register table damaged !!") == std::string::npos);  // closed again
    EXPECT_EQ(snapshot_chars(26, 12, 28), "!! Register table damaged !!");  // the red box from column 24
    EXPECT_NE(snapshot_chars(16, 4, 16), "Register Default");
    EXPECT_EQ(changed(), std::vector<int>{});
  }
  // 2047 entries fit: the box opens.
  set_f000_word(0xF85F, 0x1000);
  set_f000_word(0xF861, static_cast<std::uint16_t>(0x1000 + 7 * 2047));
  run_with_snapshot(edit_register_default, "");
  EXPECT_EQ(snapshot_chars(16, 4, 16), "Register Default");
}

TEST_F(REGISTER_TABLES_TEST, TableWithoutAnEditableBitIsShownReadOnly) {
  // Data bits outside the mask would be cleared by a write-back: here nothing is written.
  use_default_table({{0x00, 0x0020, 0x0000, 0x00FF}, {0x01, 0x0021, 0x0000, 0x1234}});
  run_with_snapshot(edit_register_default, "\r +-" + ext(scan::right) + ext(scan::down) + "\x08");
  EXPECT_EQ(snapshot_chars(22, 6, 26), "XXXXXXXX XXXXXXXXXXXXXXXX ");
  EXPECT_EQ(snapshot_chars(31, 5, 2), "21");
  EXPECT_EQ(cursor_cell(), 0);
  EXPECT_EQ(changed(), std::vector<int>{});
  // An empty table likewise.
  use_default_table({});
  run(edit_register_default, "\r" + esc);
  EXPECT_EQ(changed(), std::vector<int>{});
}

TEST_F(REGISTER_TABLES_TEST, PmAndAutoTablesAreFoundThroughTheirLists) {
  // The fixture: PM list 0xFA00 with 3 entries at 0xFA10; Auto list 0xFA40, 2 entries at 0xFA50.
  run(edit_pm_table, "\r" + esc);  // bit 7 of 0x0060's entry (mask 0x00FF, data 0x0001)
  EXPECT_EQ(f000_word(0xFA10 + 5), 0x0081);
  EXPECT_EQ(changed(), std::vector<int>{0xFA10 + 5});
  run(edit_auto_table, "\r" + esc);  // bit 7 of 0x0070's entry (mask 0x00C0, data 0x0040)
  EXPECT_EQ(f000_word(0xFA50 + 5), 0x00C0);
  EXPECT_EQ(changed(), std::vector<int>{0xFA50 + 5});

  // The table index of the load picks the offset in the list.
  f000_image[0xFB00] = 1;
  set_f000_word(0xFB01, 0xFA10);
  set_f000_word(0xFB03, 0x2000);
  set_f000_word(0xFE74, 0xFB00);
  put_entries(0x2000, {{0x00, 0x0099, 0x0001, 0x0000}});
  pm_table_index = 1;
  run_with_snapshot(edit_pm_table, "\r");
  EXPECT_EQ(snapshot_chars(16, 4, 8), "PM Table");
  EXPECT_EQ(snapshot_chars(22, 5, 2), "99");
  EXPECT_EQ(f000_word(0x2000 + 5), 0x0001);
  EXPECT_EQ(changed(), std::vector<int>{0x2000 + 5});
}

TEST_F(REGISTER_TABLES_TEST, OffsetsWrapWithinTheImage) {
  // A PM table from 0xFFFC: its first entry's mask word is split over 0xFFFF and 0x0000.
  f000_image[0xFA00] = 2;
  set_f000_word(0xFA01, 0xFFFC);
  put_entries(0xFFFC, {{0x00, 0x0030, 0x0001, 0x0000}, {0x00, 0x0031, 0x0001, 0x0000}});
  run(edit_pm_table, "\r\r" + esc);
  EXPECT_EQ(f000_word(0x0001), 0x0001);
  EXPECT_EQ(f000_word(0x0008), 0x0001);
  EXPECT_EQ(changed(), (std::vector<int>{0x0001, 0x0008}));
  // An Auto list at 0xFFFF: its count byte there, its first table offset at 0x0000.
  f000_image = build_f000(f000_layout{}).image;
  set_f000_word(0xF863, 0xFFFF);
  f000_image[0xFFFF] = 1;
  set_f000_word(0x0000, 0x2100);
  put_entries(0x2100, {{0x00, 0x0040, 0x0080, 0x0000}});
  run(edit_auto_table, "\r" + esc);
  EXPECT_EQ(f000_word(0x2100 + 5), 0x0080);
  EXPECT_EQ(changed(), std::vector<int>{0x2100 + 5});
}

TEST_F(REGISTER_TABLES_TEST, BoxDrawsTheLabelPairsTheLinesAndTheHint) {
  run_with_snapshot(edit_register_default, "");
  EXPECT_EQ(snapshot_chars(16, 4, 16), "Register Default");
  EXPECT_EQ(key_feed::char_in_snapshot(14, 4), 218);
  EXPECT_EQ(key_feed::char_in_snapshot(67, 22), 217);
  for (int i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(snapshot_chars(16, 5 + 3 * i, 6), "INDEX ");
    EXPECT_EQ(snapshot_foreground(16, 5 + 3 * i), 6);
    EXPECT_EQ(snapshot_chars(16, 6 + 3 * i, 6), " DATA ");
    EXPECT_EQ(snapshot_foreground(17, 6 + 3 * i), 4);
    if (i < 5) {
      const int y = 7 + 3 * i;
      EXPECT_EQ(key_feed::char_in_snapshot(14, y), 0xC3);
      EXPECT_EQ(key_feed::char_in_snapshot(67, y), 0xB4);
      EXPECT_EQ(snapshot_chars(15, y, 52), std::string(52, static_cast<char>(0xC4)));
      EXPECT_EQ(snapshot_foreground(40, y), 15);
    }
  }
  // The fixture's table: 50, 51 (8 bits), 54 (16 bits), 8022 (4 digits), then 57 on row 9.
  EXPECT_EQ(snapshot_chars(22, 5, 44), "50       51       54               8022     ");
  EXPECT_EQ(snapshot_chars(22, 6, 43), "00010010 1000XXXX 00111010XXXXXXXX XXXX0101");
  EXPECT_EQ(snapshot_chars(22, 8, 2), "57");
  EXPECT_EQ(snapshot_chars(22, 9, 8), "0XXXXXX1");
  EXPECT_EQ(snapshot_foreground(22, 5), 15);
  EXPECT_EQ(cursor_cell(), 2206);
  EXPECT_EQ(snapshot_chars(23, 25, 44), "-Abort  ENTER-Modify Value  +--Change Option");

  use_monochrome();
  run_with_snapshot(edit_auto_table, "");
  EXPECT_EQ(snapshot_chars(16, 4, 10), "Auto Table");
  EXPECT_EQ(key_feed::attr_in_snapshot(16, 5), 0x07);
  EXPECT_EQ(key_feed::attr_in_snapshot(16, 6), 0x07);
  EXPECT_EQ(key_feed::attr_in_snapshot(22, 6), 0x70);  // the cursor
  EXPECT_EQ(key_feed::attr_in_snapshot(24, 6), 0x07);  // X
}

}  // namespace
