// Work files registered for removal go when a stop signal ends the process, which then
// ends with that signal's own status; other signals and forgotten paths leave them.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/signal_cleanup.h"

namespace fs = std::filesystem;

namespace {
// Runs `body` in a child and answers its wait status.
template <typename Body>
int in_child(Body body) {
  const pid_t pid = fork();
  if (pid == 0) {
    body();
    _exit(0);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}
}  // namespace

TEST(SIGNAL_CLEANUP_TEST, StopSignalsRemoveRegisteredFilesAndDirectoryThenEndWithTheSignal) {
  struct row { int signal_number; bool broken_pipe; bool removed; };
  const row rows[] = {{SIGINT, false, true}, {SIGTERM, false, true}, {SIGHUP, false, true},
                      {SIGPIPE, true, true}, {SIGPIPE, false, false}, {SIGUSR1, false, false}};
  for (const auto& r : rows) {
    const fs::path dir = fs::temp_directory_path() / ("korvax_signal_" + std::to_string(r.signal_number));
    fs::remove_all(dir);
    fs::create_directories(dir);
    const fs::path kept = dir / "kept";
    for (const char* name : {"a.tmp", "b.tmp", "kept"}) std::ofstream(dir / name) << "x";
    const int status = in_child([&] {
      install_stop_signal_cleanup(r.broken_pipe);
      remove_on_signal((dir / "a.tmp").string());
      remove_on_signal((dir / "b.tmp").string());
      forget_on_signal(remove_on_signal(kept.string()));
      remove_directory_on_signal(dir.string());
      raise(r.signal_number);
    });
    ASSERT_TRUE(WIFSIGNALED(status)) << r.signal_number;
    EXPECT_EQ(WTERMSIG(status), r.signal_number);
    EXPECT_EQ(fs::exists(dir / "a.tmp"), !r.removed) << r.signal_number;
    EXPECT_EQ(fs::exists(dir / "b.tmp"), !r.removed) << r.signal_number;
    EXPECT_TRUE(fs::exists(kept)) << "a forgotten path stays, and so its directory";
    fs::remove_all(dir);
  }
}

TEST(SIGNAL_CLEANUP_TEST, IgnoredSignalStaysIgnoredAndOversizedPathsAreRefused) {
  const int status = in_child([] {
    signal(SIGHUP, SIG_IGN);
    install_stop_signal_cleanup(false);
    raise(SIGHUP);  // ignored: the child goes on and ends normally
    if (remove_on_signal(std::string(5000, 'x')) != -1) _exit(3);
    if (remove_on_signal("") != -1) _exit(4);
  });
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
