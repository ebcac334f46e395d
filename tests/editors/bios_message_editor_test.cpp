// Headless tests of the power-on message editor and the BIOS information box: what the
// editor keeps and takes, and what the information box shows from the F000 image.
#include "editors/bios_message_editor.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "image/f000_image.h"
#include "image/f000_texts.h"
#include "setup/item_store.h"
#include "setup/tree_grid.h"
#include "fixtures/image_builder.h"
#include "tests/ui/key_feed_support.h"
#include "tests/ui/ui_test_support.h"

namespace {
// Each test starts from known texts in f000_image, with the message copied from there into
// bios_message, which the editor changes. Editing tests queue their keys first and then run the
// editor to its end. The boxes put the screen back on closing, so tests of their looks use a
// picture that key_feed takes while the box waits. Edits do not reach the image, which is what the
// information box reads.
std::string message_text() { return std::string(bios_message.data()); }

// Copies at most one byte less than the array holds, so a zero always ends the text that
// message_text reads.
void set_message(const std::string& text) {
  bios_message.fill(0);
  std::memcpy(bios_message.data(), text.data(), std::min(text.size(), bios_message.size() - 1));
}

std::string snapshot_text(int x, int y, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(key_feed::char_in_snapshot(x + i, y)));
  return s;
}

class BIOS_MESSAGE_TEST : public UI_FIXTURE {
 protected:
  void SetUp() override {
    UI_FIXTURE::SetUp();
    f000_image.fill(0);
    put_text(f000_image, version_text_offset, "ZarelBIOS v6.0 demo");
    put_text(f000_image, message_text_offset, "Demo board power-on message");
    put_text(f000_image, information_text_offset, "Demo chipset");
    put_text(f000_image, bios_id_text_offset, "DEMO-60-0001");
    group_used.fill(0);
    record_count = 1;
    // Has to follow the put_text calls, since it takes the message from the image.
    read_bios_message();
  }
  void TearDown() override {
    key_feed::stop();
    UI_FIXTURE::TearDown();
  }

  // Runs the editor with `keys` typed into its field.
  void edit_with(const std::string& keys) {
    push_key_bytes(keys);
    edit_bios_message();
    // Bytes left over would mean that the editor closed before the end of keys, so the closing
    // Enter or Esc has to come last in them.
    EXPECT_EQ(pending_key_bytes(), 0u);
  }

  // Opens the information box and keeps a picture of the screen while it waits.
  void show_information() {
    key_feed::start("\x1b");
    show_bios_information();
    // ASSERT_TRUE returns from this helper alone; the calling test still runs on to its own
    // checks.
    ASSERT_TRUE(key_feed::snapshot_taken);
  }
};

std::string backspaces(std::size_t n) { return std::string(n, '\x08'); }

struct kept_case {
  const char* name;
  std::string keys;
};

TEST_F(BIOS_MESSAGE_TEST, EscEmptyAndBlankEntriesKeepTheMessage) {
  const std::string old = message_text();
  const kept_case cases[] = {
      {"Esc at once", "\x1b"},
      {"Esc after typing", "New text\x1b"},
      {"Enter on an emptied field", backspaces(old.size()) + "\r"},
      {"Enter on a blank field", backspaces(old.size()) + "   \r"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The message is set again for each case, so one that loses it does not spoil the next.
    set_message(old);
    edit_with(c.keys);
    EXPECT_EQ(message_text(), old);
  }
}

TEST_F(BIOS_MESSAGE_TEST, TypedMessageReplacesTheCopyNotTheImage) {
  edit_with(backspaces(message_text().size()) + "Board 2 rev. C\r");
  EXPECT_EQ(message_text(), "Board 2 rev. C");
  EXPECT_EQ(f000_text(message_text_offset), "Demo board power-on message");
}

TEST_F(BIOS_MESSAGE_TEST, FiftySixCharactersAreTakenWholeAndNoMore) {
  set_message("");
  const std::string typed56 = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRST";
  ASSERT_EQ(typed56.size(), 56u);
  edit_with(typed56 + "\r");
  EXPECT_EQ(message_text(), typed56);

  set_message("");
  edit_with(typed56 + "XYZW\r");
  EXPECT_EQ(message_text().size(), 56u);
  // Just 55 characters are compared: the four surplus keys may change the last cell, but not the
  // length or what stands before it.
  EXPECT_EQ(message_text().substr(0, 55), typed56.substr(0, 55));
}

TEST_F(BIOS_MESSAGE_TEST, BoxAndFieldStandWhereTheyShould) {
  key_feed::start("\x1b");
  edit_bios_message();
  ASSERT_TRUE(key_feed::snapshot_taken);
  EXPECT_EQ(snapshot_text(13, 11, 12), "BIOS Message");
  EXPECT_EQ(key_feed::char_in_snapshot(11, 11), 218);
  EXPECT_EQ(key_feed::char_in_snapshot(70, 13), 217);
  // The field: 56 cells from column 13 of row 12, field background 0, text colour 7.
  EXPECT_EQ(snapshot_text(13, 12, 27), "Demo board power-on message");
  // The 56 field cells run from column 13 to 13 + 55 = 68; column 69 already has background 7,
  // that of the box.
  EXPECT_EQ(key_feed::attr_in_snapshot(13, 12), 0x07);
  EXPECT_EQ(key_feed::attr_in_snapshot(68, 12), 0x07);
  EXPECT_EQ(key_feed::attr_in_snapshot(69, 12) & 0x70, 0x70);
}

TEST_F(BIOS_MESSAGE_TEST, ConfirmingALongMessageUnchangedKeepsItWhole) {
  const std::string long_message(70, 'M');
  set_message(long_message);
  edit_with("\r");
  EXPECT_EQ(message_text(), long_message);

  // A change is taken as typed: the field holds 56 characters.
  edit_with(std::string("\x08") + "x\r");
  // Backspace removes the 56th M and x takes its place, so 55 + 1 characters remain and the 14
  // beyond the field are gone.
  EXPECT_EQ(message_text(), std::string(55, 'M') + "x");
}

TEST_F(BIOS_MESSAGE_TEST, EditorLeavesTheScreenAsItWas) {
  fill_pattern();
  const screen_array before = screen_copy();
  edit_with("Typed\r");
  EXPECT_EQ(screen_copy(), before);
}

TEST_F(BIOS_MESSAGE_TEST, InformationBoxShowsTheF000Texts) {
  record_count = 137;
  show_information();
  EXPECT_EQ(snapshot_text(13, 11, 16), "BIOS Information");
  const char* labels[] = {"BIOS Version :", "Information  :", "BIOS Message :",
                          "BIOS ID      :", "Item amount  :", "Group used   :"};
  for (int row = 12; row <= 17; ++row) {
    SCOPED_TRACE(row);
    EXPECT_EQ(snapshot_text(13, row, 14), labels[row - 12]);
    EXPECT_EQ(key_feed::attr_in_snapshot(13, row), 0x70);
  }
  EXPECT_EQ(snapshot_text(28, 12, 20), "ZarelBIOS v6.0 demo ");
  EXPECT_EQ(snapshot_text(28, 13, 13), "Demo chipset ");
  EXPECT_EQ(snapshot_text(28, 14, 28), "Demo board power-on message ");
  EXPECT_EQ(snapshot_text(28, 15, 13), "DEMO-60-0001 ");
  EXPECT_EQ(key_feed::attr_in_snapshot(28, 12), 0x71);
  EXPECT_EQ(snapshot_text(28, 16, 4), "137 ");
  EXPECT_EQ(key_feed::attr_in_snapshot(28, 16), 0x71);
}

TEST_F(BIOS_MESSAGE_TEST, InformationBoxShowsTheImageMessageNotTheEditedCopy) {
  edit_with(backspaces(message_text().size()) + "Edited, not saved\r");
  ASSERT_EQ(message_text(), "Edited, not saved");
  show_information();
  EXPECT_EQ(snapshot_text(28, 14, 28), "Demo board power-on message ");
}

TEST_F(BIOS_MESSAGE_TEST, GroupsInUseFromColumn28) {
  struct groups_case {
    std::vector<int> groups;
    std::string row17, row18;
  };
  // An entry such as "01," takes three cells, so 14 of them fill 42 of the 43 cells from column 28
  // to 70; the fifteenth, group 14 in the last case, moves to row 18.
  const groups_case cases[] = {
      {{1, 2, 5}, "01,02,05,", ""},
      {{}, "", ""},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 31},
       "00,01,02,03,04,05,06,07,08,09,10,11,12,13,", "14,31,"},
  };
  for (const auto& c : cases) {
    group_used.fill(0);
    for (int g : c.groups) group_used[static_cast<std::size_t>(g)] = 1;
    colour_screen.fill(0);
    show_information();
    EXPECT_EQ(snapshot_text(28, 17, 43), c.row17 + std::string(43 - c.row17.size(), ' '));
    EXPECT_EQ(snapshot_text(28, 18, 43), c.row18 + std::string(43 - c.row18.size(), ' '));
    if (!c.groups.empty()) {
      EXPECT_EQ(key_feed::attr_in_snapshot(28, 17), 0x71);
    }
  }
}

TEST_F(BIOS_MESSAGE_TEST, MoreGroupsThanTwoRowsHoldAreCountedNotDrawnOnTheFrame) {
  group_used.fill(1);
  show_information();
  EXPECT_EQ(snapshot_text(28, 17, 42), "00,01,02,03,04,05,06,07,08,09,10,11,12,13,");
  // Two rows have room for 28 entries; the last place goes to the count, so groups 0 to 26 are
  // listed and +5 stands for the other five, 27 to 31.
  EXPECT_EQ(snapshot_text(28, 18, 42), "14,15,16,17,18,19,20,21,22,23,24,25,26,+5 ");
  // Row 19 is the bottom frame, drawn with the horizontal line character 196; a third row of
  // groups would overwrite it.
  for (int x = 12; x <= 70; ++x) EXPECT_EQ(key_feed::char_in_snapshot(x, 19), 196) << x;
}

TEST_F(BIOS_MESSAGE_TEST, LongTextsAreCutAtTheFrame) {
  put_text(f000_image, information_text_offset, std::string(100, 'I'));
  show_information();
  EXPECT_EQ(snapshot_text(28, 13, 43), std::string(43, 'I'));
  // Column 71 is the frame; the 0 in column 72 shows that none of the 57 surplus characters was
  // written just past it.
  EXPECT_EQ(key_feed::char_in_snapshot(71, 13), 179);
  EXPECT_EQ(key_feed::char_in_snapshot(72, 13), 0);
}

TEST_F(BIOS_MESSAGE_TEST, MonochromeLabelsUseColour7) {
  // Pointing video_memory at the other screen is all the test does to get monochrome output;
  // labels are then 7 on 0 in place of 0 on 7.
  video_memory = monochrome_screen.data();
  monochrome_screen.fill(0);
  show_information();
  EXPECT_EQ(key_feed::attr_in_snapshot(13, 12) & 0x0F, 7);
  EXPECT_EQ(key_feed::attr_in_snapshot(13, 12) & 0x70, 0);
}

TEST_F(BIOS_MESSAGE_TEST, OneKeyClosesTheBoxAndLeavesTheScreen) {
  fill_pattern();
  const screen_array before = screen_copy();
  // An extended key is taken whole: the byte after it is left for the main loop.
  push_extended_key(scan::down);
  push_key_byte('x');
  show_bios_information();
  // Three bytes were queued: 0, the scan code and x. A box that read a single byte would leave two
  // here.
  EXPECT_EQ(pending_key_bytes(), 1u);
  EXPECT_EQ(read_key_byte(), 'x');
  EXPECT_EQ(screen_copy(), before);
}
}  // namespace
