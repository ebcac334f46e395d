// The one-line editor edit_line (results in line_buffer, the field on screen, cursor
// shapes, hostile keys), INPUT_BOX with its prompt and the "Edit" box.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/ui/key_feed_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/input_box.h"

namespace {
// Scripted key bytes go into the shared key queue, the editor consumes them until Enter or Esc
// ends the edit, and the checks then read the global line_buffer, video memory and cursor state.
// When the queue runs dry the next key read throws key_script_exhausted, which several tests use
// to stop an edit halfway and look at the screen or cursor. Since the queue outlives a call, loops
// clear it before each new script. The box tests build on the same editor: one calls show and edit
// separately, another lets edit_text_box do the whole round and inspects a snapshot taken while it
// waits.
constexpr std::uint8_t field_x = 10, field_y = 5;

// An extended key is two bytes, a 0 and then the scan code. The 0 is built with the count
// constructor because a string made from a plain literal would end at that NUL.
std::string ext(std::uint8_t scan_code) { return std::string(1, '\0') + static_cast<char>(scan_code); }
const std::string home = ext(scan::home), end = ext(scan::end), left = ext(scan::left), right = ext(scan::right),
                  del = ext(scan::del), ins = ext(scan::insert), up = ext(scan::up);

// The whole script is queued before the editor starts, behind whatever is already waiting; one
// test relies on that to put a byte in front. Colours 1 and 14 give the attribute 0x1E.
void run_edit(const std::string& keys, int width, const char* initial, std::uint8_t x = field_x,
              std::uint8_t y = field_y) {
  push_key_bytes(keys);
  edit_line(1, 14, x, y, width, initial);
}

// line_buffer up to the first NUL.
std::string result_text() { return std::string(line_buffer.data()); }

// Runs to the end of the buffer, not just of the field, so leftovers of an earlier, longer result
// are caught too.
bool zeros_from(std::size_t from) {
  for (std::size_t i = from; i < line_buffer.size(); ++i)
    if (line_buffer[i] != 0) return false;
  return true;
}

bool same_shape(cursor_shape_lines a, int start, int end_line) { return a.start_line == start && a.end_line == end_line; }

// Every result has one of the three documented forms for a field of `width` cells.
void expect_well_formed(int width) {
  // The unsigned copy keeps bytes from 128 up from turning negative where char is signed.
  const auto first = static_cast<std::uint8_t>(line_buffer[0]);
  // A 27 stands alone: it answers Esc and also Enter on a blank field.
  if (first == 27) {
    EXPECT_TRUE(zeros_from(1));
  } else if (first == 13) {
    // Here 13 has replaced the first cell, so the text is in cells 1 to width - 1. With width 1
    // the loop does not run and only the 13 remains.
    for (int i = 1; i < width; ++i) {
      const auto c = static_cast<std::uint8_t>(line_buffer[i]);
      EXPECT_TRUE(c >= 32 && c <= 126) << "cell " << i;
    }
    EXPECT_TRUE(zeros_from(static_cast<std::size_t>(width)));
  } else {
    const std::string text = result_text();
    // A failed ASSERT leaves only this helper; the calling test goes on.
    ASSERT_GE(text.size(), 1u);
    ASSERT_LE(text.size(), static_cast<std::size_t>(width));
    // A field of nothing but blanks must come back as 27, so a text result needs at least one
    // other character.
    EXPECT_NE(text.find_first_not_of(' '), std::string::npos);
    for (char c : text) EXPECT_TRUE(c >= 32 && c <= 126);
    EXPECT_TRUE(zeros_from(text.size()));
  }
}

// Nothing but the field's own cells (row y, columns x..x+width-1 on the screen) changed.
void expect_only_field_changed(const screen_array& before, int x, int y, int width) {
  for (int row = 1; row <= screen_rows; ++row)
    for (int col = 1; col <= screen_columns; ++col) {
      // A field that runs past column 80 is simply clipped here, since col never gets that far.
      // For x = 75 and width 7, columns 75 to 80 are exempt and nothing on the next row is.
      if (row == y && col >= x && col <= x + width - 1) continue;
      // Each cell is two bytes, the character at the offset and its attribute right after it.
      const int at = cell_offset(col, row);
      ASSERT_EQ(video_memory[at], before[at]) << col << "," << row;
      ASSERT_EQ(video_memory[at + 1], before[at + 1]) << col << "," << row;
    }
}

class EDIT_LINE_TEST : public UI_FIXTURE {};

struct edit_case {
  const char* name;
  // A std::string, because extended keys put NUL bytes inside the script.
  std::string keys;
  int width;
  const char* initial;
  std::string expected;  // the result text, or "\x1b" / "\r..." for the coded answers
};

TEST_F(EDIT_LINE_TEST, KeySequencesGiveTheDocumentedResults) {
  // In a full field the position can be one past the last cell, yet it acts as that cell. With
  // width 3, "abc" then Left goes from there to index 1, so x gives "axb" and c drops out. Del in
  // the same place removes c, and z then makes "abz". Home followed by Enter gives the \r form
  // only when the text fills the field: "ABC" in 12 cells comes back as plain text.
  const std::vector<edit_case> cases = {
      {"typed text", "abc\r", 10, nullptr, "abc"},
      {"backspace", "abc\b\r", 10, nullptr, "ab"},
      {"one trailing blank removed", "ab \r", 10, nullptr, "ab"},
      {"only one trailing blank removed", "ab  \r", 10, nullptr, "ab "},
      {"enter on empty field", "\r", 10, nullptr, "\x1b"},
      {"enter on blanks", "   \r", 10, nullptr, "\x1b"},
      {"typed then erased", "ab\b\b\r", 10, nullptr, "\x1b"},
      {"escape", "abc\x1b", 10, "hello", "\x1b"},
      {"initial text kept", "\r", 10, "hello", "hello"},
      {"full field end x", end + "x\r", 12, "ABCDEFGHIJKL", "ABCDEFGHIJKx"},
      {"full field end x home enter", end + "x" + home + "\r", 12, "ABCDEFGHIJKL", "\rBCDEFGHIJKx"},
      {"full field home enter", home + "\r", 12, "ABCDEFGHIJKL", "\rBCDEFGHIJKL"},
      {"home enter on short text", home + "\r", 12, "ABC", "ABC"},
      {"insert pushes and drops last", home + "z\r", 5, "abcde", "zabcd"},
      {"insert in the middle", left + "z\r", 10, "abc", "abzc"},
      {"overwrite replaces", ins + home + "z\r", 5, "abcde", "zbcde"},
      {"overwrite at end appends", ins + "de\r", 10, "abc", "abcde"},
      {"left left del", left + left + del + "\r", 10, "abc", "ac"},
      {"del at end of short text does nothing", del + "\r", 10, "abc", "abc"},
      {"del on the last cell of a full field", "abc" + del + "z\r", 3, nullptr, "abz"},
      {"char on the last cell of a full field", "z\r", 3, "abc", "abz"},
      {"left from the cell past the end", "abc" + left + "x\r", 3, nullptr, "axb"},
      {"right stops at the end", home + right + right + right + right + "x\r", 10, "ab", "abx"},
      {"backspace at the start does nothing", home + "\b\r", 10, "ab", "ab"},
      {"unknown bytes ignored", "a\x80\x07\tb\xff\r", 10, nullptr, "ab"},
      {"other extended keys ignored", "a" + up + ext('x') + "b\r", 10, nullptr, "ab"},
      {"initial text cut to the width", "\r", 3, "abcdef", "abc"},
      {"width 0 taken as 1", "ab\r", 0, nullptr, "b"},
      {"width 1 home enter", home + "\r", 1, "q", "\r"},
      {"width 200 taken as 80", std::string(85, 'x') + "\r", 200, nullptr, std::string(80, 'x')},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    clear_key_bytes();
    run_edit(c.keys, c.width, c.initial);
    // An empty queue shows that the edit ended on the last byte of the script, not earlier.
    EXPECT_EQ(pending_key_bytes(), 0u);
    // Mirrors the width limits of the editor, so 0 is checked as 1 and 200 as 80.
    const int w = std::clamp(c.width, 1, 80);
    if (c.expected == "\x1b") {
      EXPECT_EQ(line_buffer[0], 27);
      EXPECT_TRUE(zeros_from(1));
    } else if (c.expected[0] == '\r') {
      EXPECT_EQ(line_buffer[0], 13);
      // Compares the cells after the code by explicit length: for width 12 that is 11 characters,
      // "BCDEFGHIJKL" when nothing was typed.
      EXPECT_EQ(std::string(line_buffer.data() + 1, static_cast<std::size_t>(w - 1)), c.expected.substr(1));
      EXPECT_TRUE(zeros_from(static_cast<std::size_t>(w)));
    } else {
      EXPECT_EQ(result_text(), c.expected);
      EXPECT_TRUE(zeros_from(c.expected.size()));
    }
  }
}

TEST_F(EDIT_LINE_TEST, FieldIsDrawnInTheFieldColoursAndErasedCellsShowBlank) {
  // The pattern makes a stray write visible; on an empty screen a blank or zero written outside
  // the field could go unnoticed.
  fill_pattern();
  const screen_array before = screen_copy();
  run_edit("abc\b\r", 6, nullptr);
  EXPECT_EQ(text_at(field_x, field_y, 6), "ab    ");
  // All six cells are checked, so the four that hold no text must have the field colours as well.
  for (int i = 0; i < 6; ++i) EXPECT_EQ(attr_at(field_x + i, field_y), 0x1E) << i;
  expect_only_field_changed(before, field_x, field_y, 6);
}

TEST_F(EDIT_LINE_TEST, InitialTextIsShownAndPaddedWithBlanks) {
  fill_pattern();
  clear_key_bytes();
  // With no keys queued the first read throws, so what is on screen was drawn before any input.
  // The attribute is 2 * 16 + 15 = 0x2F.
  EXPECT_THROW(edit_line(2, 15, 3, 20, 8, "hi"), key_script_exhausted);
  EXPECT_EQ(text_at(3, 20, 8), "hi      ");
  EXPECT_EQ(attr_at(3, 20), 0x2F);
  // Column 10 is the last of the 8 cells, 3 + 8 - 1.
  EXPECT_EQ(attr_at(10, 20), 0x2F);
}

TEST_F(EDIT_LINE_TEST, CursorStandsOnTheEditPositionAndOnTheLastCellOfAFullField) {
  run_edit(end + "\r", 12, "ABCDEFGHIJKL");
  EXPECT_EQ(console_x(), field_x + 11);  // where it stood when Enter was read
  EXPECT_EQ(console_y(), field_y);
  clear_key_bytes();
  push_key_bytes("ab");
  EXPECT_THROW(edit_line(1, 14, field_x, field_y, 5, nullptr), key_script_exhausted);
  // Two characters typed from index 0 leave the position at 2, which is column 12.
  EXPECT_EQ(console_x(), field_x + 2);
  push_key_bytes("abc");
  EXPECT_THROW(edit_line(1, 14, field_x, field_y, 3, nullptr), key_script_exhausted);
  EXPECT_EQ(console_x(), field_x + 2);  // p = width shows on the last cell
}

TEST_F(EDIT_LINE_TEST, InsSwitchesCursorShapeAndTheCursorIsHiddenAtReturn) {
  // The script runs dry at the next key read, which shows the shape in effect then.
  EXPECT_THROW(edit_line(1, 14, field_x, field_y, 5, nullptr), key_script_exhausted);
  EXPECT_TRUE(same_shape(current_cursor_shape(), 7, 12));
  push_key_bytes(ins);
  EXPECT_THROW(edit_line(1, 14, field_x, field_y, 5, nullptr), key_script_exhausted);
  EXPECT_TRUE(same_shape(current_cursor_shape(), 11, 12));
  // The edit before this one stopped in overwrite mode. Two presses end in the insert shape only
  // because the mode is set afresh on each call.
  push_key_bytes(ins + ins);
  EXPECT_THROW(edit_line(1, 14, field_x, field_y, 5, nullptr), key_script_exhausted);
  EXPECT_TRUE(same_shape(current_cursor_shape(), 7, 12));
  run_edit(ins + "a\r", 5, nullptr);
  // A start line below the end line hides the cursor. Both ways out, Enter here and Esc next, must
  // leave it so.
  EXPECT_TRUE(same_shape(current_cursor_shape(), 12, 0));
  run_edit("\x1b", 5, nullptr);
  EXPECT_TRUE(same_shape(current_cursor_shape(), 12, 0));
}

TEST_F(EDIT_LINE_TEST, EveryKeyByteAndExtendedKeyIsSafe) {
  // The last two places lie near the right edge, so the wider fields hang over it and would spill
  // into the next row, or past the end of the screen from row 25, if not clipped.
  const std::vector<std::pair<int, int>> places = {{1, 1}, {40, 12}, {75, 25}, {80, 3}};
  for (const auto& [x, y] : places)
    for (int width : {1, 7, 80}) {
      // Bytes 13 and 27 end the edit at once and leave Esc bytes queued. That is why the queue is
      // cleared on each round and not expected to be empty afterwards.
      for (int byte = 0; byte < 256; ++byte) {
        SCOPED_TRACE(testing::Message() << "byte " << byte << " width " << width << " at " << x << "," << y);
        fill_pattern();
        const screen_array before = screen_copy();
        clear_key_bytes();
        // After a 0 the first Esc is taken as a scan code; the second ends the editing.
        push_key_byte(static_cast<std::uint8_t>(byte));
        run_edit("\x1b\x1b", width, "some text", static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y));
        expect_well_formed(width);
        expect_only_field_changed(before, x, y, width);
      }
      for (int code = 0; code < 256; ++code) {
        SCOPED_TRACE(testing::Message() << "scan " << code << " width " << width);
        clear_key_bytes();
        // The q and Enter after the extended key show that exactly two bytes were taken for it and
        // that editing went on; otherwise bytes would remain or the script would run dry.
        run_edit(ext(static_cast<std::uint8_t>(code)) + "q\r", width, "0123456789", static_cast<std::uint8_t>(x),
                 static_cast<std::uint8_t>(y));
        EXPECT_EQ(pending_key_bytes(), 0u);
        expect_well_formed(width);
      }
    }
}

TEST_F(EDIT_LINE_TEST, RandomKeyStreamsKeepTheResultWellFormedAndStayInTheField) {
  // The fixed seed makes a failing run repeatable with the same standard library.
  std::mt19937 random(20240611);
  // Columns and widths reach 90, past the screen and past the 80-cell limit, and widths start at
  // 0.
  std::uniform_int_distribution<int> any_byte(0, 255), pick(0, 9), column(1, 90), width_of(0, 90);
  const std::string specials[] = {home, end, left, right, del, ins, "\b"};
  for (int run = 0; run < 400; ++run) {
    clear_key_bytes();
    std::string keys;
    for (int i = 0; i < 60; ++i) {
      // Four choices in ten add a printable character (0 to 94, plus 32, gives 32 to 126), four
      // add an editing key, and the last two add a raw byte a quarter of the time and otherwise
      // nothing.
      const int choice = pick(random);
      if (choice < 4)
        keys += static_cast<char>(any_byte(random) % 95 + 32);
      else if (choice < 8)
        keys += specials[static_cast<std::size_t>(any_byte(random)) % 7];
      else if (any_byte(random) % 4 == 0)
        keys += static_cast<char>(any_byte(random));
    }
    keys += run % 2 ? "\r" : "\x1b";
    // Rows run from 1 to 27, so some fields lie wholly below the screen and then no cell may
    // change.
    const int x = column(random), y = any_byte(random) % 27 + 1, width = width_of(random);
    fill_pattern();
    const screen_array before = screen_copy();
    push_key_bytes(keys);
    // A raw 13 or 27 inside the stream ends an edit early, so the rest is fed to further edits of
    // the same field until it is used up.
    while (pending_key_bytes() > 0) {
      try {
        edit_line(3, 11, static_cast<std::uint8_t>(x), static_cast<std::uint8_t>(y), width, "start");
      } catch (const key_script_exhausted&) {
        // The stream can end inside an edit, for example when a raw 0 turns the closing Enter or
        // Esc into a scan code. There is no finished result to check then.
        break;
      }
      expect_well_formed(std::clamp(width, 1, 80));
    }
    expect_only_field_changed(before, x, y, std::clamp(width, 1, 80));
  }
}

class INPUT_BOX_TEST : public UI_FIXTURE {};

TEST_F(INPUT_BOX_TEST, PromptInFrameColourAndFieldRightAfterIt) {
  INPUT_BOX box(" Directory ", 10, 8, 60, 10, 7, 0, 0, 0, 10, "Path: ", 20, "/tmp/");
  box.show(0);
  EXPECT_EQ(text_at(12, 9, 6), "Path: ");
  EXPECT_EQ(attr_at(12, 9), 0x70);
  // The prompt starts two columns inside the left side, 10 + 2 = 12, and takes six cells, so the
  // field begins at 18.
  EXPECT_EQ(box.field_column, 18);
  EXPECT_EQ(box.field_row, 9);
  push_key_bytes("x\r");
  box.edit();
  // Editing starts at the end of the initial text, so x is appended.
  EXPECT_EQ(result_text(), "/tmp/x");
  EXPECT_EQ(text_at(18, 9, 7), "/tmp/x ");
  EXPECT_EQ(attr_at(18, 9), 0x0A);
  // Each edit starts again from the initial text.
  push_key_bytes("\r");
  box.edit();
  EXPECT_EQ(result_text(), "/tmp/");
  box.hide();
  EXPECT_EQ(char_at(12, 9), 0);
}

TEST_F(INPUT_BOX_TEST, InitialTextLongerThanTheFieldIsCut) {
  INPUT_BOX box("", 1, 1, 20, 3, 7, 0, 0, 0, 7, "", 4, "abcdefgh");
  // The cut is already made by the constructor, before anything is shown or edited.
  EXPECT_EQ(box.initial_text, "abcd");
  EXPECT_EQ(box.width, 4);
}

TEST_F(INPUT_BOX_TEST, EditTextBoxGeometryAndScreenRestored) {
  using namespace key_feed;
  fill_pattern();
  const screen_array before = screen_copy();
  // The keys are held back until the queue is found empty, so the snapshot shows the box before 7
  // is typed.
  start("7\r");
  edit_text_box("12", 30, 10, 6);
  stop();
  // Without this check a box that never waited for a key would be judged by an old snapshot.
  ASSERT_TRUE(snapshot_taken);
  EXPECT_EQ(result_text(), "127");
  // length 6: columns 30..39, rows 10..12; title "Edit" at column 32; field from 32.
  EXPECT_EQ(char_in_snapshot(30, 10), 218);
  EXPECT_EQ(char_in_snapshot(39, 10), 191);
  EXPECT_EQ(char_in_snapshot(39, 12), 217);
  EXPECT_EQ(char_in_snapshot(32, 10), 'E');
  EXPECT_EQ(char_in_snapshot(32, 11), '1');
  EXPECT_EQ(attr_in_snapshot(32, 11), 0x0A);
  // Column 37 is the last field cell, 32 + 6 - 1; column 38 is already box interior and has the
  // box colour 0x77.
  EXPECT_EQ(char_in_snapshot(37, 11), ' ');
  EXPECT_EQ(attr_in_snapshot(37, 11), 0x0A);
  EXPECT_EQ(attr_in_snapshot(38, 11), 0x77);
  for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(video_memory[i], before[i]) << i;

  // A field shorter than 5 still gets a box up to x + 7.
  fill_pattern();
  start("\x1b");
  edit_text_box("ab", 5, 3, 2);
  stop();
  ASSERT_TRUE(snapshot_taken);
  EXPECT_EQ(line_buffer[0], 27);
  // By the rule of the first box, x + length + 3, the right side would be at column 10; the
  // minimum size moves it to 12.
  EXPECT_EQ(char_in_snapshot(12, 3), 191);
  EXPECT_EQ(char_in_snapshot(12, 5), 217);
  EXPECT_EQ(char_in_snapshot(7, 4), 'a');
}
}  // namespace
