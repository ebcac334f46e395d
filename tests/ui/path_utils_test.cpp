// last_char, enter_path on real temporary directories (spaces, non-ASCII bytes, long paths)
// and copy_file (a whole image, a missing source, failing and self copies, hostile
// destinations, a disk that fills up).
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "platform/files.h"
#include "tests/hostile_files_support.h"
#include "ui/path_utils.h"

namespace fs = std::filesystem;

namespace {
std::vector<char> read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void write_all(const fs::path& path, const std::vector<char>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class PATH_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    start = current_directory();
    std::random_device seed;
    root = fs::temp_directory_path() / ("korvax-paths-" + std::to_string(seed()));
    fs::create_directories(root / "sub");
    fs::create_directories(root / "dir.d");
    fs::create_directories(root / "my dir" / "\xc3\xbc\xe2\x82\xac");
    dir = root.string() + "/";
  }
  void TearDown() override {
    change_directory(start);
    std::error_code ignored;
    fs::remove_all(root, ignored);
  }
  std::string start;
  fs::path root;
  std::string dir;
};

TEST(LAST_CHAR_TEST, LastCharacterOrZero) {
  EXPECT_EQ(last_char(""), '\0');
  EXPECT_EQ(last_char("/home/user/"), '/');
  EXPECT_EQ(last_char("a"), 'a');
  EXPECT_EQ(last_char("BIOS.BIN"), 'N');
}

TEST_F(PATH_TEST, EnterPathAnswersAndCurrentDirectory) {
  struct path_case {
    std::string path;
    int result;
    std::string path_after;  // the path as enter_path leaves it
    std::string current;     // the current directory afterwards
  };
  const std::string here = dir;  // enter_path starts from the temporary directory each time
  const std::vector<path_case> cases = {
      {dir + "sub", 0, dir + "sub", dir + "sub/"},
      {dir + "sub/", 1, dir + "sub/", dir + "sub/"},
      {dir + "sub/bios.bin", 1, dir + "sub", dir + "sub/"},
      {dir + "sub/*.BIN", 1, dir + "sub", dir + "sub/"},
      {dir + "nodir/bios.bin", -1, dir + "nodir", here},
      {dir + "nothing", 0, dir + "nothing", here},
      {dir + "dir.d", 1, dir + "dir.d", dir + "dir.d/"},
      {dir + "dir.d/x", 0, dir + "dir.d/x", here},
      {dir + "my dir", 0, dir + "my dir", dir + "my dir/"},
      {dir + "my dir/\xc3\xbc\xe2\x82\xac/BIOS.BIN", 1, dir + "my dir/\xc3\xbc\xe2\x82\xac",
       dir + "my dir/\xc3\xbc\xe2\x82\xac/"},
      {"sub", 0, "sub", dir + "sub/"},
      {"sub/x.bin", 1, "sub", dir + "sub/"},
      {"none/x.bin", -1, "none", here},
      // A bare file name lies in the current directory, which exists.
      {"bios.bin", 1, "", here},
      {"*.BIN", 1, "", here},
      {"", 0, "", here},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    ASSERT_TRUE(change_directory(here));
    std::string path = c.path;
    EXPECT_EQ(enter_path(path), c.result);
    EXPECT_EQ(path, c.path_after);
    EXPECT_EQ(current_directory(), c.current);
  }
}

TEST_F(PATH_TEST, FileRightUnderTheRootEntersTheRoot) {
  std::string path = "/korvax-no-such-image.bin";
  EXPECT_EQ(enter_path(path), 1);
  EXPECT_EQ(path, "/");
  EXPECT_EQ(current_directory(), "/");
}

TEST_F(PATH_TEST, VeryLongPaths) {
  fs::path deep = root;
  std::string relative;
  for (int i = 0; i < 12; ++i) {
    const std::string part = "level" + std::to_string(i) + "-" + std::string(40, 'a' + i);
    deep /= part;
    relative += part + "/";
  }
  fs::create_directories(deep);
  std::string path = deep.string();
  ASSERT_GT(path.size(), 500u);
  EXPECT_EQ(enter_path(path), 0);
  EXPECT_EQ(current_directory(), deep.string() + "/");
  std::string file = deep.string() + "/image.bin";
  EXPECT_EQ(enter_path(file), 1);
  EXPECT_EQ(file, deep.string());
  // A name longer than any file system allows is simply not there.
  std::string missing = dir + std::string(5000, 'q') + "/x.bin";
  EXPECT_EQ(enter_path(missing), -1);
  EXPECT_EQ(missing.size(), dir.size() + 5000);
}

TEST_F(PATH_TEST, CopyFileMakesAByteIdenticalCopy) {
  std::vector<char> image(262144);
  std::mt19937 random(7);
  for (auto& b : image) b = static_cast<char>(random());
  write_all(root / "BIOS.BIN", image);
  const std::string backup = dir + "my dir/BACKUP.BIN";
  write_all(backup, std::vector<char>(300000, 'x'));  // an older, longer copy is replaced
  EXPECT_EQ(copy_file(dir + "BIOS.BIN", backup), 1);
  EXPECT_EQ(fs::file_size(backup), 262144u);
  EXPECT_EQ(read_all(backup), image);

  write_all(root / "empty.bin", {});
  EXPECT_EQ(copy_file(dir + "empty.bin", dir + "empty2.bin"), 1);
  EXPECT_TRUE(fs::exists(root / "empty2.bin"));
  EXPECT_EQ(fs::file_size(root / "empty2.bin"), 0u);
}

TEST_F(PATH_TEST, CopyFileFailuresAnswerZero) {
  // A missing source: no destination appears.
  EXPECT_EQ(copy_file(dir + "missing.bin", dir + "TEMP.BIN"), 0);
  EXPECT_FALSE(fs::exists(root / "TEMP.BIN"));
  // A directory is not a file to copy.
  EXPECT_EQ(copy_file(dir + "sub", dir + "TEMP.BIN"), 0);
  EXPECT_FALSE(fs::exists(root / "TEMP.BIN"));
  // A destination that cannot be created.
  write_all(root / "a.bin", std::vector<char>(1000, 'a'));
  EXPECT_EQ(copy_file(dir + "a.bin", dir + "nodir/b.bin"), 0);
  // The same file under another name is left as it is.
  EXPECT_EQ(copy_file(dir + "a.bin", dir + "sub/../a.bin"), 0);
  EXPECT_EQ(read_all(root / "a.bin"), std::vector<char>(1000, 'a'));
}

TEST_F(PATH_TEST, CopyFileReportsAWriteFailure) {
  if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full on this system";
  write_all(root / "big.bin", std::vector<char>(262144, 'b'));
  EXPECT_EQ(copy_file(dir + "big.bin", "/dev/full"), 0);
}
// BACKUP.BIN and TEMP.BIN in a hostile directory: whatever stands at the destination's name
// is refused and left as it was, the file a link points to keeps its bytes, a dangling
// link makes no file at its target, and a FIFO is never waited on (a child that hangs is
// ended by its alarm and fails the test).
TEST_F(PATH_TEST, CopyFileRefusesWhatIsPlantedAtTheDestination) {
  write_all(root / "BIOS.BIN", std::vector<char>(262144, 'i'));
  const fs::path victim = root / "sub" / "victim.txt";
  const std::vector<char> kept = {'k', 'e', 'e', 'p'};
  for (const char* name : {"BACKUP.BIN", "TEMP.BIN"})
    for (const auto& c : planted_entries) {
      SCOPED_TRACE(std::string(name) + ": " + c.what);
      write_all(victim, kept);
      const fs::path destination = root / name;
      c.plant(destination, victim);
      EXPECT_EXIT(
          {
            alarm(10);
            std::exit(copy_file(dir + "BIOS.BIN", destination.string()) == 0 ? 0 : 2);
          },
          ::testing::ExitedWithCode(0), "");
      EXPECT_EQ(read_all(victim), kept);
      EXPECT_FALSE(fs::exists(dangling_target(victim)));
      EXPECT_TRUE(fs::exists(fs::symlink_status(destination)));
      fs::remove_all(destination);
    }
}

// A disk that takes only 64 KB of a 256 KB copy: the copy answers 0, not a whole copy.
TEST_F(PATH_TEST, CopyFileReportsADiskThatFillsUp) {
  write_all(root / "BIOS.BIN", std::vector<char>(262144, 'i'));
  EXPECT_EXIT(
      {
        limit_file_size(65536);
        std::exit(copy_file(dir + "BIOS.BIN", dir + "BACKUP.BIN") == 0 ? 0 : 2);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_LE(fs::file_size(root / "BACKUP.BIN"), 65536u);
}
}  // namespace
