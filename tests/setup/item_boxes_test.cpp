// Headless tests of the item boxes on loaded setup screens: EDIT ITEM VALUE, EDIT ITEM VALUE
// NAME, Item Information, Item Structure and the name edit, on the cell array and the records.
#include <cstring>
#include <functional>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"
#include "setup/item_boxes.h"
#include "setup/tree_edit.h"
#include "setup/tree_view.h"
#include "tests/setup/setup_test_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/screen.h"

namespace {

// Key stages: each time the key queue runs dry the screen is kept and the next stage is
// handed out; when none is left the read fails the test (the box wanted more keys).
std::vector<std::string> stages;
// Index of the next stage to type. run() compares it with stages.size() at the end, so a stage the
// box never asked for fails the test.
std::size_t next_stage = 0;
// One copy of the video memory for each time the queue ran dry. The effect of stage k is therefore
// seen in shot k + 1, and the effect of the last stage is in no shot: tests add a closing Esc
// stage or look at the store and video_memory instead.
std::vector<screen_array> shots;

// Installed by run() as the backend's fill_keys hook, so it is entered when the box wants a key
// and none is pending. At that moment the box has finished drawing for the earlier keys, which
// makes the copy a settled screen. The bool argument has no influence.
bool hand_out_stage(bool) {
  screen_array shot{};
  for (int i = 0; i < screen_bytes; ++i) shot[static_cast<std::size_t>(i)] = video_memory[i];
  shots.push_back(shot);
  // The copy is taken before this check, so a read too many still adds its screen to shots. The
  // exception is what gets the test out of the box's key loop when there is nothing left to type.
  if (next_stage >= stages.size()) throw key_script_exhausted();
  push_key_bytes(stages[next_stage++]);
  return true;
}

// An extended key is two bytes in the queue, the marker and then the scan code. The result is a
// plain string, so keys can be joined into one stage: down + "-" types both with no shot between
// them.
std::string ext(std::uint8_t scan_code) {
  return std::string(1, static_cast<char>(key::extended)) + static_cast<char>(scan_code);
}
const std::string up = ext(scan::up), down = ext(scan::down), left = ext(scan::left), right = ext(scan::right);
const std::string esc(1, static_cast<char>(key::escape)), enter(1, static_cast<char>(key::enter)),
    backspace(1, static_cast<char>(key::backspace));
std::string backspaces(std::size_t n) { return std::string(n, static_cast<char>(key::backspace)); }

// Builds an item whose values run from min_value to max_value, with names in the same order: name
// number = value - min_value. Both masks are 0x0003, which holds 0 to 3 from bit 0; a test that
// needs another width or place sets the masks after this call.
fixture_item valued(unsigned group, unsigned order, const std::string& text, const std::vector<std::string>& names,
                    unsigned min_value, unsigned max_value, unsigned opened_group = 0) {
  fixture_item item = item_in(group, order, text, opened_group);
  item.value_names = value_strings(names);
  item.min_value = static_cast<std::uint16_t>(min_value);
  item.max_value = static_cast<std::uint16_t>(max_value);
  item.bios_default_mask = 0x0003;
  item.setup_default_mask = 0x0003;
  return item;
}

// Common fixture of the box tests. It puts the headless screen and the tree cursor into a known
// state, feeds keys in stages through run(), and offers readers for the shots. Coordinates are
// counted from 1, columns 1 to 80 and rows 1 to 25.
class ITEM_BOXES_TEST : public SETUP_STORE_TEST {
 protected:
  void SetUp() override {
    SETUP_STORE_TEST::SetUp();
    found_screen = take_headless_screen();
    // These are globals shared with the tree view, and the name edit box takes its position from
    // the cursor, so a value left by an earlier test would move the box.
    cursor_column = cursor_row = window_top = 0;
  }
  void TearDown() override {
    // Also needed when a box threw key_script_exhausted: run() then never reached its own reset,
    // and hand_out_stage would stay installed for the next test. The rest is undone in the reverse
    // order of SetUp, the base class last.
    active_backend = platform_backend{};
    clear_key_bytes();
    give_back_screen(found_screen);
    SETUP_STORE_TEST::TearDown();
  }

  // The flag has to be set before start_screen(), whose result is then checked with
  // monochrome_display(). A failing ASSERT here leaves only this helper; the calling test goes on.
  void use_monochrome() {
    headless_monochrome = true;
    ASSERT_TRUE(start_screen());
    ASSERT_TRUE(monochrome_display());
    monochrome_screen.fill(0);
  }

  // Runs `box` with the key stages; shot k is the screen before stage k was typed.
  void run(std::vector<std::string> keys, const std::function<void()>& box) {
    // Each run starts its stages and shots from zero, so after two runs in one test the shot
    // numbers refer to the second one.
    stages = std::move(keys);
    next_stage = 0;
    shots.clear();
    // A fresh backend drops any hook set before, so that fill_keys is the only source of keys for
    // the box.
    active_backend = platform_backend{};
    active_backend.fill_keys = hand_out_stage;
    box();
    active_backend = platform_backend{};
    // Together the two checks pin the exact end of the box: every stage was asked for, and the
    // last one was read to its final byte. A box that closes one key early leaves bytes behind,
    // one that closes late runs out of stages.
    EXPECT_EQ(next_stage, stages.size()) << "the box ended before its keys were used";
    EXPECT_EQ(pending_key_bytes(), 0u) << "the box left key bytes unread";
  }

  // Reads only the character bytes of `length` cells to the right of (x, y). shots.at() throws
  // when the shot does not exist, so a wrong shot number fails the test instead of reading past
  // the vector.
  static std::string text(std::size_t shot, int x, int y, int length) {
    std::string s;
    for (int i = 0; i < length; ++i)
      s.push_back(static_cast<char>(shots.at(shot)[static_cast<std::size_t>(cell_offset(x + i, y))]));
    return s;
  }
  // Returned as an unsigned byte so that frame characters such as 218 compare as written; as a
  // signed char they would be negative.
  static std::uint8_t ch(std::size_t shot, int x, int y) {
    return shots.at(shot)[static_cast<std::size_t>(cell_offset(x, y))];
  }
  // A cell is two bytes, the character first and its attribute next, hence the + 1. The high four
  // bits are the background and the low four the text colour.
  static std::uint8_t attr(std::size_t shot, int x, int y) {
    return shots.at(shot)[static_cast<std::size_t>(cell_offset(x, y) + 1)];
  }
  // Every cell of columns x..x+width-1 of row y in the shot has this attribute.
  static void expect_attr(std::size_t shot, int x, int y, int width, std::uint8_t attribute) {
    for (int i = 0; i < width; ++i) EXPECT_EQ(attr(shot, x + i, y), attribute) << "column " << x + i << " row " << y;
  }

  // A small tree: "Main" heads group 1 with three valued items.
  void load_main() {
    // The last argument is the group this item opens, so the three items of group 1 hang below it
    // in the tree. "Mode" has different BIOS and SETUP defaults, and so has "Speed", which lets a
    // test notice when the two lines are mixed up.
    fixture_item main = item_in(9, 0, "Main", 1);
    fixture_item mode = valued(1, 0, "Mode", {"Off", "On", "Auto"}, 0, 2);
    mode.bios_default = 2;
    mode.setup_default = 1;
    fixture_item speed = valued(1, 1, "Speed", {"Slow", "Fast", "Turbo"}, 1, 3);
    speed.bios_default = 2;  // value 2: name number 1
    speed.setup_default = 3;
    // Has no value names at all; it serves the tests in which the defaults can be neither shown
    // nor stepped.
    fixture_item plain = item_in(1, 2, "Plain");
    load(layout_with({main, mode, speed, plain}));
  }

  // What take_headless_screen() returned in SetUp; TearDown hands it back.
  screen_state found_screen;
};

// ---- EDIT ITEM VALUE ----

TEST_F(ITEM_BOXES_TEST, ValueBoxShowsBothDefaultsWithTheBar) {
  load_main();
  const int mode = find("Mode");
  run({down, esc}, [&] { edit_item_value(mode); });
  EXPECT_EQ(text(0, 24, 10, 15), "EDIT ITEM VALUE");
  // 218 and 217 are the top left and bottom right corners of a single-line frame in the PC
  // character set, so these two checks fix the place and size of the box.
  EXPECT_EQ(ch(0, 22, 10), 218);
  EXPECT_EQ(ch(0, 57, 13), 217);
  EXPECT_EQ(text(0, 24, 11, 20), "BIOS  DEFAULT : Auto");
  EXPECT_EQ(text(0, 24, 12, 18), "SETUP DEFAULT : On");
  // The bar: background 0, text 15 over columns 40..55 of the selected line.
  expect_attr(0, 40, 11, 16, 0x0F);
  expect_attr(0, 40, 12, 16, 0x6F);
  // Only the background is compared in the cells on either side of the bar. With columns 40 to 55
  // checked above, this proves that the bar is exactly 16 cells wide.
  EXPECT_EQ(attr(0, 39, 11) & 0xF0, 0x60);
  EXPECT_EQ(attr(0, 56, 11) & 0xF0, 0x60);
  // Down selects the SETUP line.
  expect_attr(1, 40, 11, 16, 0x6F);
  expect_attr(1, 40, 12, 16, 0x0F);
}

TEST_F(ITEM_BOXES_TEST, ValueBoxOnMonochromeUsesItsFixedColours) {
  use_monochrome();
  load_main();
  run({esc}, [&] { edit_item_value(find("Mode")); });
  expect_attr(0, 40, 11, 16, 0x70);
  expect_attr(0, 40, 12, 16, 0x07);
  EXPECT_EQ(text(0, 40, 11, 4), "Auto");
}

TEST_F(ITEM_BOXES_TEST, ValuesWrapAtBothEnds) {
  load_main();
  const int mode = find("Mode");  // values 0..2, BIOS default 2, SETUP default 1
  // The second stage moves to the SETUP line and steps 1 - 1 = 0, the third steps on from 0. The
  // store is looked at only after Esc, which here keeps the steps rather than dropping them.
  run({"+", down + "-", "-", esc}, [&] { edit_item_value(mode); });
  EXPECT_EQ(text(1, 40, 11, 4), "Off ");  // 2 + 1 wraps to 0
  EXPECT_EQ(text(2, 40, 12, 4), "Off ");
  EXPECT_EQ(text(3, 40, 12, 4), "Auto");  // 0 - 1 wraps to 2
  EXPECT_EQ(store->get_bios_default(mode), 0);
  EXPECT_EQ(store->get_setup_default(mode), 2);
}

// The BIOS mask 0x0030 starts at bit 4, so 0x0010 >> 4 = 1 is name "B". The SETUP word gives
// 0x0C05 & 0x0C00 = 0x0C00, and >> 10 = 3; its bits 0x0005 lie outside the mask and would be lost
// if the box rebuilt the word from the value.
TEST_F(ITEM_BOXES_TEST, StoredValueIsShiftedToTheMasksLowestBit) {
  fixture_item item = valued(1, 0, "Masked", {"A", "B", "C", "D"}, 0, 3);
  item.bios_default_mask = 0x0030;
  item.bios_default = 0x0010;  // value 1
  item.setup_default_mask = 0x0C00;
  item.setup_default = 0x0C05;  // value 3, bits outside the mask
  load(layout_with({item}));
  run({"+", esc}, [&] { edit_item_value(1); });
  EXPECT_EQ(text(0, 40, 11, 1), "B");
  EXPECT_EQ(text(1, 40, 11, 1), "C");
  EXPECT_EQ(store->get_bios_default(1), 0x0020);  // value 2 << 4
  // A default whose value the user did not change keeps its word, other bits included.
  EXPECT_EQ(store->get_setup_default(1), 0x0C05);
}

TEST_F(ITEM_BOXES_TEST, ValueOfAnItemWithMinValueShowsNameNumberValueLessMin) {
  load_main();
  const int speed = find("Speed");  // values 1..3; BIOS 2 is "Fast", SETUP 3 "Turbo"
  // BIOS goes 2, 3, then round to 1; SETUP goes 3 - 1 = 2. The name shown is number value - 1, so
  // value 2 is "Fast" and the smallest value 1 is "Slow", number 0.
  run({"+", "+", down + "-", esc}, [&] { edit_item_value(speed); });
  EXPECT_EQ(text(0, 40, 11, 5), "Fast ");
  EXPECT_EQ(text(0, 24, 12, 21), "SETUP DEFAULT : Turbo");
  EXPECT_EQ(text(1, 40, 11, 5), "Turbo");
  EXPECT_EQ(text(2, 40, 11, 5), "Slow ");  // 3 + 1 wraps to min_value 1
  EXPECT_EQ(text(3, 40, 12, 5), "Fast ");
  EXPECT_EQ(store->get_bios_default(speed), 1);
  EXPECT_EQ(store->get_setup_default(speed), 2);
}

TEST_F(ITEM_BOXES_TEST, ItemWithoutValueNamesShowsNoValueAndIgnoresPlusAndEnter) {
  load_main();
  const int plain = find("Plain");
  // A non-zero default, so that a step or a write of 0 would be noticed at the end.
  store->set_bios_default(plain, 0x0001);
  run({"+-" + enter, esc}, [&] { edit_item_value(plain); });
  for (std::size_t shot : {0u, 1u}) {
    EXPECT_EQ(text(shot, 40, 11, 12), "( No Value )");
    EXPECT_EQ(text(shot, 40, 12, 12), "( No Value )");
    // "EDIT ITEM VALUE NAME" starts with the same 15 characters, so the 16th is what tells the
    // boxes apart: here it is still the frame line, not the blank before "NAME".
    EXPECT_EQ(text(shot, 24, 10, 16), "EDIT ITEM VALUE\xC4");  // no second box over it
  }
  EXPECT_EQ(store->get_bios_default(plain), 0x0001);
}

TEST_F(ITEM_BOXES_TEST, ValueWithoutANameShowsNoValueAndStepsBackIntoTheRange) {
  load_main();
  const int mode = find("Mode");
  // 3 fits the mask 0x0003 but lies above max_value, so the box meets a value it has no name for.
  // Stepping up from it lands on the minimum 0, not on 4.
  store->set_bios_default(mode, 3);  // beyond max_value 2: no name
  store->set_setup_default(mode, 0);
  run({"+", esc}, [&] { edit_item_value(mode); });
  EXPECT_EQ(text(0, 40, 11, 12), "( No Value )");
  EXPECT_EQ(text(0, 40, 12, 4), "Off ");
  // The trailing blanks matter: "( No Value )" is 12 characters long, and its rest must be wiped
  // when the shorter name is drawn over it.
  EXPECT_EQ(text(1, 40, 11, 12), "Off         ");
  EXPECT_EQ(store->get_bios_default(mode), 0);
}

// Either of the two flags alone is enough for the refusal. The message is already up in shot 0,
// before any key, so the single "+" only dismisses it and changes no value; the box then ends
// without reading another key and puts the screen back.
TEST_F(ITEM_BOXES_TEST, FixedValueIsRefusedWithAMessage) {
  for (std::uint16_t flag : {std::uint16_t{0x0040}, std::uint16_t{0x0200}}) {
    SCOPED_TRACE(flag);
    // Loading again gives the second flag records untouched by the first round.
    load_main();
    const int mode = find("Mode");
    store->set_flags(mode, flag);
    screen_array before{};
    for (int i = 0; i < screen_bytes; ++i) before[static_cast<std::size_t>(i)] = video_memory[i];
    run({"+"}, [&] { edit_item_value(mode); });
    const std::string message = "!! Can't modify value !!";
    // The message has 24 characters, so the left edge is 38 - 12 = 26 and the text begins at
    // column 28.
    const int left = 38 - static_cast<int>(message.size()) / 2;
    EXPECT_EQ(text(0, left + 2, 12, static_cast<int>(message.size())), message);
    EXPECT_EQ(text(0, 24, 10, 15), "EDIT ITEM VALUE");
    EXPECT_EQ(store->get_bios_default(mode), 2);
    for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(video_memory[i], before[static_cast<std::size_t>(i)]);
  }
}

TEST_F(ITEM_BOXES_TEST, EnterOpensTheNamesAndDropsTheStepsMadeBefore) {
  load_main();
  const int mode = find("Mode");
  // "+" takes BIOS from 2 to 0, Enter opens the names, the first Esc closes them and the second
  // closes the value box. The step was never stored, so the lines read again from the store show
  // 2, "Auto".
  run({"+", enter, esc, esc}, [&] { edit_item_value(mode); });
  EXPECT_EQ(text(1, 40, 11, 4), "Off ");
  EXPECT_EQ(text(2, 24, 10, 20), "EDIT ITEM VALUE NAME");  // three names, h = 1: from row 10
  EXPECT_EQ(text(3, 40, 11, 4), "Auto");                   // read again: the "+" is gone
  expect_attr(3, 40, 11, 16, 0x0F);                        // the BIOS line selected
  EXPECT_EQ(store->get_bios_default(mode), 2);
}

// ---- EDIT ITEM VALUE NAME ----

class VALUE_NAME_BOX_TEST : public ITEM_BOXES_TEST {
 protected:
  void load_five() {
    fixture_item item = valued(1, 0, "Five", {"Off", "On", "Auto", "Fast", "Slow"}, 0, 4);
    // Replaces the list made by valued(): the second argument gives each name its status, and the
    // 1 makes "On" non-selectable. In the stored list that status is the byte after the name, \1
    // for selectable and \2 for non-selectable.
    item.value_names = value_strings({"Off", "On", "Auto", "Fast", "Slow"}, {0, 1, 0, 0, 0});
    load(layout_with({item}));
  }
};

TEST_F(VALUE_NAME_BOX_TEST, LinesStatusesAndBar) {
  load_five();
  run({esc}, [&] { edit_value_names(1, 5); });
  // h = 2: the box from (22, 9) to (59, 16).
  EXPECT_EQ(ch(0, 22, 9), 218);
  EXPECT_EQ(ch(0, 59, 16), 217);
  EXPECT_EQ(text(0, 24, 9, 20), "EDIT ITEM VALUE NAME");
  EXPECT_EQ(text(0, 24, 10, 15), "Item Value Name");
  EXPECT_EQ(text(0, 44, 10, 6), "Status");
  EXPECT_EQ(attr(0, 24, 10), 0x6F);
  const char* names[] = {"Off ", "On  ", "Auto", "Fast", "Slow"};
  for (int n = 0; n < 5; ++n) {
    SCOPED_TRACE(n);
    EXPECT_EQ(text(0, 24, 11 + n, 4), names[n]);
    // Both texts take 14 cells. "Selectable" is padded, so that it covers the longer
    // "Non-Selectable" when the status is toggled.
    EXPECT_EQ(text(0, 44, 11 + n, 14), n == 1 ? "Non-Selectable" : "Selectable    ");
    expect_attr(0, 44, 11 + n, 14, 0x63);
  }
  expect_attr(0, 24, 11, 16, 0x0B);  // the bar on the first name
  expect_attr(0, 24, 12, 16, 0x63);
}

TEST_F(VALUE_NAME_BOX_TEST, MonochromeColours) {
  use_monochrome();
  load_five();
  // Right moves the bar from the name to the status on the same line; the name returns to the
  // normal colour.
  run({right, esc}, [&] { edit_value_names(1, 5); });
  expect_attr(0, 24, 11, 16, 0x70);
  expect_attr(0, 24, 12, 16, 0x07);
  expect_attr(0, 24, 10, 6, 0x0F);
  expect_attr(1, 44, 11, 14, 0x70);
  expect_attr(1, 24, 11, 16, 0x07);
}

TEST_F(VALUE_NAME_BOX_TEST, StatusToggleChangesTheSeparator) {
  load_five();
  // In the status column Enter, "+" and "-" all toggle. The first name goes to non-selectable and
  // back, the second from non-selectable to selectable, so every separator ends up as \1.
  run({right + enter, "+", down + "-", esc}, [&] { edit_value_names(1, 5); });
  EXPECT_EQ(text(1, 44, 11, 14), "Non-Selectable");
  expect_attr(1, 44, 11, 14, 0x0B);
  EXPECT_EQ(text(2, 44, 11, 14), "Selectable    ");
  EXPECT_EQ(text(3, 44, 12, 14), "Selectable    ");  // name 1 was non-selectable
  EXPECT_EQ(value_names(1), std::string("Off\1On\1Auto\1Fast\1Slow\1"));
}

TEST_F(VALUE_NAME_BOX_TEST, BarWrapsAndEditsTheLastNameToAShorterText) {
  load_five();
  // Two backspaces and "x" turn "Slow" into "Slx". The stored name is filled with a blank to its
  // old four characters, so the list keeps its length and the separators after each name stay
  // where they were.
  run({up, enter, backspace + backspace + "x" + enter, esc}, [&] { edit_value_names(1, 5); });
  expect_attr(1, 24, 15, 16, 0x0B);  // Up from the first line: the last
  expect_attr(1, 24, 11, 16, 0x63);
  // The Edit box at (30, 11) with the name in its field.
  EXPECT_EQ(text(2, 32, 11, 4), "Edit");
  EXPECT_EQ(text(2, 32, 12, 4), "Slow");
  EXPECT_EQ(text(3, 24, 15, 5), "Slx  ");
  EXPECT_EQ(value_names(1), std::string("Off\1On\2Auto\1Fast\1Slx \1"));
}

TEST_F(VALUE_NAME_BOX_TEST, AltEAlsoEditsAndEscLeavesTheName) {
  load_five();
  // The first edit is left with Esc, so its "Y" is dropped and the next edit starts from "On"
  // again. The second one gives "OY", and the \2 behind the name survives the change.
  run({down + ext(scan::alt_e), backspaces(2) + "Y" + esc, enter, backspace + "Y" + enter, esc},
      [&] { edit_value_names(1, 5); });
  EXPECT_EQ(text(1, 32, 12, 2), "On");
  EXPECT_EQ(text(2, 24, 12, 4), "On  ");  // Esc kept it
  EXPECT_EQ(text(3, 32, 12, 2), "On");    // Enter opens the edit again
  EXPECT_EQ(text(4, 24, 12, 4), "OY  ");
  EXPECT_EQ(value_names(1), std::string("Off\1OY\2Auto\1Fast\1Slow\1"));
}

TEST_F(VALUE_NAME_BOX_TEST, NameLongerThanTwentyIsShownCutAndEditedOverItsLength) {
  const std::string long_name = "A value name of 30 characters.";
  ASSERT_EQ(long_name.size(), 30u);
  fixture_item item = valued(1, 0, "Long", {long_name, "B"}, 0, 1);
  load(layout_with({item}));
  // The field is as long as the name, not as the 20 cells of the list: 30 cells from column 32,
  // with the right frame at 30 + 30 + 3 = 63. Thirty backspaces therefore empty it.
  run({enter, backspaces(30) + "Short" + enter, esc}, [&] { edit_value_names(1, 2); });
  // Two names, h = 1: the lines on rows 12 and 13.
  EXPECT_EQ(text(0, 24, 12, 20), long_name.substr(0, 20));
  EXPECT_EQ(text(0, 44, 12, 14), "Selectable    ");  // the status column is not overwritten
  EXPECT_EQ(text(1, 32, 12, 30), long_name);          // the whole name in a 30-cell field
  EXPECT_EQ(ch(1, 30 + 33, 11), 191);                 // the Edit box's right frame
  EXPECT_EQ(text(2, 24, 12, 20), "Short" + std::string(15, ' '));
  // "Short" is filled up to the old length, 5 + 25 = 30. The octal escapes in these literals take
  // up following digits 0 to 7, so a name starting with such a digit would have to go into a
  // separate literal.
  EXPECT_EQ(value_names(1), "Short" + std::string(25, ' ') + "\1B\1");
}

// ---- Item Information ----

class ITEM_INFORMATION_TEST : public ITEM_BOXES_TEST {};

TEST_F(ITEM_INFORMATION_TEST, FiveValueNamesOnThreeLines) {
  fixture_item heading = item_in(9, 0, "Chipset Features", 1);
  fixture_item item = valued(1, 0, "DRAM Timing", {"Off", "On", "Auto", "Fast", "Slow"}, 0, 4);
  load(layout_with({heading, item}));
  const int i = find("DRAM Timing");
  const auto place = cell_of(i);
  // Plain variables, because the lambda below captures them; C++17 does not allow that for
  // structured bindings.
  const int row = place.first, column = place.second;
  run({"x"}, [&] { show_item_information(row, column, i); });
  // n = 4: L = 7, t = 9; the box from (12, 9) to (66, 16).
  EXPECT_EQ(text(0, 14, 9, 16), "Item Information");
  EXPECT_EQ(ch(0, 12, 9), 218);
  EXPECT_EQ(ch(0, 66, 16), 217);
  EXPECT_EQ(text(0, 14, 10, 17), "Item Name       :");
  EXPECT_EQ(text(0, 14, 11, 17), "Item Status     :");
  EXPECT_EQ(text(0, 14, 12, 17), "Item Group Name :");
  EXPECT_EQ(text(0, 14, 13, 17), "Item Value Name :");
  EXPECT_EQ(attr(0, 14, 10), 0x60);
  EXPECT_EQ(text(0, 32, 10, 11), "DRAM Timing");
  EXPECT_EQ(attr(0, 32, 10), 0x67);
  EXPECT_EQ(text(0, 32, 11, 7), "NORMAL ");
  EXPECT_EQ(text(0, 32, 12, 16), "Chipset Features");
  EXPECT_EQ(text(0, 32, 13, 10), "Off , On  ");
  EXPECT_EQ(text(0, 32, 14, 12), "Auto , Fast ");
  // Two names share a line, so the fifth stands alone on the third one. Its separator is still
  // written, with blanks where a partner would be.
  EXPECT_EQ(text(0, 32, 15, 10), "Slow ,    ");
  EXPECT_EQ(text(0, 32, 16, 1), "\xC4");  // the bottom frame: no fourth line
}

TEST_F(ITEM_INFORMATION_TEST, StatusTextAndColourFollowTheCell) {
  load(layout_with({item_in(9, 0, "Top", 1), item_in(1, 0, "Child")}));
  const int child = find("Child");
  const auto place = cell_of(child);
  const int row = place.first, column = place.second;
  // A reference into the live grid: the cases change the cell itself and leave the record alone,
  // so the status shown must come from the cell.
  auto& cell = tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
  struct status_case {
    std::uint8_t status, mark;
    const char* text;
    std::uint8_t colour, monochrome;
  };
  // The mark matters only with DISABLE here, turning its text from 0 to 15 in colour. On
  // monochrome the three unmarked states look alike, 7, and only the marked one is bright.
  const status_case cases[] = {
      {0, 0, "NORMAL", 7, 7}, {4, 0, "SHOW ONLY", 8, 7}, {8, 0, "DISABLE", 0, 7}, {8, 1, "DISABLE", 15, 15}};
  // Colour comes first because use_monochrome() is not undone before the test ends.
  for (bool mono : {false, true}) {
    if (mono) use_monochrome();
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.text) + (mono ? " monochrome" : "") + (c.mark ? " marked" : ""));
      cell.status = c.status;
      cell.mark = c.mark;
      run({"x"}, [&] { show_item_information(row, column, child); });
      // No value names: n = 0, L = 5, t = 10, the box to row 17 - 2 = 15.
      EXPECT_EQ(ch(0, 66, 15), 217);
      EXPECT_EQ(text(0, 32, 12, static_cast<int>(std::strlen(c.text))), c.text);
      // The expected attribute is background plus text colour: SHOW ONLY in colour is 0x60 | 8 =
      // 0x68, on monochrome 0x00 | 7 = 0x07.
      EXPECT_EQ(attr(0, 32, 12), (mono ? 0x00 : 0x60) | (mono ? c.monochrome : c.colour));
      EXPECT_EQ(text(0, 32, 13, 3), "Top");
    }
  }
}

TEST_F(ITEM_INFORMATION_TEST, ManyValuesStayInsideTheScreenAndTheBox) {
  fixture_item item = valued(1, 0, "Many", {"A"}, 0, 0);
  load(layout_with({item}));
  // 40 names for values 0..39, more than the reader makes; the first two of 20 characters.
  std::string list = "Name 0..............\1Name 1..............\1";
  for (int k = 2; k < 40; ++k) list += "N" + std::to_string(k + 10) + "\1";
  ASSERT_LT(list.size(), 256u);
  store->set_value_names(1, list.c_str());
  store->set_max_value(1, 39);
  // Neighbouring cells hold different letters and all share one attribute, so a stray character, a
  // wrong colour or a shifted cell outside the box shows up in the comparison.
  const screen_array pattern = [] {
    screen_array s{};
    for (int i = 0; i < screen_bytes; i += 2) {
      s[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>('a' + (i / 2) % 26);
      s[static_cast<std::size_t>(i + 1)] = 0x1E;
    }
    return s;
  }();
  for (int i = 0; i < screen_bytes; ++i) video_memory[i] = pattern[static_cast<std::size_t>(i)];
  run({"x"}, [&] { show_item_information(0, 0, 1); });
  // The box takes rows 1 to 24 with its shadow on row 25; nothing is written outside it.
  EXPECT_EQ(ch(0, 12, 1), 218);
  EXPECT_EQ(ch(0, 66, 24), 217);
  for (int y = 1; y <= 25; ++y)
    for (int x = 1; x <= 80; ++x) {
      // The frame is columns 12 to 66 and rows 1 to 24; column 67 and row 25 are added for the
      // shadow.
      const bool in_box = x >= 12 && x <= 67 && y >= 1 && y <= 25;
      if (in_box) continue;
      const auto at = static_cast<std::size_t>(cell_offset(x, y));
      ASSERT_EQ(shots[0][at], pattern[at]) << x << "," << y;
    }
  EXPECT_EQ(ch(0, 66, 5), 179);  // names are cut before the right frame
  // Columns 32 to 65 leave 34 cells: 20 for the first name, 3 for the separator and 11 of the
  // second name's 20.
  EXPECT_EQ(text(0, 32, 5, 34), "Name 0.............. , Name 1.....");
  // Row 5 holds names 0 and 1, so row 23 holds 36 and 37, which the loop above called N46 and N47.
  // The last pair would fall on row 24, the frame, and is left out.
  EXPECT_EQ(text(0, 32, 23, 9), "N46 , N47");  // 19 lines of names, up to the bottom frame
  for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(video_memory[i], pattern[static_cast<std::size_t>(i)]);
}

TEST_F(ITEM_INFORMATION_TEST, ReversedLimitsGiveTheSmallBoxWithoutNames) {
  load(layout_with({valued(1, 0, "Reversed", {"A", "B"}, 0, 1)}));
  store->set_min_value(1, 5);
  store->set_max_value(1, 2);  // max - min wraps to 65533; the list is still there
  run({"x"}, [] { show_item_information(0, 0, 1); });
  EXPECT_EQ(ch(0, 12, 10), 218);  // L = 5, t = 10
  EXPECT_EQ(ch(0, 66, 15), 217);
  // The names' row stays blank although "A" and "B" are still stored: the reversed limits decide,
  // not the list.
  EXPECT_EQ(text(0, 32, 14, 3), "   ");
}

TEST_F(ITEM_INFORMATION_TEST, AnExtendedKeyClosesItWhole) {
  load(layout_with({item_in(1, 0, "Only")}));
  // The key is two bytes. If the box took only the first, the scan code would stay in the queue
  // and the next reader would take it for a key of its own.
  run({ext(scan::alt_x)}, [&] { show_item_information(0, 0, 1); });
  EXPECT_EQ(pending_key_bytes(), 0u);
}

// ---- Item Structure ----

class ITEM_STRUCTURE_TEST : public ITEM_BOXES_TEST {
 protected:
  // Opens the box on the item's own cell and returns its answer. The start value -2 differs from
  // the -1 that Esc gives, so an answer that was never set cannot pass for it. The title is a
  // local copy, which keeps the pointer given to the box valid for the whole run.
  int open(int item, std::vector<std::string> keys) {
    const auto place = cell_of(item);
    const int row = place.first, column = place.second;
    const tree_cell cell = tree_grid[static_cast<std::size_t>(row)][static_cast<std::size_t>(column)];
    int answer = -2;
    name(item);
    const std::string title = name(item);
    run(std::move(keys), [&] { answer = item_structure(item, cell.status, row, column, title.c_str()); });
    return answer;
  }
};

TEST_F(ITEM_STRUCTURE_TEST, LayoutLabelsFieldsAndHint) {
  load_main();
  const int mode = find("Mode");
  store->set_flags(mode, 0x0010);
  EXPECT_EQ(open(mode, {esc}), -1);
  EXPECT_EQ(text(0, 12, 6, 14), "Item Structure");
  EXPECT_EQ(ch(0, 10, 6), 218);
  EXPECT_EQ(ch(0, 69, 20), 217);
  const std::pair<int, const char*> labels[] = {{7, "Item  string  :"},        {9, "       [X] Normal"},
                                                {10, "       [ ] Show only"},  {11, "       [ ] Disable"},
                                                {13, "       [X] Gap"},        {15, "BIOS  default :"},
                                                {16, "SETUP default :"},      {17, "HELP  content :"}};
  for (const auto& [row, label] : labels) EXPECT_EQ(text(0, 12, row, static_cast<int>(std::strlen(label))), label);
  EXPECT_EQ(attr(0, 12, 7), 0x30);
  EXPECT_EQ(text(0, 28, 7, 4), "Mode");
  // The bar on the name is as wide as the name's room, four cells for "Mode"; on the lines of the
  // defaults it takes 20.
  expect_attr(0, 28, 7, 4, 0x4E);  // the cursor bar on line 0
  EXPECT_EQ(text(0, 28, 15, 4), "Auto");
  EXPECT_EQ(attr(0, 28, 15), 0x3F);
  EXPECT_EQ(text(0, 28, 16, 2), "On");
  EXPECT_EQ(text(0, 28, 17, 4), "None");
  EXPECT_EQ(text(0, 2, 25, 73),
            "\x18\x19-Move Cursor  ESC-Abort  ENTER-Edit  +--Modify  SPACE-Select \x1a-Sub Item");
  EXPECT_EQ(text(0, 75, 25, 1), " ");
  EXPECT_EQ(attr(0, 2, 25), 0x0F);
  EXPECT_EQ(attr(0, 4, 25), 0x07);
  // Column 17 is the blank before "ESC": the bright key colour already begins there.
  EXPECT_EQ(attr(0, 17, 25), 0x0F);
}

TEST_F(ITEM_STRUCTURE_TEST, CursorSkipsTheEmptyLinesAndWraps) {
  load_main();
  // The lines in order 0, 2, 3, 4, 6, 8, 9, 10 and round again.
  const int mode = find("Mode");
  open(mode, {down, down, down, down, down, down, down, down, up, esc});
  const int pointer_rows[] = {9, 10, 11, 13};
  for (int k = 0; k < 4; ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(ch(static_cast<std::size_t>(k + 1), 18, pointer_rows[k]), 16);
    EXPECT_EQ(attr(static_cast<std::size_t>(k + 1), 28, 7), 0x3F);  // the bar left line 0
  }
  EXPECT_EQ(ch(2, 18, 9), ' ');
  expect_attr(5, 28, 15, 20, 0x4E);
  expect_attr(7, 28, 17, 20, 0x4E);
  expect_attr(8, 28, 7, 4, 0x4E);  // Down from line 10: line 0
  expect_attr(9, 28, 17, 20, 0x4E);  // Up from line 0: line 10
}

TEST_F(ITEM_STRUCTURE_TEST, MonochromeColours) {
  use_monochrome();
  load_main();
  open(find("Mode"), {down, esc});
  EXPECT_EQ(attr(0, 12, 7), 0x07);
  expect_attr(0, 28, 7, 4, 0x70);
  EXPECT_EQ(attr(1, 28, 7), 0x0F);
}

TEST_F(ITEM_STRUCTURE_TEST, GapBoxAndDefaultsAreStoredOnLeaving) {
  load_main();
  const int speed = find("Speed");  // values 1..3, BIOS 2, SETUP 3
  const std::string to_gap = down + down + down + down;
  const std::string to_bios = down;
  open(speed, {to_gap + " ", to_bios + "+", down + "-", esc});
  EXPECT_EQ(ch(1, 20, 13), 'X');
  EXPECT_EQ(text(2, 28, 15, 5), "Turbo");
  EXPECT_EQ(text(3, 28, 16, 5), "Fast ");
  EXPECT_EQ(store->get_flags(speed) & 0x0010, 0x0010);
  EXPECT_EQ(store->get_bios_default(speed), 3);
  EXPECT_EQ(store->get_setup_default(speed), 2);
  // Space toggles the gap, so the same keys in a second opening clear the flag again.
  open(speed, {to_gap + " " + esc});
  EXPECT_EQ(store->get_flags(speed) & 0x0010, 0);
}

TEST_F(ITEM_STRUCTURE_TEST, ItemWithoutValueNamesIgnoresPlusAndEnterOnItsDefaults) {
  load_main();
  const int plain = find("Plain");
  store->set_bios_default(plain, 1);
  // Five Downs lead to the BIOS line and a sixth to SETUP. If Enter opened the names box there,
  // the following keys would go to it and the shots would not match.
  open(plain, {down + down + down + down + down + "+" + enter, down + "-" + enter + " ", esc});
  EXPECT_EQ(text(1, 28, 15, 12), "( No Value )");
  EXPECT_EQ(text(2, 28, 16, 12), "( No Value )");
  EXPECT_EQ(store->get_bios_default(plain), 1);
}

TEST_F(ITEM_STRUCTURE_TEST, EnterOnADefaultOpensTheNamesAndShowsTheLinesNameAgain) {
  load_main();
  const int mode = find("Mode");
  // Six Downs reach the SETUP line. In the names box, Right and Enter toggle the status of the
  // first name. Unlike the plain value box, this one keeps a step made before Enter: SETUP is
  // still 2 afterwards and is stored.
  open(mode, {down + down + down + down + down + down + "+", enter, right + enter + esc, esc});
  EXPECT_EQ(text(1, 28, 16, 4), "Auto");  // SETUP 1 + 1
  EXPECT_EQ(text(2, 24, 10, 20), "EDIT ITEM VALUE NAME");
  EXPECT_EQ(text(3, 28, 16, 4), "Auto");
  EXPECT_EQ(store->get_setup_default(mode), 2);
  // Character 3 of "Off\1On..." is the byte after the first name, the one that holds its status.
  EXPECT_EQ(store->get_value_names_char(mode, 3), 2);  // "Off" made non-selectable
}

TEST_F(ITEM_STRUCTURE_TEST, EnterOnTheNameEditsItWithinItsRoom) {
  load_main();
  const int mode = find("Mode");  // room 4
  open(mode, {enter, backspaces(4) + "Vid" + enter, esc});
  EXPECT_EQ(text(1, 30, 8, 4), "Edit");
  EXPECT_EQ(text(1, 30, 9, 4), "Mode");
  EXPECT_EQ(name(mode), "Vid");
  EXPECT_EQ(text(2, 28, 7, 5), "Vid  ");
  // The bar keeps the width of the room, four cells, although the new name has only three
  // characters.
  expect_attr(2, 28, 7, 4, 0x4E);
}

TEST_F(ITEM_STRUCTURE_TEST, QuestionMarkItemCannotBeRenamed) {
  load(layout_with({item_in(1, 0, "")}));
  ASSERT_EQ(name(1), "????");
  // The keys form one stage: with no edit box open, the letters and the second Enter must run
  // through the structure box without effect until Esc ends it.
  open(1, {enter + "Name" + enter + esc});
  EXPECT_EQ(name(1), "????");
}

// The save writes no menu-bar entry: its name line answers a MESSAGE box, not the edit.
TEST_F(ITEM_STRUCTURE_TEST, MenuBarEntryCannotBeRenamed) {
  load(layout_with({item_in(1, 0, "Date")}, {menu_entry(1, "Main")}));
  const int main = find("Main");
  ASSERT_NE(main, 0);
  // The "x" only dismisses the message; the cursor is then back in the structure box, which still
  // needs its own Esc.
  open(main, {enter, "x", esc});
  EXPECT_EQ(text(1, 21, 12, 39), menu_bar_name_text);
  EXPECT_NE(text(1, 30, 8, 4), "Edit");
  EXPECT_EQ(name(main), "Main");
}

TEST_F(ITEM_STRUCTURE_TEST, SpaceMovesTheStatusX) {
  load_main();
  // Space on Disable moves the X there, then Up and Space move it to Show only. The three status
  // lines act as one choice, so setting one must clear the X of the other.
  open(find("Mode"), {down + down + down + " ", up + " ", esc});
  EXPECT_EQ(ch(1, 20, 9), ' ');
  EXPECT_EQ(ch(1, 20, 10), ' ');
  EXPECT_EQ(ch(1, 20, 11), 'X');
  EXPECT_EQ(ch(2, 20, 10), 'X');
  EXPECT_EQ(ch(2, 20, 11), ' ');
}

TEST_F(ITEM_STRUCTURE_TEST, EscWithoutChangesLeavesTheRecordsAlone) {
  fixture_item heading = item_in(9, 0, "Heading", 1);
  heading.flags = 0x0004;
  fixture_item shown = valued(1, 0, "Shown", {"A", "B"}, 0, 1);
  shown.flags = 0x0004;
  shown.bios_default_mask = 0x0002;
  // The value is (0x0003 & 0x0002) >> 1 = 1. Writing it back without need would give 0x0002 and
  // lose bit 0, which the comparison of the records below would show.
  shown.bios_default = 0x0003;  // value 1 and a bit outside the mask
  fixture_item disabled = item_in(1, 1, "Disabled");
  disabled.flags = 0x0008;
  load(layout_with({heading, shown, disabled}));
  // read_record() puts a record into the store's shared record_buffer, so each one is copied
  // before the next is read.
  std::vector<item_record> before;
  for (int i = 0; i < record_count; ++i) {
    store->read_record(i);
    before.push_back(store->record_buffer);
  }
  const auto grid_before = tree_grid;
  // Esc on the show-only heading: neither its defaults nor the disabled child's status change.
  EXPECT_EQ(open(find("Heading"), {down + up + esc}), -1);
  EXPECT_EQ(open(find("Shown"), {esc}), -1);
  for (int i = 0; i < record_count; ++i) {
    store->read_record(i);
    EXPECT_EQ(store->record_buffer, before[static_cast<std::size_t>(i)]) << "record " << i;
  }
  for (int r = 0; r < tree_rows; ++r)
    for (int c = 0; c < tree_grid_columns; ++c)
      EXPECT_EQ(tree_grid[r][c].status, grid_before[r][c].status) << r << "," << c;
}

// Runs on the status operations of the tree editor (toggle_show_only, toggle_disabled).
TEST_F(ITEM_STRUCTURE_TEST, DisableOnAShowOnlyHeadingDisablesItsWholeSubtree) {
  fixture_item top = item_in(9, 0, "Top", 1);
  fixture_item heading = item_in(1, 0, "Heading", 2);
  fixture_item child = item_in(2, 0, "Child", 3);
  fixture_item grandchild = item_in(3, 0, "Grandchild");
  fixture_item sibling = item_in(2, 1, "Sibling");
  fixture_item outside = item_in(1, 1, "Outside");
  // The whole subtree begins as show-only, which means disabling has to replace one status by the
  // other, not just set a bit.
  for (fixture_item* item : {&heading, &child, &grandchild, &sibling}) item->flags = 0x0004;
  load(layout_with({top, heading, child, grandchild, sibling, outside}));
  const int h = find("Heading");
  const auto place = cell_of(h);
  const int row = place.first, column = place.second;
  ASSERT_EQ(tree_grid[row][column].status, 4);
  open(h, {down + down + down + " " + esc});
  for (const char* item : {"Heading", "Child", "Grandchild", "Sibling"}) {
    SCOPED_TRACE(item);
    const int i = find(item);
    const auto [r, c] = cell_of(i);
    EXPECT_EQ(tree_grid[r][c].status, 8);
    // 0x000C covers both status bits, show-only 0x0004 and disabled 0x0008. Expecting exactly
    // 0x0008 proves that the old bit was cleared too.
    EXPECT_EQ(store->get_flags(i) & 0x000C, 0x0008);
  }
  // "Outside" shares the group of "Heading" but not its subtree, and "Top" lies above it; neither
  // may change.
  const auto [r, c] = cell_of(find("Outside"));
  EXPECT_EQ(tree_grid[r][c].status, 0);
  EXPECT_EQ(store->get_flags(find("Outside")) & 0x000C, 0);
  EXPECT_EQ(store->get_flags(find("Top")) & 0x000C, 0);
}

// ---- Item name edit ----

struct name_box_case {
  const char* what;
  int column, row, width;  // cursor_column, cursor_row, column_width
  std::string name;
  int box_left, box_top;
};

TEST_F(ITEM_BOXES_TEST, NameEditBoxStandsNextToTheCursor) {
  const name_box_case cases[] = {
      {"first column, top line", 0, 0, 60, "Video", 4, 6},
      {"third of three columns, fits", 2, 3, 24, "Twenty chars exactly", 54, 9},
      {"third of three columns, moved left", 2, 3, 24, "Twenty-one characters", 52, 9},
      {"bottom line of the window: above it", 0, 16, 60, "Video", 4, 18},
      {"line 15 still below", 0, 15, 60, "Video", 4, 21},
      {"a name of 80: kept on the screen", 1, 0, 35, std::string(80, 'n'), 1, 6},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    load(layout_with({item_in(1, 0, c.name)}));
    cursor_column = static_cast<std::int16_t>(c.column);
    cursor_row = static_cast<std::int16_t>(c.row);
    column_width = static_cast<std::uint8_t>(c.width);
    // Blanked for each case, so that a corner left by the box before cannot satisfy the checks.
    colour_screen.fill(0);
    run({esc}, [&] { edit_item_name(1); });
    // The field is cut at 75 cells: from column 1, 1 + 75 + 4 = 80 is the last column that the box
    // with its shadow may take.
    const int field = std::min(static_cast<int>(c.name.size()), 75);
    EXPECT_EQ(ch(0, c.box_left, c.box_top), 218);
    EXPECT_EQ(text(0, c.box_left + 2, c.box_top, 4), "Edit");
    EXPECT_EQ(ch(0, c.box_left + field + 3, c.box_top + 2), 217);
    EXPECT_LE(c.box_left + field + 4, 80);
    EXPECT_EQ(text(0, c.box_left + 2, c.box_top + 1, field), c.name.substr(0, static_cast<std::size_t>(field)));
    EXPECT_EQ(name(1), c.name);
  }
}

TEST_F(ITEM_BOXES_TEST, NameEditRenamesWithinTheRoom) {
  load(layout_with({item_in(1, 0, "Video Mode"), item_in(1, 1, "")}));
  // The field is the name's room (10): typing on at its end only replaces the last cell.
  run({backspaces(4) + "Card and more" + enter}, [] { edit_item_name(1); });
  // Four backspaces leave "Video ", "Card" fills the tenth cell, and each character of " and more"
  // then overwrites that cell. The last one typed is "e", hence "Video Care".
  EXPECT_EQ(name(1), "Video Care");
  run({backspaces(5) + esc}, [] { edit_item_name(1); });
  EXPECT_EQ(name(1), "Video Care");
  run({backspaces(5) + enter}, [] { edit_item_name(1); });
  EXPECT_EQ(name(1), "Video");
  // The shorter name does not shrink the room, so a later edit can use all ten characters again.
  EXPECT_EQ(store->get_name_length(1), 10);  // the room stays what the image holds
  // "????" has no room in the image: no edit box, no keys read.
  const int empty = find("????");
  // With no stages at all, a single key read would throw, so this proves that the call returns
  // without asking for one.
  run({}, [&] { edit_item_name(empty); });
  EXPECT_EQ(name(empty), "????");
}

TEST_F(ITEM_BOXES_TEST, NameEditRefusesAMenuBarEntry) {
  load(layout_with({item_in(1, 0, "Date")}, {menu_entry(1, "Main"), menu_entry(0xFF, "Exit")}));
  for (const char* entry : {"Main", " DUMMY MENU BAR "}) {
    SCOPED_TRACE(entry);
    const int index = find(entry);
    ASSERT_NE(index, 0);
    // The one key dismisses the message; no edit follows, or it would ask for more keys than the
    // run has.
    run({"x"}, [&] { edit_item_name(index); });
    EXPECT_EQ(text(0, 21, 12, 39), menu_bar_name_text);
    EXPECT_EQ(name(index), entry);
  }
  // An ordinary item is still renamed.
  run({backspaces(4) + "Day" + enter}, [&] { edit_item_name(find("Date")); });
  EXPECT_NE(find("Day"), 0);
}

}  // namespace
