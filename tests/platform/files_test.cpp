// Directory search with case-insensitive masks, and the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include <sys/stat.h>

#include <cerrno>

#include "platform/files.h"

namespace fs = std::filesystem;

TEST(FILES_TEST, MaskMatchesCaseInsensitively) {
  struct row { const char* mask; const char* name; bool match; };
  const row rows[] = {
      {"*.BIN", "bios.bin", true},  {"*.BIN", "BIOS.BIN", true}, {"*.BIN", "bios.binx", false},
      {"*.BIN", "bin", false},      {"NEW.BIN", "new.bin", true}, {"b?os.*", "BIOS.ROM", true},
      {"*.*", "README", true},      {"*", "a.b.c", true},         {"*.ROM", "x.bin", false},
  };
  for (const auto& r : rows) EXPECT_EQ(mask_matches(r.mask, r.name), r.match) << r.mask << " " << r.name;
}

TEST(FILES_TEST, SearchListsRegularFilesOnlySortedWithSizes) {
  const fs::path dir = fs::temp_directory_path() / "korvax_files_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "sub.bin");
  std::ofstream(dir / "b.BIN") << "12345";
  std::ofstream(dir / "a.bin") << "1";
  std::ofstream(dir / "c.txt") << "1";
  const auto found = search_directory(dir.string() + "/", "*.BIN");
  ASSERT_EQ(found.size(), 2u);
  EXPECT_EQ(found[0].name, "a.bin");
  EXPECT_EQ(found[1].name, "b.BIN");
  EXPECT_EQ(found[1].size, 5u);
  EXPECT_TRUE(search_directory(dir.string() + "/missing/", "*").empty());
  fs::remove_all(dir);
}

TEST(FILES_TEST, CurrentDirectoryEndsWithSlash) {
  const std::string before = current_directory();
  ASSERT_TRUE(change_directory("/"));
  EXPECT_EQ(current_directory(), "/");
  ASSERT_TRUE(change_directory(before));
  EXPECT_EQ(current_directory().back(), '/');
}

// The work-file opens refuse what a hostile directory can plant at a work file's name,
// and leave the planted file's target as it was; user inputs follow links but never wait.
TEST(FILES_TEST, WorkFileOpensRefuseLinksFifosAndDirectories) {
  const fs::path dir = fs::temp_directory_path() / "korvax_work_open_test";
  fs::remove_all(dir);
  fs::create_directories(dir / "adir");
  const fs::path victim = dir / "victim";
  std::ofstream(victim) << "keep me";
  fs::create_symlink(victim, dir / "symlink");
  fs::create_symlink(dir / "nowhere", dir / "dangling");
  fs::create_hard_link(victim, dir / "hardlink");
  ASSERT_EQ(mkfifo((dir / "fifo").c_str(), 0600), 0);

  struct row { const char* name; int error; };
  const row rows[] = {{"symlink", ELOOP}, {"dangling", ELOOP}, {"hardlink", EMLINK},
                      {"fifo", EINVAL}, {"adir", EISDIR}};
  for (const auto& r : rows)
    for (const auto access : {work_access::read, work_access::update, work_access::create, work_access::overwrite}) {
      errno = 0;
      EXPECT_FALSE(open_work_file((dir / r.name).string(), access)) << r.name;
      EXPECT_EQ(errno, r.error) << r.name << " " << file_error_text(errno);
    }
  EXPECT_FALSE(fs::exists(dir / "nowhere"));
  std::ifstream in(victim);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");

  // The user's own input may be a link; a FIFO or directory is refused without waiting.
  FILE_HANDLE through = open_input_file((dir / "symlink").string());
  ASSERT_TRUE(through);
  EXPECT_EQ(std::fgetc(through.get()), 'k');
  EXPECT_FALSE(open_input_file((dir / "fifo").string()));
  EXPECT_FALSE(open_input_file((dir / "adir").string()));
  fs::remove_all(dir);
}

TEST(FILES_TEST, CreatedWorkFileIsEmptiedOnlyAfterTheChecksAndCloseReportsSuccess) {
  const fs::path dir = fs::temp_directory_path() / "korvax_work_create_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "work.bin").string();
  std::ofstream(path) << "old contents";
  FILE_HANDLE out = open_work_file(path, work_access::create);
  ASSERT_TRUE(out);
  EXPECT_EQ(fs::file_size(path), 0u);
  ASSERT_EQ(std::fputs("new", out.get()), 1);
  EXPECT_TRUE(sync_file(out));
  EXPECT_TRUE(out.close());
  EXPECT_FALSE(out);
  EXPECT_EQ(fs::file_size(path), 3u);
  FILE_HANDLE again = open_work_file(path, work_access::update);
  ASSERT_TRUE(again);
  EXPECT_EQ(std::fgetc(again.get()), 'n');
  fs::remove_all(dir);
}

// An overwrite work file keeps its old contents until cut_work_file cuts them off where the
// stream stands; a file no longer than that is left as it is.
TEST(FILES_TEST, OverwriteWorkFileIsCutAfterTheBytesWritten) {
  const fs::path dir = fs::temp_directory_path() / "korvax_work_overwrite_test";
  fs::remove_all(dir);
  fs::create_directories(dir);
  const std::string path = (dir / "work.bin").string();
  std::ofstream(path) << "old contents";
  FILE_HANDLE out = open_work_file(path, work_access::overwrite);
  ASSERT_TRUE(out);
  EXPECT_EQ(fs::file_size(path), 12u);
  ASSERT_EQ(std::fputs("new", out.get()), 1);
  EXPECT_TRUE(cut_work_file(out.get()));
  EXPECT_EQ(fs::file_size(path), 3u);
  ASSERT_EQ(std::fputs(" and more", out.get()), 1);
  EXPECT_TRUE(cut_work_file(out.get()));
  EXPECT_TRUE(out.close());
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "new and more");
  FILE_HANDLE fresh = open_work_file((dir / "fresh.bin").string(), work_access::overwrite);
  ASSERT_TRUE(fresh);
  EXPECT_TRUE(cut_work_file(fresh.get()));
  EXPECT_TRUE(fresh.close());
  EXPECT_EQ(fs::file_size(dir / "fresh.bin"), 0u);
  EXPECT_FALSE(cut_work_file(nullptr));
  fs::remove_all(dir);
}

// A write that cannot reach the disk is reported by close(), not lost.
TEST(FILES_TEST, CloseReportsAFailedWrite) {
  FILE_HANDLE full = open_work_file("/dev/full", work_access::update);
  EXPECT_FALSE(full);  // a device is no work file
  FILE_HANDLE stream(std::fopen("/dev/full", "wb"));
  ASSERT_TRUE(stream);
  std::fputs("x", stream.get());
  EXPECT_FALSE(stream.close());
}
