// MESSAGE_BOX drawing and blink, show_message geometry (also for texts too long for the
// screen) and show_message_at's key comparison.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/key_feed_support.h"
#include "tests/ui/ui_test_support.h"
#include "ui/message_box.h"

namespace {
// Message boxes are checked while they are still up: key_feed supplies the answer only when the
// box asks for a key and copies the screen at that moment. The tests then compare the copy with
// the expected frame, text and colours, and the live screen with its state before the call, as the
// box must be gone on return. Tests of MESSAGE_BOX itself need no key, so they call show and hide
// and read video memory directly. The key comparison tests queue their bytes in advance and look
// at the return value.
class MESSAGE_BOX_TEST : public UI_FIXTURE {
 protected:
  void TearDown() override {
    // Puts the default backend back even when a test stops early on a failed ASSERT, so its hooks
    // cannot reach the next test.
    key_feed::stop();
    UI_FIXTURE::TearDown();
  }
};

std::string snapshot_text(int x, int y, int length) {
  std::string s;
  // Reads the copy, not the live screen, where the box has already been removed.
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(key_feed::char_in_snapshot(x + i, y)));
  return s;
}

// Every cell outside columns left..right+1 of rows 11..14 is as it was before.
void expect_snapshot_only_in_box(const screen_array& before, int left, int right) {
  for (int y = 1; y <= screen_rows; ++y)
    for (int x = 1; x <= screen_columns; ++x) {
      // The extra column right + 1 and row 14 belong to the shadow, which lies outside the frame.
      if (y >= 11 && y <= 14 && x >= left && x <= right + 1) continue;
      ASSERT_EQ(key_feed::snapshot[cell_offset(x, y)], before[cell_offset(x, y)]) << x << "," << y;
      ASSERT_EQ(key_feed::snapshot[cell_offset(x, y) + 1], before[cell_offset(x, y) + 1]) << x << "," << y;
    }
}

TEST_F(MESSAGE_BOX_TEST, ShowMessageCentresTheBoxOnTheText) {
  fill_pattern();
  const screen_array before = screen_copy();
  key_feed::start("x");
  // With 0 as the expected key, the x only dismisses the box and the answer is 0.
  EXPECT_EQ(show_message("MESSAGE", "!! Directory not found !!", 0), 0);
  ASSERT_TRUE(key_feed::snapshot_taken);
  using key_feed::attr_in_snapshot;
  using key_feed::char_in_snapshot;
  // The text has 25 characters, so the left side is 38 - 25 / 2 = 26 and the right side 26 + 25 +
  // 3 = 54.
  EXPECT_EQ(char_in_snapshot(26, 11), 218);
  EXPECT_EQ(char_in_snapshot(54, 11), 191);
  EXPECT_EQ(char_in_snapshot(26, 13), 192);
  EXPECT_EQ(char_in_snapshot(54, 13), 217);
  EXPECT_EQ(char_in_snapshot(26, 12), 179);
  EXPECT_EQ(char_in_snapshot(54, 12), 179);
  EXPECT_EQ(attr_in_snapshot(26, 11) & 0x0F, 14);  // yellow frame
  EXPECT_EQ(snapshot_text(28, 11, 7), "MESSAGE");
  EXPECT_EQ(snapshot_text(27, 12, 27), " !! Directory not found !! ");
  for (int x = 28; x <= 52; ++x) EXPECT_EQ(attr_in_snapshot(x, 12), 0x4F) << x;
  // The blank on each side of the text keeps the box colour, red on red, while the text itself is
  // 0x4F.
  EXPECT_EQ(attr_in_snapshot(27, 12), 0x44);
  EXPECT_EQ(attr_in_snapshot(53, 12), 0x44);
  EXPECT_EQ(attr_in_snapshot(55, 12) >> 4, 0);  // shadow column
  expect_snapshot_only_in_box(before, 26, 54);
  // Gone again, the screen as it was.
  for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(video_memory[i], before[i]) << i;
}

TEST_F(MESSAGE_BOX_TEST, TextsTooLongForTheScreenGetAClampedBoxAndAreCut) {
  // The lengths straddle the limit. 75 gives columns 1 to 79 and still fits whole; 76 would need
  // column 80 for the frame, so the box stays at 79 and 75 characters are shown.
  for (int length : {73, 74, 75, 76, 77, 120, 400}) {
    SCOPED_TRACE(length);
    fill_pattern();
    const screen_array before = screen_copy();
    std::string text(static_cast<std::size_t>(length), 'x');
    // Running letters make a text that is shifted or cut at the wrong end differ from the expected
    // start.
    for (int i = 0; i < length; ++i) text[static_cast<std::size_t>(i)] = static_cast<char>('a' + i % 26);
    // Must be repeated for each length, because only the first key read after start takes a
    // snapshot.
    key_feed::start("x");
    show_message("MESSAGE", text.c_str(), 0);
    ASSERT_TRUE(key_feed::snapshot_taken);
    const int left = std::max(1, 38 - length / 2);
    const int right = std::min(79, left + length + 3);
    EXPECT_EQ(key_feed::char_in_snapshot(left, 11), 218);
    EXPECT_EQ(key_feed::char_in_snapshot(right, 11), 191);
    // Two columns before the text and one blank after it are not available for text.
    const int shown = right - left - 3;
    EXPECT_LE(shown, length);
    EXPECT_EQ(snapshot_text(left + 2, 12, shown), text.substr(0, static_cast<std::size_t>(shown)));
    EXPECT_EQ(key_feed::char_in_snapshot(right - 1, 12), ' ');
    EXPECT_EQ(key_feed::char_in_snapshot(right, 12), 179);
    expect_snapshot_only_in_box(before, left, right);
    for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(video_memory[i], before[i]) << i;
  }
  // The widest box lies on columns 1..79 with its shadow on 80.
  key_feed::start("x");
  show_message("T", std::string(200, 'z').c_str(), 0);
  EXPECT_EQ(key_feed::char_in_snapshot(1, 11), 218);
  EXPECT_EQ(key_feed::char_in_snapshot(79, 11), 191);
  EXPECT_EQ(key_feed::char_in_snapshot(3, 12), 'z');
  // Column 77 is the last text column, with the blank at 78 and the frame at 79.
  EXPECT_EQ(key_feed::char_in_snapshot(77, 12), 'z');
}

TEST_F(MESSAGE_BOX_TEST, ShowMessageAtComparesKeysCaseFolded) {
  struct key_case {
    std::string keys;
    int expected_key;
    int result;
  };
  // Both sides are folded: y matches 'Y' and Y matches 'y'. Enter and Esc count as no.
  const key_case cases[] = {
      {"y", 'Y', 1}, {"Y", 'Y', 1}, {"n", 'Y', 0}, {"\r", 'Y', 0}, {"\x1b", 'Y', 0},
      {"y", 'y', 1}, {"Y", 'y', 1}, {"q", 0, 0},
  };
  for (const auto& c : cases) {
    clear_key_bytes();
    push_key_bytes(c.keys);
    EXPECT_EQ(show_message_at("QUIT", "Abort and Quit ? (Y/N)", 20, 11, 45, 13, c.expected_key), c.result)
        << c.keys << " " << c.expected_key;
    // One key byte is read per question, whatever the answer.
    EXPECT_EQ(pending_key_bytes(), 0u);
  }
}

TEST_F(MESSAGE_BOX_TEST, ExtendedKeyAnswersNoAndLeavesItsScanCodeUnread) {
  push_extended_key('Y');
  // The first byte read is the 0 of the extended key, which does not match. The scan code equals
  // the letter Y but must not be taken as a yes.
  EXPECT_EQ(show_message("QUIT", "Abort and Quit ? (Y/N)", 'Y'), 0);
  // An ASSERT, so that the read below is not tried on an empty queue.
  ASSERT_EQ(pending_key_bytes(), 1u);
  EXPECT_EQ(read_key_byte(), 'Y');
}

TEST_F(MESSAGE_BOX_TEST, MessageBoxPrintsInBoxColoursAndBlinks) {
  MESSAGE_BOX save("SAVE", 26, 11, 55, 13, 7, 0, 4, "Saving BIOS, please wait..");
  save.show(1);
  EXPECT_EQ(text_at(28, 12, 26), "Saving BIOS, please wait..");
  // The sum is 0x80 + 7 * 16 + 4; without blinking the same colours give the 0x74 checked further
  // down.
  EXPECT_EQ(attr_at(28, 12), 0xF4);  // blink + light grey background + red text
  EXPECT_EQ(attr_at(53, 12), 0xF4);
  EXPECT_EQ(attr_at(54, 12), 0x77);
  save.hide();
  MESSAGE_BOX plain("", 26, 11, 55, 13, 7, 0, 4, "steady");
  plain.show(0);
  EXPECT_EQ(attr_at(28, 12), 0x74);
  plain.hide();
  EXPECT_EQ(char_at(28, 12), 0);
}

TEST_F(MESSAGE_BOX_TEST, TextLongerThanItsBoxStopsAtTheLastInteriorColumn) {
  fill_pattern();
  const screen_array before = screen_copy();
  MESSAGE_BOX box("", 10, 5, 20, 7, 1, 14, 15, "0123456789abcdefghijklmnop");
  box.show(0);
  // The box spans columns 10 to 20 and text starts at 12, so eight characters fit in columns 12 to
  // 19. Unlike show_message, no blank is kept before the frame.
  EXPECT_EQ(text_at(12, 6, 8), "01234567");
  EXPECT_EQ(char_at(20, 6), 179);
  // Starts at 22 because column 21 holds the shadow.
  for (int x = 22; x <= 80; ++x) EXPECT_EQ(char_at(x, 6), before[cell_offset(x, 6)]) << x;
  box.hide();
  for (int i = 0; i < screen_bytes; ++i) ASSERT_EQ(video_memory[i], before[i]) << i;
}

TEST_F(MESSAGE_BOX_TEST, MonochromeDisplayTakesTheMonochromeColours) {
  use_monochrome();
  key_feed::start("k");
  EXPECT_EQ(show_message("MESSAGE", "!! x !!", 'K'), 1);
  ASSERT_TRUE(key_feed::snapshot_taken);
  // The text has 7 characters, so the left side is 38 - 3 = 35.
  const int left = 38 - 7 / 2;
  EXPECT_EQ(key_feed::attr_in_snapshot(left + 2, 12), 0x0F);
  EXPECT_EQ(key_feed::attr_in_snapshot(left, 11), 0x0F);
}
}  // namespace
