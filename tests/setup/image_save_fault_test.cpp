// The save when things go wrong: a read-only image, a read-only working directory, writes
// that fail once a file reaches a size, work files that cannot be opened, and a second
// editor on the same work files. The image is always the old one or the complete new one.
#include <signal.h>
#include <sys/file.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include "tests/image/image_test_support.h"
#include "tests/setup/save_test_support.h"

namespace {

// The tests take files away from the process; as root (which may write anything) the
// statement runs as an unprivileged user instead.
constexpr uid_t unprivileged = 65534;
void drop_privileges() {
  if (geteuid() == 0 && (setresgid(unprivileged, unprivileged, unprivileged) != 0 ||
                         setresuid(unprivileged, unprivileged, unprivileged) != 0))
    std::_Exit(99);
}
// Every later write beyond `bytes` of a file fails (EFBIG) instead of raising SIGXFSZ.
void limit_file_size(rlim_t bytes) {
  signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(98);
}
// The save's answer as an exit code: 10 written, 11 nothing written.
[[noreturn]] void exit_with_answer(bool written) {
  std::fflush(stdout);
  std::_Exit(written ? 10 : 11);
}

class IMAGE_SAVE_FAULT_TEST : public SAVE_TEST {
 protected:
  void SetUp() override {
    SAVE_TEST::SetUp();
    GTEST_FLAG_SET(death_test_style, "fast");
    old_image = write_image("IMAGE.BIN", build_image(make_demo_f000(), options_for(0x40000, true)));
    load("IMAGE.BIN");
    std::snprintf(bios_message.data(), bios_message.size(), "%s", "Edited message");
    // Everything may be written by the unprivileged user unless a test says otherwise.
    chmod(directory.c_str(), 0777);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) chmod(entry.path().c_str(), 0666);
  }
  byte_vector image_now() { return read_file(directory + "IMAGE.BIN"); }
  byte_vector old_image;
};

TEST_F(IMAGE_SAVE_FAULT_TEST, ReadOnlyImageEndsWithItsLineAndCodeOne) {
  chmod((directory + "IMAGE.BIN").c_str(), 0444);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        drop_privileges();
        save_image("");
      },
      ::testing::ExitedWithCode(1), "^File IMAGE.BIN can't open!$");
  EXPECT_EQ(image_now(), old_image);
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
}

TEST_F(IMAGE_SAVE_FAULT_TEST, ReadOnlyWorkingDirectoryEndsBeforeAnythingIsWritten) {
  const byte_vector original = read_file(directory + "original.bin");
  chmod(directory.c_str(), 0555);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        drop_privileges();
        save_image("");
      },
      ::testing::ExitedWithCode(1), "^File IMAGE.BIN can't open!$");
  chmod(directory.c_str(), 0777);
  EXPECT_EQ(image_now(), old_image);
  EXPECT_FALSE(file_exists(directory + "BACKUP.BIN"));
  EXPECT_EQ(read_file(directory + "original.bin"), original);
}

TEST_F(IMAGE_SAVE_FAULT_TEST, ReadOnlyOutputOfASaveAsEndsWithItsLine) {
  write_file(directory + "NEW.BIN", byte_vector(16, 0x42));
  chmod((directory + "NEW.BIN").c_str(), 0444);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        drop_privileges();
        save_image("NEW.BIN");
      },
      ::testing::ExitedWithCode(1), "^!!!File NEW.BIN can't open!$");
  EXPECT_EQ(read_file(directory + "NEW.BIN"), byte_vector(16, 0x42));
  EXPECT_EQ(image_now(), old_image);
}

TEST_F(IMAGE_SAVE_FAULT_TEST, WorkFilesThatCannotBeOpenedEndWithTheirLines) {
  struct work_case {
    const char* file;
    const char* line;
  };
  for (const auto& c : std::vector<work_case>{{"original.bin", "^File original.bin can't open!$"},
                                              {"2MBIOS.BIN", "^!!!File 2MBIOS.BIN can't open!$"}}) {
    SCOPED_TRACE(c.file);
    // A directory at the work file's name: it can be neither opened nor created.
    const std::string path = directory + c.file;
    const std::string kept = path + ".kept";
    std::filesystem::rename(path, kept);
    std::filesystem::create_directory(path);
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          save_image("");
        },
        ::testing::ExitedWithCode(1), c.line);
    EXPECT_EQ(image_now(), old_image);
    EXPECT_EQ(read_file(directory + "BACKUP.BIN"), old_image);
    std::filesystem::remove(path);
    std::filesystem::rename(kept, path);
  }
}

TEST_F(IMAGE_SAVE_FAULT_TEST, AWriteThatFailsAtSomeSizeLeavesTheImageAndTheBackupWhole) {
  // An older backup that must never be cut.
  const byte_vector older_backup(0x40000, 0xB5);
  write_file(directory + "BACKUP.BIN", older_backup);
  // Plain save: the backup copy fails at 64 KB; the program ends before anything else.
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        limit_file_size(0x10000);
        save_image("");
      },
      ::testing::ExitedWithCode(1), "^File IMAGE.BIN can't open!$");
  EXPECT_EQ(image_now(), old_image);
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), older_backup);

  // Save as: the archive fits, the 256 KB image does not; a message, nothing written.
  EXPECT_EXIT(
      {
        limit_file_size(0x30000);
        exit_with_answer(save_image("NEW.BIN"));
      },
      ::testing::ExitedWithCode(11), "");
  EXPECT_EQ(image_now(), old_image);
  EXPECT_FALSE(file_exists(directory + "NEW.BIN"));

  // Writes beyond 1 KB fail: original.bin cannot take the F000 image; a message, nothing
  // written, the edits kept.
  EXPECT_EXIT(
      {
        limit_file_size(0x400);
        exit_with_answer(save_image("NEW.BIN"));
      },
      ::testing::ExitedWithCode(11), "");
  EXPECT_EQ(image_now(), old_image);
  EXPECT_FALSE(file_exists(directory + "NEW.BIN"));
  EXPECT_EQ(read_file(directory + "BACKUP.BIN"), older_backup);
  // No temporary file of the save is left behind.
  for (const auto& entry : std::filesystem::directory_iterator(dir)) {
    const std::string name = entry.path().filename().string();
    EXPECT_FALSE(name.rfind("korvax", 0) == 0 && name != "korvax.tmp") << entry.path();
  }
}

TEST_F(IMAGE_SAVE_FAULT_TEST, AtWhateverSizeWritesStartFailingTheImageIsOldOrNewAndTheBackupWhole) {
  // The complete new image, as a save without a limit writes it (in a child, like the rest).
  EXPECT_EXIT(exit_with_answer(save_image("")), ::testing::ExitedWithCode(10), "");
  const byte_vector new_image = image_now();
  ASSERT_NE(new_image, old_image);
  const byte_vector older_backup(0x40000, 0xB5);

  for (const rlim_t limit : {rlim_t{0}, rlim_t{0x400}, rlim_t{0x4000}, rlim_t{0xFFFF}, rlim_t{0x10000},
                             rlim_t{0x1FFFF}, rlim_t{0x20000}, rlim_t{0x3FFFF}, rlim_t{0x40000}}) {
    SCOPED_TRACE(limit);
    write_file(directory + "IMAGE.BIN", old_image);
    write_file(directory + "BACKUP.BIN", older_backup);
    // 1: a fatal line, 10: written, 11: a message and nothing written.
    EXPECT_EXIT(
        {
          stdout_to_stderr();
          limit_file_size(limit);
          exit_with_answer(save_image(""));
        },
        [](int status) {
          return WIFEXITED(status) &&
                 (WEXITSTATUS(status) == 1 || WEXITSTATUS(status) == 10 || WEXITSTATUS(status) == 11);
        },
        "");
    const byte_vector image = image_now();
    EXPECT_TRUE(image == old_image || image == new_image) << "the image is neither the old nor the new one";
    const byte_vector backup = read_file(directory + "BACKUP.BIN");
    EXPECT_TRUE(backup == older_backup || backup == old_image) << "BACKUP.BIN is cut";
    // The new image only ever stands beside a whole backup of the old one.
    if (image == new_image) {
      EXPECT_EQ(backup, old_image);
    }
    if (limit >= 0x40000) {
      EXPECT_EQ(image, new_image);
    }
  }
}

TEST_F(IMAGE_SAVE_FAULT_TEST, ASecondEditorOnTheSameWorkFileIsRefusedAtStart) {
  // Another process holds the store's lock (as a running editor does): a new store on the
  // same file ends at once with code 1 and leaves the file as it is.
  const std::string path = directory + "other/korvax.tmp";
  std::filesystem::create_directory(directory + "other");
  write_file(path, byte_vector(100, 0x77));
  const int held = open(path.c_str(), O_RDWR);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        KORVAX_CLASS second(path);
      },
      ::testing::ExitedWithCode(1), "korvax.tmp is in use by another KorVax6 in this directory !");
  EXPECT_EQ(read_file(path), byte_vector(100, 0x77));
  close(held);
  // Once the lock is free a store takes the file.
  {
    KORVAX_CLASS store_after(path);
    EXPECT_EQ(std::filesystem::file_size(path), 224640u);
  }
  EXPECT_FALSE(file_exists(path));
}

}  // namespace
