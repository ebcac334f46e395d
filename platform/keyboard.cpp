// The key byte queue that every key loop reads, and the headless key script.
// A terminal backend refills the queue from the terminal when it runs dry.
#include "platform/keyboard.h"

#include <chrono>
#include <deque>
#include <thread>

#include "platform/backend.h"
#include "platform/screen.h"

namespace {
std::deque<std::uint8_t> key_bytes;
}

std::uint8_t read_key_byte() {
  if (key_bytes.empty()) {
    flush_screen();
    if (active_backend.fill_keys == nullptr) throw key_script_exhausted();
    while (key_bytes.empty()) active_backend.fill_keys(true);
  }
  const std::uint8_t byte = key_bytes.front();
  key_bytes.pop_front();
  return byte;
}

bool key_waiting() {
  if (!key_bytes.empty()) return true;
  if (active_backend.fill_keys == nullptr) return false;
  active_backend.fill_keys(false);
  return !key_bytes.empty();
}

void wait_milliseconds(int milliseconds) {
  if (milliseconds > 0) std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void push_key_bytes(std::string_view bytes) {
  for (char c : bytes) key_bytes.push_back(static_cast<std::uint8_t>(c));
}

void push_key_byte(std::uint8_t byte) { key_bytes.push_back(byte); }

void push_extended_key(std::uint8_t scan_code) {
  key_bytes.push_back(0);
  key_bytes.push_back(scan_code);
}

void clear_key_bytes() { key_bytes.clear(); }

std::size_t pending_key_bytes() { return key_bytes.size(); }
