// The mouse layer: point to cell conversion, the driver operations with and without a
// mouse, release counts and points, and the pointer range.
#include <gtest/gtest.h>

#include "platform/mouse_driver.h"
#include "ui/mouse.h"

namespace {
// Drives a simulated mouse driver with presses and releases given in cells and checks what the
// mouse layer reports, in points of 8 per cell. Availability, pointer range and release counts are
// state that outlasts a single call, so the fixture sets them up in order: driver available,
// reset, then the full range. Teardown restores the range while the driver is still there, then
// takes it away and resets again so that the layer notices.
class MOUSE_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    mouse_driver_set_available(true);
    mouse_reset();
    mouse_set_range(0, 0, 632, 192);
  }
  void TearDown() override {
    mouse_set_range(0, 0, 632, 192);
    mouse_driver_set_available(false);
    mouse_reset();
  }
};

TEST(MOUSE_POINTS_TEST, PointToCell) {
  struct point_case {
    int px, py, column, row;
  };
  // A cell is the point divided by 8, plus 1: 639 / 8 = 79 gives column 80, and 100 / 8 = 12 gives
  // row 13.
  const point_case cases[] = {{632, 192, 80, 25}, {7, 7, 1, 1}, {0, 0, 1, 1}, {8, 8, 2, 2}, {639, 199, 80, 25},
                              {319, 100, 40, 13}};
  for (const auto& c : cases) {
    EXPECT_EQ(point_column(c.px), c.column) << c.px;
    EXPECT_EQ(point_row(c.py), c.row) << c.py;
  }
}

TEST(MOUSE_ABSENT_TEST, ResetAnswersZeroAndCallsNothingElse) {
  mouse_driver_set_available(false);
  // The count is compared with its earlier value because it is not reset between tests.
  const int calls = mouse_driver_calls();
  EXPECT_EQ(mouse_reset(), 0);
  EXPECT_EQ(mouse_reset(), 0);
  EXPECT_EQ(mouse_driver_calls(), calls);
  EXPECT_EQ(mouse_present, 0);
}

TEST_F(MOUSE_TEST, ResetShowHideAndButtons) {
  EXPECT_NE(mouse_reset(), 0);
  mouse_show();
  EXPECT_TRUE(mouse_driver_visible());
  mouse_hide();
  EXPECT_FALSE(mouse_driver_visible());
  EXPECT_EQ(mouse_buttons(), 0);
  mouse_driver_press(0, 10, 10);
  EXPECT_EQ(mouse_buttons(), 1);
  mouse_driver_press(1, 10, 10);
  // Each button has its own bit, 1 for button 0 and 2 for button 1.
  EXPECT_EQ(mouse_buttons(), 3);
  mouse_driver_release(1, 10, 10);
  EXPECT_EQ(mouse_buttons(), 1);
}

TEST_F(MOUSE_TEST, ReleaseInfoGivesCountAndPointOfLastRelease) {
  mouse_driver_press(0, 5, 3);
  mouse_driver_release(0, 5, 3);
  mouse_driver_press(0, 80, 25);
  mouse_driver_release(0, 80, 25);
  mouse_driver_press(0, 12, 7);  // held again
  int count = -1, px = -1, py = -1;
  // The result is the buttons held now, while count and point describe past releases; the third
  // press adds to neither.
  EXPECT_EQ(mouse_release_info(0, count, px, py), 1);
  EXPECT_EQ(count, 2);
  // Column 80 is point (80 - 1) * 8 = 632.
  EXPECT_EQ(px, 632);
  EXPECT_EQ(py, 192);
  EXPECT_EQ(point_column(px), 80);
  EXPECT_EQ(point_row(py), 25);
  EXPECT_EQ(mouse_release_info(0, count, px, py), 1);
  EXPECT_EQ(count, 0);  // counted since the last query
  // Only the low two bits of the button number are passed: 4 asks for the left button.
  mouse_driver_release(0, 2, 2);
  EXPECT_EQ(mouse_release_info(4, count, px, py), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(px, 8);
  EXPECT_EQ(py, 8);
  mouse_driver_release(2, 3, 4);
  EXPECT_EQ(mouse_release_info(2, count, px, py), 0);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(px, 16);
  EXPECT_EQ(py, 24);
}

TEST_F(MOUSE_TEST, RangeKeepsThePointerOnTheCells) {
  mouse_set_range(0, 0, 632, 192);
  mouse_driver_release(0, 90, 30);  // past the last cell
  int count = 0, px = 0, py = 0;
  mouse_release_info(0, count, px, py);
  // Cell 90, 30 would be point 712, 232; the range holds it at the last cell.
  EXPECT_EQ(px, 632);
  EXPECT_EQ(py, 192);
  mouse_set_range(80, 40, 160, 80);
  mouse_driver_release(0, 1, 1);
  mouse_release_info(0, count, px, py);
  // Cell 1, 1 is point 0, 0, which is raised to the lower corner of the range.
  EXPECT_EQ(px, 80);
  EXPECT_EQ(py, 40);
  const int calls = mouse_driver_calls();
  mouse_move_to(0, 0);
  EXPECT_EQ(mouse_driver_calls(), calls + 1);
}
}  // namespace
