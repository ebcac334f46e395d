// The item store's work file in a hostile directory: links, a second link, a FIFO or a
// directory planted at korvax.tmp, and a disk that fills up while the store is made or used.
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>

#include "tests/setup/setup_test_support.h"
#include "tests/hostile_files_support.h"

namespace {
namespace fs = std::filesystem;

constexpr const char* store_message = "^Can't open file korvax.tmp !\n$";
constexpr unsigned hang_limit_seconds = 10;  // a death-test child that waits longer has hung

std::string text_of(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The child of a death test: a store that waits on a FIFO is ended by the alarm (a signal,
// not the exit code the test expects) instead of hanging the run.
void make_store(const fs::path& path) {
  alarm(hang_limit_seconds);
  std::freopen("/dev/stderr", "w", stdout);
  KORVAX_CLASS store(path.string());
}

class STORE_WORK_FILE_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_test_directory("korvax_store_work_file");
    victim = dir / "victim.txt";
    std::ofstream(victim) << "the user's own file";
  }
  void TearDown() override { fs::remove_all(dir); }

  fs::path dir;
  fs::path victim;
};

TEST_F(STORE_WORK_FILE_TEST, WhatIsPlantedAtTheNameIsRefusedAndLeftAsItWas) {
  for (const auto& c : planted_entries) {
    SCOPED_TRACE(c.what);
    const fs::path store_path = dir / "korvax.tmp";
    c.plant(store_path, victim);
    EXPECT_EXIT(make_store(store_path), ::testing::ExitedWithCode(1), store_message);
    EXPECT_EQ(text_of(victim), "the user's own file");
    EXPECT_EQ(fs::file_size(victim), 19u);
    EXPECT_FALSE(fs::exists(dangling_target(victim)));
    // The planted entry is not the store's to delete.
    EXPECT_TRUE(fs::exists(fs::symlink_status(store_path)));
    fs::remove_all(store_path);
  }
}

TEST_F(STORE_WORK_FILE_TEST, ADiskFullWhileTheStoreIsMadeEndsTheRun) {
  // The disk takes 102,400 bytes of the 224,640: no store that short is handed out.
  const fs::path store_path = dir / "korvax.tmp";
  EXPECT_EXIT((limit_file_size(102400), make_store(store_path)), ::testing::ExitedWithCode(1), store_message);
  EXPECT_FALSE(fs::exists(store_path));
}

TEST_F(STORE_WORK_FILE_TEST, AWriteThatFailsLaterEndsTheRun) {
  // A whole store whose file cannot take a record's field any more (beyond 100,000 bytes):
  // the write must not be dropped with the records it would have held.
  const fs::path store_path = dir / "korvax.tmp";
  EXPECT_EXIT(
      {
        alarm(hang_limit_seconds);
        std::freopen("/dev/stderr", "w", stdout);
        KORVAX_CLASS store(store_path.string());
        store.set_name(10, "fits");
        store.flush();
        limit_file_size(100000);
        store.set_name(300, "lost");
        store.set_flags(301, 0x1234);
        store.flush();
        std::exit(0);
      },
      ::testing::ExitedWithCode(1), store_message);
}
}  // namespace
