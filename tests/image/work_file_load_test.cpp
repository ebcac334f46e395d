// The load's work files in a hostile directory: links, a second link, a FIFO or a directory
// at original.bin or 2MBIOS.BIN, images that are FIFOs, and a disk that fills up mid-load.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

#include "image/f000_image.h"
#include "image/image_loader.h"
#include "lzh/lzh.h"
#include "tests/image/image_test_support.h"
#include "tests/hostile_files_support.h"

namespace {
namespace fs = std::filesystem;

constexpr unsigned hang_limit_seconds = 10;  // a death-test child that waits longer has hung

class WORK_FILE_LOAD_TEST : public IMAGE_TEST_BASE {
 protected:
  void SetUp() override {
    IMAGE_TEST_BASE::SetUp();
    fs::create_directories(dir / "elsewhere");
    victim = dir / "elsewhere" / "victim.dat";
  }
  void write_victim() { write_file(victim.string(), victim_bytes); }
  void expect_victim_untouched() {
    EXPECT_EQ(read_file(victim.string()), victim_bytes);
    EXPECT_FALSE(fs::exists(dangling_target(victim)));
  }
  std::string image_of_kind(std::uint32_t size) {
    image_options o;
    o.image_size = size;
    return write_image("IMG.BIN", build_image(sample_f000_image(), o));
  }

  fs::path victim;
  const byte_vector victim_bytes = byte_vector(1000, 0x5A);
};

// The child of a death test: the load with its refusal on the error stream, exit code 0
// when refused, 2 when accepted; a load that waits on a FIFO is ended by the alarm.
[[noreturn]] void load_and_report(const std::string& image, const std::string& work_directory) {
  alarm(hang_limit_seconds);
  stdout_to_stderr();
  const load_result result = load_image_at(image, work_directory);
  std::fprintf(stderr, "%s", result.refusal.c_str());
  std::exit(result.stop == load_stop::accepted ? 2 : 0);
}
}  // namespace

TEST_F(WORK_FILE_LOAD_TEST, PlantedWorkFilesAreRefusedBeforeAnythingIsWritten) {
  struct work_case {
    const char* name;
    std::uint32_t image_size;
  };
  const work_case work_cases[] = {{"original.bin", 0x20000}, {"original.bin", 0x40000}, {"2MBIOS.BIN", 0x40000},
                                  {"2MBIOS.BIN", 0x80000}};
  for (const auto& w : work_cases)
    for (const auto& p : planted_entries) {
      SCOPED_TRACE(std::string(w.name) + " " + std::to_string(w.image_size) + ": " + p.what);
      write_victim();
      const std::string image = image_of_kind(w.image_size);
      const fs::path at = dir / w.name;
      p.plant(at, victim);
      const std::string refusal = std::string("^!! Work file ") + w.name + " " + p.reason + " !!$";
      EXPECT_EXIT(load_and_report(image, directory), ::testing::ExitedWithCode(0), refusal);
      expect_victim_untouched();
      EXPECT_TRUE(fs::exists(fs::symlink_status(at)));
      fs::remove_all(at);
      fs::remove_all(dir / "original.bin");
      fs::remove_all(dir / "2MBIOS.BIN");
    }
  // With nothing planted the same directory loads.
  const load_result result = load_image_at(image_of_kind(0x40000), directory);
  EXPECT_EQ(result.stop, load_stop::accepted) << result.refusal;
}

// A name planted after the check, while the load runs: the opens that write the work
// files refuse it too, and the run ends with the work file's message and a failure code.
TEST_F(WORK_FILE_LOAD_TEST, WorkFilesPlantedDuringTheLoadEndTheRun) {
  const std::string image = image_of_kind(0x40000);
  image_layout.module_offset = 0;
  for (const auto& p : planted_entries) {
    SCOPED_TRACE(p.what);
    write_victim();
    const fs::path window = dir / "2MBIOS.BIN";
    p.plant(window, victim);
    EXPECT_EXIT((alarm(hang_limit_seconds), stdout_to_stderr(), copy_module_window(image, window.string())),
                ::testing::ExitedWithCode(1), "^Can't open file .*/2MBIOS.BIN !\n$");
    expect_victim_untouched();
    fs::remove_all(window);

    const fs::path original = dir / "original.bin";
    p.plant(original, victim);
    EXPECT_EXIT((alarm(hang_limit_seconds), stdout_to_stderr(), extract_system_module(image, original.string())),
                ::testing::ExitedWithCode(1), "^Can't open .*/original.bin\n$");
    expect_victim_untouched();
    // The F000 image is not read through what was planted either.
    EXPECT_EXIT((alarm(hang_limit_seconds), stdout_to_stderr(), fill_f000_image(original.string())),
                ::testing::ExitedWithCode(1), "^\nFile ORIGINAL.TMP can't open$");
    fs::remove_all(original);
  }
}

TEST_F(WORK_FILE_LOAD_TEST, ImagesThatAreNoRegularFilesAreNeverWaitedOn) {
  const std::string fifo = directory + "FIFO.BIN";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EXIT(load_and_report(fifo, directory), ::testing::ExitedWithCode(1),
              "^File .*/FIFO.BIN open error !\n$");
  EXPECT_EXIT((alarm(hang_limit_seconds), stdout_to_stderr(), copy_module_window(fifo, directory + "2MBIOS.BIN")),
              ::testing::ExitedWithCode(1), "^Can't open file .*/FIFO.BIN!\n$");
  EXPECT_FALSE(fs::exists(dir / "original.bin"));
  EXPECT_FALSE(fs::exists(dir / "2MBIOS.BIN"));
}

TEST_F(WORK_FILE_LOAD_TEST, ADiskThatFillsUpEndsTheLoad) {
  // 64 KB of the 128 KB window or module fit: the load ends with the work file's message
  // and a failure code instead of reading a shortened file as the whole one.
  struct full_case {
    std::uint32_t image_size;
    const char* message;
  };
  const full_case cases[] = {{0x40000, "^Can't open file .*/2MBIOS.BIN !\n$"}, {0x20000, "Unable to write\n$"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.image_size);
    const std::string image = image_of_kind(c.image_size);
    const std::string work = directory;
    EXPECT_EXIT((limit_file_size(65536), load_and_report(image, work)), ::testing::ExitedWithCode(1), c.message);
  }
}
