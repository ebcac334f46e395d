// korvax6-dump as a command-line tool: --help and --version on standard output, wrong
// arguments, unreadable images named with the reason on standard error, and no work
// directory left behind when a stop signal or a broken pipe ends it.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/image/image_test_support.h"
#include "tests/tool_process_support.h"

namespace {
class DUMP_STREAMS_TEST : public IMAGE_TEST_BASE {
 protected:
  void SetUp() override {
    IMAGE_TEST_BASE::SetUp();
    std::filesystem::create_directories(dir / "tmp");
    std::filesystem::create_directories(dir / "streams");
  }

  tool_call call_with(const std::vector<std::string>& arguments) const {
    tool_call call;
    call.arguments = {KORVAX_DUMP_TOOL};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.scratch = directory + "streams/";
    call.environment = "TMPDIR=" + directory + "tmp";
    return call;
  }

  tool_outcome dump(const std::vector<std::string>& arguments) const { return run_tool(call_with(arguments)); }

  bool work_directory_left() const { return !std::filesystem::is_empty(dir / "tmp"); }

  std::string large_image() {
    image_options o;
    o.image_size = 0x80000;
    o.module_offset = 0x40000;
    return write_image("LARGE.BIN", build_image(sample_f000_image(), o));
  }
};
}  // namespace

TEST_F(DUMP_STREAMS_TEST, HelpAndVersionOnStandardOutputWrongArgumentsOnStandardError) {
  const tool_outcome help = dump({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: korvax6-dump IMAGE\n", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status: 0 loaded, 1 codec error, 2 refused, 3 fatal"), std::string::npos);
  EXPECT_EQ(help.err, "");
  const tool_outcome version = dump({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "korvax6-dump (KorVax6 Beta 2.0)\n");
  EXPECT_EQ(version.err, "");
  struct wrong_case {
    std::vector<std::string> arguments;
    const char* first_line;
  };
  const wrong_case wrong[] = {
      {{}, "usage: korvax6-dump IMAGE\n"},
      {{"A.BIN", "B.BIN"}, "usage: korvax6-dump IMAGE\n"},
      {{"--bogus"}, "korvax6-dump: unknown option --bogus\nusage: korvax6-dump IMAGE\n"},
      {{"--help", "A.BIN"}, "usage: korvax6-dump IMAGE\n"},
  };
  for (const auto& w : wrong) {
    SCOPED_TRACE(w.first_line);
    const tool_outcome outcome = dump(w.arguments);
    EXPECT_EQ(outcome.exit_code, 64);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err.rfind(w.first_line, 0), 0u) << outcome.err;
  }
  EXPECT_FALSE(work_directory_left());
}

// What cannot be opened as an image ends as the editor ends on it ("File PATH open error !",
// the fatal code), and standard error names the file with the reason.
TEST_F(DUMP_STREAMS_TEST, UnreadableImagesNamedWithTheReason) {
  std::filesystem::create_directory(dir / "FOLDER.BIN");
  ASSERT_EQ(mkfifo((directory + "FIFO.BIN").c_str(), 0600), 0);
  struct unreadable {
    std::string path;
    const char* reason;
  };
  const unreadable cases[] = {
      {directory + "MISSING.BIN", "No such file or directory"},
      {directory + "FOLDER.BIN", "is a directory"},
      {"/dev/null", "is not a regular file"},
      {directory + "FIFO.BIN", "is not a regular file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const tool_outcome outcome = dump({c.path});
    EXPECT_EQ(outcome.exit_code, 3);
    EXPECT_EQ(outcome.out, "File " + c.path + " open error !\n");
    EXPECT_EQ(outcome.err, "korvax6-dump: " + c.path + ": " + c.reason + "\n");
    EXPECT_FALSE(work_directory_left());
  }
  // A file of no image size: the editor's message on the output, the size on standard error.
  byte_vector odd = build_image(sample_f000_image());
  odd.resize(100000);
  const std::string odd_path = write_image("ODD.BIN", odd);
  const tool_outcome refused = dump({odd_path});
  EXPECT_EQ(refused.exit_code, 2);
  EXPECT_EQ(refused.out, "!! Not a 128, 256 or 512 KB image !!\n");
  EXPECT_EQ(refused.err, "korvax6-dump: " + odd_path +
                             ": refused, 100000 bytes is not an image size (131072, 262144 or 524288)\n");
}

// Interrupted at every moment of a run (the work directory being made, the work files
// written, the JSON printed): no run leaves its work directory, and each ends with the
// signal (or, done before it came, with code 0).
TEST_F(DUMP_STREAMS_TEST, StopSignalsLeaveNoWorkDirectory) {
  const std::string image = large_image();
  const tool_outcome whole = dump({image});
  ASSERT_EQ(whole.exit_code, 0) << whole.err;
  const int signals[] = {SIGINT, SIGTERM, SIGHUP};
  int interrupted = 0;
  constexpr int runs = 60;
  for (int i = 0; i < runs; ++i) {
    const int sig = signals[i % 3];
    SCOPED_TRACE("run " + std::to_string(i) + ", signal " + std::to_string(sig));
    const tool_call call = call_with({image});
    const pid_t pid = start_tool(call);
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::microseconds((i * 331) % 10000));
    kill(pid, sig);
    const tool_outcome outcome = finish_tool(pid, call);
    if (outcome.signal != 0) {
      EXPECT_EQ(outcome.signal, sig);
      ++interrupted;
    } else {
      EXPECT_EQ(outcome.exit_code, 0) << outcome.err;
    }
    EXPECT_FALSE(work_directory_left());
  }
  // Most runs are cut short; a loop whose runs all finished first would prove nothing.
  EXPECT_GE(interrupted, runs / 4);
  std::printf("%d of %d runs interrupted\n", interrupted, runs);
}

TEST_F(DUMP_STREAMS_TEST, BrokenPipeLeavesNoWorkDirectory) {
  const std::string image = large_image();
  byte_vector odd = build_image(sample_f000_image());
  odd.resize(100000);
  const std::string refused = write_image("ODD.BIN", odd);
  // The reader is gone before the first write: the JSON and a refusal alike end with SIGPIPE.
  for (const std::string& path : {image, refused}) {
    SCOPED_TRACE(path);
    tool_call call = call_with({path});
    call.output_pipe_closed = true;
    const tool_outcome outcome = run_tool(call);
    EXPECT_EQ(outcome.signal, SIGPIPE) << "exit code " << outcome.exit_code;
    EXPECT_FALSE(work_directory_left());
  }
  // As it happens in a shell: the reader takes the first bytes and ends.
  for (int i = 0; i < 5; ++i) {
    const std::string command = "TMPDIR='" + directory + "tmp' '" KORVAX_DUMP_TOOL "' '" + image + "' | head -c 10 > /dev/null";
    EXPECT_EQ(std::system(command.c_str()), 0);
    EXPECT_FALSE(work_directory_left()) << i;
  }
}
