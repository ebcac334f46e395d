// The table of paths deleted on a stop signal, and the handler the tools install; the
// terminal backend calls remove_registered_paths from its own handler.
#include "platform/signal_cleanup.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>

namespace {
// Paths are copied into a fixed table in advance, so a handler can delete them without allocating
// memory. The calling order is hold, make the file, register it, release; the slot number then
// goes to forget_on_signal when the path should no longer be deleted. The installed handler
// empties the disk of registered paths and lets the signal end the process.
constexpr std::size_t cleanup_slots = 16;
constexpr std::size_t cleanup_path_size = 4096;

struct cleanup_slot {
  std::array<char, cleanup_path_size> path{};
  volatile sig_atomic_t used = 0;
  bool directory = false;
};
std::array<cleanup_slot, cleanup_slots> slots;

constexpr std::array<int, 4> stop_signals = {SIGINT, SIGTERM, SIGHUP, SIGPIPE};
// There is one saved mask: a second hold before the release would save a mask with the signals
// already blocked, and the release would leave them blocked.
sigset_t mask_before_hold;

sigset_t stop_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int s : stop_signals) sigaddset(&set, s);
  return set;
}

int register_path(const std::string& path, bool directory) {
  // The terminating zero must fit as well, so 4095 bytes is the longest path taken.
  if (path.empty() || path.size() >= cleanup_path_size) return -1;
  for (std::size_t i = 0; i < slots.size(); ++i) {
    // Forgotten slots are used again, so a slot number must not be kept after it is forgotten: it
    // may then belong to another path.
    if (slots[i].used) continue;
    std::memcpy(slots[i].path.data(), path.c_str(), path.size() + 1);
    slots[i].directory = directory;
    slots[i].used = 1;  // set last: a handler sees a slot only once it is complete
    return static_cast<int>(i);
  }
  return -1;
}

extern "C" void on_stop_signal(int signal_number) {
  remove_registered_paths();
  struct sigaction next {};
  // The raised signal stays blocked until this handler returns; the default action then ends the
  // process.
  next.sa_handler = SIG_DFL;
  sigemptyset(&next.sa_mask);
  ::sigaction(signal_number, &next, nullptr);
  ::raise(signal_number);
}
}  // namespace

int remove_on_signal(const std::string& path) { return register_path(path, false); }
int remove_directory_on_signal(const std::string& directory) { return register_path(directory, true); }

void forget_on_signal(int slot) {
  if (slot >= 0 && static_cast<std::size_t>(slot) < slots.size()) slots[static_cast<std::size_t>(slot)].used = 0;
}

void remove_registered_paths() {
  for (auto& slot : slots)
    if (slot.used && !slot.directory) ::unlink(slot.path.data());
  // rmdir fails on a directory that still holds something, so files go in the first pass, whatever
  // the order of registration.
  for (auto& slot : slots)
    if (slot.used && slot.directory) ::rmdir(slot.path.data());
}

void hold_stop_signals() {
  const int error = errno;
  const sigset_t stop = stop_signal_set();
  ::pthread_sigmask(SIG_BLOCK, &stop, &mask_before_hold);
  errno = error;
}

void release_stop_signals() {
  const int error = errno;
  ::pthread_sigmask(SIG_SETMASK, &mask_before_hold, nullptr);
  errno = error;
}

bool is_stop_signal(int signal_number) {
  return signal_number == SIGINT || signal_number == SIGTERM || signal_number == SIGHUP;
}

void install_stop_signal_cleanup(bool broken_pipe_too) {
  struct sigaction action {};
  action.sa_handler = on_stop_signal;
  // Blocks all four while the handler runs, so a second stop signal cannot cut the removal short.
  action.sa_mask = stop_signal_set();
  for (int s : stop_signals) {
    if (s == SIGPIPE && !broken_pipe_too) continue;
    struct sigaction previous {};
    ::sigaction(s, nullptr, &previous);
    // sa_handler is meaningful only without SA_SIGINFO, hence the flag test first.
    if ((previous.sa_flags & SA_SIGINFO) == 0 && previous.sa_handler == SIG_IGN) continue;
    ::sigaction(s, &action, nullptr);
  }
}
