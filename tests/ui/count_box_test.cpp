// COUNT_BOX: the text and spinner position, nothing drawn between frames, the frames in
// turn, and a frame reaching the terminal as soon as it is drawn.
#include <gtest/gtest.h>

#include <string>

#include "tests/ui/ui_test_support.h"
#include "ui/count_box.h"

namespace {
int renders = 0;
void count_render() { ++renders; }

class COUNT_BOX_TEST : public UI_FIXTURE {
 protected:
  void SetUp() override {
    UI_FIXTURE::SetUp();
    // The counter outlives a test, so it starts from 0 each time.
    renders = 0;
    active_backend.render = count_render;
  }
  void TearDown() override {
    // Takes the counting hook out again so that it does not stay installed after the test.
    active_backend = platform_backend{};
    UI_FIXTURE::TearDown();
  }
};

const std::string block(1, static_cast<char>(178));

// Frame k: spinner, k + 1 blocks, 11 - k blanks, spinner.
std::string expected_frame(int k) {
  // The spinner character repeats every 4 frames, the bar every 12. The result is always 14
  // characters, 1 + (k + 1) + (11 - k) + 1, and k must stay within 0 to 11 or the blank count goes
  // negative.
  const char spinner = "|\\-/"[k % 4];
  std::string s(1, spinner);
  for (int i = 0; i <= k; ++i) s += block;
  s += std::string(static_cast<std::size_t>(11 - k), ' ');
  s += spinner;
  return s;
}

TEST_F(COUNT_BOX_TEST, LoadingBoxDrawsNothingFor499StepsAndTheFirstFrameOnThe500th) {
  COUNT_BOX loading("LOADING", 18, 11, 63, 13, 1, 15, 14, 15, "Please wait to load BIOS... ", 500);
  loading.show(0);
  EXPECT_EQ(text_at(20, 12, 28), "Please wait to load BIOS... ");
  EXPECT_EQ(attr_at(20, 12), 0x1F);
  // The text starts two columns right of the box's left edge, at 20, and its 28 characters put the
  // spinner at 48.
  EXPECT_EQ(loading.spinner_column, 48);
  EXPECT_EQ(loading.spinner_row, 12);
  // Copied after show, so the comparison covers only what the 499 steps draw.
  const screen_array before = screen_copy();
  for (int i = 0; i < 499; ++i) loading.step();
  EXPECT_EQ(screen_copy(), before);
  EXPECT_EQ(renders, 0);
  loading.step();
  // The first frame drawn is number 1, not 0: two blocks and ten blanks between the spinners.
  EXPECT_EQ(text_at(48, 12, 14), "\\" + block + block + std::string(10, ' ') + "\\");
  for (int x = 48; x <= 61; ++x) EXPECT_EQ(attr_at(x, 12), 0x1F) << x;
  EXPECT_EQ(char_at(62, 12), ' ');
  EXPECT_EQ(renders, 1);
  EXPECT_EQ(loading.steps, 500);
  EXPECT_EQ(loading.frame, 1);
}

TEST_F(COUNT_BOX_TEST, FramesFollowInTurnAndStartAgainAfterFrame11) {
  COUNT_BOX box("", 5, 3, 40, 5, 0, 7, 7, 14, "ab", 3);
  box.show(0);
  EXPECT_EQ(box.spinner_column, 9);
  // 26 frames pass the wrap twice: frames 12 and 24 look like frame 0, and frame 26 like frame 2.
  for (int frame = 1; frame <= 26; ++frame) {
    for (int i = 0; i < 3; ++i) box.step();
    EXPECT_EQ(text_at(9, 4, 14), expected_frame(frame % 12)) << frame;
    EXPECT_EQ(attr_at(9, 4), 0x0E);
  }
  EXPECT_EQ(expected_frame(0), "|" + block + std::string(11, ' ') + "|");
  EXPECT_EQ(renders, 26);
}

TEST_F(COUNT_BOX_TEST, StepCountsRunOnAcrossShows) {
  COUNT_BOX box("LOADING", 18, 11, 63, 13, 1, 15, 14, 15, "wait ", 2);
  box.show(0);
  box.step();
  box.hide();
  box.show(1);
  // One step before hide and one after show make the two that a frame needs, so hiding must not
  // reset the count.
  box.step();  // the second step of the run draws frame 1
  EXPECT_EQ(text_at(25, 12, 14), expected_frame(1));
}

TEST_F(COUNT_BOX_TEST, ZeroStepsPerFrameAdvancesOnEveryStep) {
  // A count of 0 must neither divide by zero nor stop the animation; it acts like 1.
  COUNT_BOX box("", 5, 3, 40, 5, 0, 7, 7, 14, "x", 0);
  box.show(0);
  box.step();
  EXPECT_EQ(text_at(8, 4, 14), expected_frame(1));
  box.step();
  EXPECT_EQ(text_at(8, 4, 14), expected_frame(2));
}
}  // namespace
