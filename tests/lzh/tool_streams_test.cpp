// korvax6-lzh as a command-line tool: damaged archives fail x as they fail t, --help and
// --version on standard output, errors on standard error with the file and the reason, and
// no temporary file left when a stop signal ends a compression.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/lzh/test_files.h"
#include "tests/tool_process_support.h"

namespace fs = std::filesystem;

namespace {
const std::string lzh_tool = (fs::path(KORVAX_BINARY_DIR) / "tools" / "korvax6-lzh").string();

// Text of `size` bytes from a fixed vocabulary: it compresses with -lh5-, not stored.
std::vector<std::uint8_t> module_text(std::size_t size) {
  std::vector<std::uint8_t> text;
  text.reserve(size);
  std::uint32_t x = 2024;
  while (text.size() < size) {
    x = x * 1103515245u + 12345u;
    const unsigned length = 2 + (x >> 16) % 8;
    for (unsigned i = 0; i < length && text.size() < size; ++i) text.push_back(static_cast<std::uint8_t>('a' + (x >> (i + 3)) % 10));
    if (text.size() < size) text.push_back(' ');
  }
  return text;
}

class LZH_TOOL_STREAMS_TEST : public testing::Test {
 protected:
  void SetUp() override {
    if (!fs::exists(lzh_tool)) GTEST_SKIP() << "korvax6-lzh is not built";
    dir = scratch("tool_streams");
    directory = dir.string() + "/";
  }
  void TearDown() override { fs::remove_all(dir); }

  tool_outcome lzh(const std::vector<std::string>& arguments) {
    tool_call call;
    call.arguments = {lzh_tool};
    call.arguments.insert(call.arguments.end(), arguments.begin(), arguments.end());
    call.scratch = directory;
    return run_tool(call);
  }

  fs::path dir;
  std::string directory;
};
}  // namespace

TEST_F(LZH_TOOL_STREAMS_TEST, DamagedArchivesFailExtractionWithTheMessageOfTheTest) {
  const std::vector<std::uint8_t> module = module_text(0x20000);
  write_file(dir / "module.bin", module);
  ASSERT_EQ(lzh({"c", directory + "module.bin", directory + "m.lzh"}).exit_code, 0);
  const std::vector<std::uint8_t> sound = read_file(dir / "m.lzh");
  ASSERT_GT(sound.size(), 1000u);
  ASSERT_LT(sound.size(), module.size() / 2);  // compressed, not stored

  // The sound archive: x writes the module and says nothing.
  const tool_outcome whole = lzh({"x", directory + "m.lzh", directory + "out.bin"});
  EXPECT_EQ(whole.exit_code, 0);
  EXPECT_EQ(whole.out + whole.err, "");
  EXPECT_EQ(read_file(dir / "out.bin"), module);

  struct damage {
    const char* what;
    std::size_t keep;     // bytes kept from the start (the whole file when larger)
    std::size_t flipped;  // offset of a byte whose lowest bit is flipped (past the end: none)
  };
  const std::size_t size = sound.size();
  const damage damages[] = {
      {"cut before the end mark and the last data bytes", size - 6, size},
      {"cut in half", size / 2, size},
      {"cut after the header", 40, size},
      {"a byte flipped near the end", size, size - 12},
      {"a byte flipped in the middle", size, size / 2},
  };
  for (const auto& d : damages) {
    SCOPED_TRACE(d.what);
    std::vector<std::uint8_t> bytes(sound.begin(), sound.begin() + static_cast<long>(std::min(d.keep, size)));
    if (d.flipped < bytes.size()) bytes[d.flipped] ^= 0x01;
    write_file(dir / "bad.lzh", bytes);
    const tool_outcome tested = lzh({"t", directory + "bad.lzh"});
    const tool_outcome extracted = lzh({"x", directory + "bad.lzh", directory + "out.bin"});
    EXPECT_EQ(tested.exit_code, 1);
    EXPECT_EQ(extracted.exit_code, 1);
    EXPECT_NE(read_file(dir / "out.bin"), module);
    // x says on standard error what t says (a CRC mismatch on its output, a codec error
    // on standard error).
    EXPECT_EQ(extracted.out, "");
    EXPECT_EQ(extracted.err, tested.out + tested.err);
    EXPECT_TRUE(extracted.err.find("CRC mismatch (header ") != std::string::npos ||
                extracted.err.rfind("korvax6-lzh: ", 0) == 0)
        << extracted.err;
  }
}

TEST_F(LZH_TOOL_STREAMS_TEST, HelpAndVersionOnStandardOutputUsageOnStandardError) {
  const tool_outcome help = lzh({"--help"});
  EXPECT_EQ(help.exit_code, 0);
  EXPECT_EQ(help.out.rfind("usage: korvax6-lzh x ARCHIVE OUTPUT", 0), 0u) << help.out;
  EXPECT_NE(help.out.find("Exit status: 0 success, 1 failure"), std::string::npos) << help.out;
  EXPECT_EQ(help.err, "");
  const tool_outcome version = lzh({"--version"});
  EXPECT_EQ(version.exit_code, 0);
  EXPECT_EQ(version.out, "korvax6-lzh (KorVax6 Beta 2.0)\n");
  EXPECT_EQ(version.err, "");
  for (const auto& wrong : std::vector<std::vector<std::string>>{{}, {"q", "a", "b"}, {"x", "only-one"}, {"--helpme"}}) {
    const tool_outcome usage = lzh(wrong);
    EXPECT_EQ(usage.exit_code, 2) << wrong.size();
    EXPECT_EQ(usage.out, "");
    EXPECT_EQ(usage.err.rfind("usage: korvax6-lzh", 0), 0u) << usage.err;
  }
}

TEST_F(LZH_TOOL_STREAMS_TEST, ErrorsNameTheFileAndTheReasonOnStandardError) {
  write_file(dir / "module.bin", module_text(5000));
  ASSERT_EQ(lzh({"c", directory + "module.bin", directory + "m.lzh"}).exit_code, 0);
  fs::create_directory(dir / "folder");
  const std::string missing = directory + "missing.lzh";
  const std::string folder = directory + "folder";
  struct error_case {
    std::vector<std::string> arguments;
    std::string message;
  };
  const error_case cases[] = {
      {{"t", missing}, "korvax6-lzh: " + missing + ": No such file or directory\n"},
      {{"x", missing, directory + "out.bin"}, "korvax6-lzh: " + missing + ": No such file or directory\n"},
      {{"t", folder}, "korvax6-lzh: " + folder + ": is a directory\n"},
      {{"x", folder, directory + "out.bin"}, "korvax6-lzh: " + folder + ": is a directory\n"},
      {{"t", "/dev/null"}, "korvax6-lzh: /dev/null: is not a regular file\n"},
      {{"c", missing, directory + "new.lzh"}, "korvax6-lzh: " + missing + ": No such file or directory\n"},
      {{"c", folder, directory + "new.lzh"}, "korvax6-lzh: " + folder + ": is a directory\n"},
      {{"x", directory + "m.lzh", directory + "none/out.bin"},
       "korvax6-lzh: Can't open " + directory + "none/out.bin: No such file or directory\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.arguments[0] + " " + c.arguments[1]);
    const tool_outcome outcome = lzh(c.arguments);
    EXPECT_EQ(outcome.exit_code, 1);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(outcome.err, c.message);
  }
  EXPECT_FALSE(fs::exists(dir / "new.lzh"));
}

// A stop signal while c writes its temporary archive: the temporary goes, no archive is
// made, and the tool ends with the signal.
TEST_F(LZH_TOOL_STREAMS_TEST, StopSignalDuringCompressionLeavesNoTemporaryFile) {
  fs::create_directory(dir / "out");
  write_file(dir / "big.txt", module_text(16u << 20));
  for (const int sig : {SIGTERM, SIGINT, SIGHUP}) {
    SCOPED_TRACE(sig);
    tool_call call;
    call.arguments = {lzh_tool, "c", directory + "big.txt", directory + "out/big.lzh"};
    call.scratch = directory;
    const pid_t pid = start_tool(call);
    ASSERT_GT(pid, 0);
    // The signal once the temporary file stands in the archive's directory.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (fs::is_empty(dir / "out") && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::microseconds(200));
    ASSERT_FALSE(fs::is_empty(dir / "out")) << "no temporary file appeared";
    kill(pid, sig);
    const tool_outcome outcome = finish_tool(pid, call);
    EXPECT_EQ(outcome.signal, sig) << "exit code " << outcome.exit_code;
    EXPECT_TRUE(fs::is_empty(dir / "out"));
  }
}
