// The work-file lock: taken once per process and refused to a second one, never on what is
// no regular file or through a link; and the directory part of a path.
#include "platform/file_guard.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

class FILE_GUARD_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("korvax_file_guard_" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  std::string at(const std::string& name) const { return (dir / name).string(); }

  // The lock as another editor sees it: 0 when it got the lock, 1 when refused with
  // EWOULDBLOCK. The child first lets go of the descriptor it inherited (which shares the
  // parent's lock), so that it stands for a process of its own.
  static int lock_in_child(const std::string& path) {
    const pid_t child = fork();
    if (child == 0) {
      release_file_lock(path);
      _exit(take_file_lock(path) ? 0 : (errno == EWOULDBLOCK ? 1 : 2));
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  fs::path dir;
};

}  // namespace

TEST_F(FILE_GUARD_TEST, ASecondProcessIsRefusedUntilTheLockIsReleased) {
  const std::string store = at("korvax.tmp");
  ASSERT_TRUE(take_file_lock(store));
  EXPECT_TRUE(fs::is_regular_file(store));       // created when missing
  EXPECT_TRUE(take_file_lock(store));            // the same process again
  EXPECT_EQ(lock_in_child(store), 1);            // EWOULDBLOCK for another one
  release_file_lock(store);
  EXPECT_EQ(lock_in_child(store), 0);
}

TEST_F(FILE_GUARD_TEST, NoLockOnALinkOrOnWhatIsNoRegularFile) {
  std::ofstream(at("victim")) << "kept";
  fs::create_symlink(at("victim"), at("link.tmp"));
  errno = 0;
  EXPECT_FALSE(take_file_lock(at("link.tmp")));
  EXPECT_EQ(errno, ELOOP);
  ASSERT_EQ(mkfifo(at("fifo.tmp").c_str(), 0600), 0);
  errno = 0;
  EXPECT_FALSE(take_file_lock(at("fifo.tmp")));  // and no wait on it
  EXPECT_EQ(errno, EINVAL);
  fs::create_directory(at("dir.tmp"));
  EXPECT_FALSE(take_file_lock(at("dir.tmp")));
  std::ifstream victim(at("victim"));
  std::string text;
  victim >> text;
  EXPECT_EQ(text, "kept");
}

TEST(FILE_GUARD_PATHS_TEST, DirectoryOfAPathEndsWithASlash) {
  EXPECT_EQ(directory_of("IMAGE.BIN"), "./");
  EXPECT_EQ(directory_of("/tmp/w/IMAGE.BIN"), "/tmp/w/");
  EXPECT_EQ(directory_of("/IMAGE.BIN"), "/");
}
