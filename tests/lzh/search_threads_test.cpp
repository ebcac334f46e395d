// How many threads the tool's parallel search starts: as many as the CPU affinity mask
// (taskset) allows, at most 8, and never more than the mask holds.
#include <gtest/gtest.h>
#include <sched.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/parallel/parallel_search.h"
#include "tests/lzh/test_files.h"

namespace fs = std::filesystem;

namespace {
using bytes = std::vector<std::uint8_t>;

std::vector<int> cpus_in(const cpu_set_t& mask) {
  std::vector<int> cpus;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &mask)) cpus.push_back(cpu);
  return cpus;
}

cpu_set_t mask_of(const std::vector<int>& cpus, std::size_t count) {
  cpu_set_t mask;
  CPU_ZERO(&mask);
  for (std::size_t i = 0; i < count && i < cpus.size(); ++i) CPU_SET(cpus[i], &mask);
  return mask;
}

// The calling thread's mask for the test's length (new threads inherit it).
struct MASK_GUARD {
  cpu_set_t before;
  MASK_GUARD() { sched_getaffinity(0, sizeof before, &before); }
  ~MASK_GUARD() { sched_setaffinity(0, sizeof before, &before); }
};

// Five megabytes (above the tool's 4 MB threshold) that compress: text-like runs and copies.
bytes large_input() {
  std::mt19937 g(31);
  bytes out;
  while (out.size() < (5u << 20)) {
    const std::size_t length = 4 + g() % 60;
    if (out.size() > 9000 && g() % 2 == 0) {
      const std::size_t distance = 1 + g() % 9000;
      for (std::size_t k = 0; k < length; ++k) out.push_back(out[out.size() - distance]);
    } else {
      for (std::size_t k = 0; k < length; ++k) out.push_back(static_cast<std::uint8_t>('a' + g() % 20));
    }
  }
  out.resize(5u << 20);
  return out;
}

// Compresses `data` as the tool does; answers the threads the search started (0: one pass)
// and checks the archive against the one-pass member.
unsigned compress_as_the_tool(const bytes& data, const std::string& name) {
  const fs::path dir = scratch("threads_" + name);
  write_file(dir / "large.bin", data);
  EXPECT_TRUE(compress_archive_in_parallel((dir / "large.bin").string(), "", (dir / "large.lzh").string()));
  const unsigned threads = parallel_search_statistics().last_threads;
  bytes expected = build_member(data, 9, "large.bin");
  expected.push_back(0);
  EXPECT_TRUE(read_file(dir / "large.lzh") == expected) << "the archive is not the one-pass archive";
  fs::remove_all(dir);
  return threads;
}
}  // namespace

TEST(SEARCH_THREADS_TEST, CountFollowsTheAffinityMaskUpToEight) {
  MASK_GUARD guard;
  const std::vector<int> allowed = cpus_in(guard.before);
  ASSERT_FALSE(allowed.empty());
  for (const std::size_t count : {std::size_t{1}, std::size_t{2}, std::size_t{3}, allowed.size()}) {
    if (count > allowed.size()) continue;
    SCOPED_TRACE(count);
    const cpu_set_t mask = mask_of(allowed, count);
    ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
    EXPECT_EQ(search_thread_count(), std::min<std::size_t>(count, 8));
  }
}

TEST(SEARCH_THREADS_TEST, TheToolStartsAsManySearchThreadsAsTheMaskAllows) {
  MASK_GUARD guard;
  const std::vector<int> allowed = cpus_in(guard.before);
  const bytes data = large_input();
  // One CPU: no threads at all, the one-pass search.
  cpu_set_t mask = mask_of(allowed, 1);
  ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(compress_as_the_tool(data, "one"), 0u);
  if (allowed.size() < 2) GTEST_SKIP() << "this process may run on one CPU only";
  mask = mask_of(allowed, 2);
  ASSERT_EQ(sched_setaffinity(0, sizeof mask, &mask), 0);
  EXPECT_EQ(compress_as_the_tool(data, "two"), 2u);
}

// Run by the next test, under taskset, with KORVAX_MOST_SEARCH_THREADS set.
TEST(SEARCH_THREADS_TEST, ChildUnderTaskset) {
  const char* most = std::getenv("KORVAX_MOST_SEARCH_THREADS");
  if (most == nullptr) GTEST_SKIP() << "run by SEARCH_THREADS_TEST.UnderTasksetTwoCpusTheToolUsesAtMostTwo";
  const unsigned limit = static_cast<unsigned>(std::stoul(most));
  EXPECT_LE(search_thread_count(), limit);
  const unsigned threads = compress_as_the_tool(large_input(), "child");
  EXPECT_LE(threads, limit);
  EXPECT_GE(threads, 2u);  // two CPUs still make a parallel search
}

TEST(SEARCH_THREADS_TEST, UnderTasksetTwoCpusTheToolUsesAtMostTwo) {
  cpu_set_t mask;
  ASSERT_EQ(sched_getaffinity(0, sizeof mask, &mask), 0);
  if (!CPU_ISSET(0, &mask) || !CPU_ISSET(1, &mask)) GTEST_SKIP() << "CPUs 0 and 1 are not both available";
  if (std::system("command -v taskset > /dev/null") != 0) GTEST_SKIP() << "taskset is not installed";
  const fs::path self = fs::read_symlink("/proc/self/exe");
  const fs::path log = scratch("threads_taskset") / "child.log";
  const std::string command = "KORVAX_MOST_SEARCH_THREADS=2 taskset -c 0,1 '" + self.string() +
                              "' --gtest_filter=SEARCH_THREADS_TEST.ChildUnderTaskset > '" + log.string() + "' 2>&1";
  const int status = std::system(command.c_str());
  const bytes output = read_file(log);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << std::string(output.begin(), output.end());
  const std::string text(output.begin(), output.end());
  EXPECT_NE(text.find("[  PASSED  ] 1 test"), std::string::npos) << text;
  fs::remove_all(log.parent_path());
}
