// Helpers of the settings-editor tests: an F000 image from the fixture builder per test,
// the offsets where the image changed, running a box on a key script with a snapshot of
// the screen taken while it waits, and readers for the snapshot's cells.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "fixtures/f000_builder.h"
#include "image/f000_image.h"
#include "platform/keyboard.h"
#include "tests/ui/key_feed_support.h"
#include "tests/ui/ui_test_support.h"

// The offsets at which two F000 images differ, in order.
inline std::vector<int> changed_offsets(const f000_array& before, const f000_array& after) {
  std::vector<int> changed;
  for (int i = 0; i < static_cast<int>(before.size()); ++i)
    if (before[static_cast<std::size_t>(i)] != after[static_cast<std::size_t>(i)]) changed.push_back(i);
  return changed;
}

// Key scripts: extended keys as 0 and the scan code, repeated.
inline std::string ext(std::uint8_t scan_code, int times = 1) {
  std::string keys;
  for (int i = 0; i < times; ++i) {
    keys.push_back('\0');
    keys.push_back(static_cast<char>(scan_code));
  }
  return keys;
}
inline const std::string esc = "\x1b";
inline const std::string enter = "\r";

inline std::string snapshot_chars(int x, int y, int length) {
  std::string s;
  for (int i = 0; i < length; ++i) s.push_back(static_cast<char>(key_feed::char_in_snapshot(x + i, y)));
  return s;
}
inline int snapshot_foreground(int x, int y) { return key_feed::attr_in_snapshot(x, y) & 0x0F; }
inline int snapshot_background(int x, int y) { return (key_feed::attr_in_snapshot(x, y) >> 4) & 0x07; }

class EDITOR_FIXTURE : public UI_FIXTURE {
 protected:
  void SetUp() override {
    UI_FIXTURE::SetUp();
    f000_image = build_f000(f000_layout{}).image;
    pm_table_index = 0;
    auto_table_index = 0;
  }
  void TearDown() override {
    key_feed::stop();
    UI_FIXTURE::TearDown();
  }

  // Runs `box` on `keys`, which must end it; every key is used.
  void run(void (*box)(), const std::string& keys) {
    before = f000_image;
    push_key_bytes(keys);
    box();
    EXPECT_EQ(pending_key_bytes(), 0u) << "keys left over";
  }

  // Runs `box` on `keys`; when they are used up the screen is pictured and `rest` (which
  // must end the box) follows.
  void run_with_snapshot(void (*box)(), const std::string& keys, const std::string& rest = esc) {
    before = f000_image;
    push_key_bytes(keys);
    key_feed::start(rest);
    box();
    ASSERT_TRUE(key_feed::snapshot_taken);
    EXPECT_EQ(pending_key_bytes(), 0u) << "keys left over";
  }

  std::vector<int> changed() const { return changed_offsets(before, f000_image); }

  f000_array before{};
};
