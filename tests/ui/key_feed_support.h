// Test helper for boxes that wait for a key: keys handed out only when the key queue runs
// dry, and a snapshot of the screen taken at that moment, while the box is still up.
#pragma once
#include <string>

#include "platform/backend.h"
#include "platform/keyboard.h"
#include "platform/screen.h"

namespace key_feed {
inline screen_array snapshot{};
inline bool snapshot_taken = false;
inline std::string pending;

inline void take_snapshot() {
  if (snapshot_taken) return;
  for (int i = 0; i < screen_bytes; ++i) snapshot[i] = video_memory[i];
  snapshot_taken = true;
}

inline bool hand_out(bool) {
  if (pending.empty()) throw key_script_exhausted();
  push_key_bytes(pending);
  pending.clear();
  return true;
}

// The next key read that finds the queue empty takes the snapshot and then gets `keys`.
inline void start(const std::string& keys) {
  snapshot_taken = false;
  pending = keys;
  active_backend.render = take_snapshot;
  active_backend.fill_keys = hand_out;
}

inline void stop() {
  active_backend = platform_backend{};
  pending.clear();
}

inline std::uint8_t char_in_snapshot(int x, int y) { return snapshot[cell_offset(x, y)]; }
inline std::uint8_t attr_in_snapshot(int x, int y) { return snapshot[cell_offset(x, y) + 1]; }
}  // namespace key_feed
