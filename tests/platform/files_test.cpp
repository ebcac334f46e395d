// Directory search with case-insensitive masks, and the current directory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/files.h"

namespace fs = std::filesystem;

TEST(Files, MaskMatchesCaseInsensitively) {
  struct row { const char* mask; const char* name; bool match; };
  const row rows[] = {
      {"*.BIN", "bios.bin", true},  {"*.BIN", "BIOS.BIN", true}, {"*.BIN", "bios.binx", false},
      {"*.BIN", "bin", false},      {"NEW.BIN", "new.bin", true}, {"b?os.*", "BIOS.ROM", true},
      {"*.*", "README", true},      {"*", "a.b.c", true},         {"*.ROM", "x.bin", false},
  };
  for (const auto& r : rows) EXPECT_EQ(mask_matches(r.mask, r.name), r.match) << r.mask << " " << r.name;
}

TEST(Files, SearchListsRegularFilesOnlySortedWithSizes) {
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

TEST(Files, CurrentDirectoryEndsWithSlash) {
  const std::string before = current_directory();
  ASSERT_TRUE(change_directory("/"));
  EXPECT_EQ(current_directory(), "/");
  ASSERT_TRUE(change_directory(before));
  EXPECT_EQ(current_directory().back(), '/');
}
