// File and directory services: directory search by mask, current directory, sizes,
// deletion and renaming. Paths use '/'; directories given out end with '/'.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct directory_entry {
  std::string name;
  std::uint64_t size;
};

// Regular files of `directory` whose names match `mask` (* and ?, case-insensitive),
// sorted by name.
std::vector<directory_entry> search_directory(const std::string& directory, const std::string& mask);
bool mask_matches(const std::string& mask, const std::string& name);

std::string current_directory();  // ends with '/'
bool change_directory(const std::string& path);
std::optional<std::uint64_t> file_size(const std::string& path);  // regular files only
bool file_exists(const std::string& path);
// True when both paths name one existing file (the same device and inode, so also
// through links).
bool is_same_file(const std::string& a, const std::string& b);
bool delete_file(const std::string& path);
bool rename_file(const std::string& from, const std::string& to);

// A new, empty directory "<base>/<prefix>XXXXXX" (mkdtemp); the path ends with '/'.
std::optional<std::string> make_temporary_directory(const std::string& base, const std::string& prefix);
// Deletes the regular files in `directory` and then the directory itself (no recursion).
bool remove_directory(const std::string& directory);
