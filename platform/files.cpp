// Directory search with case-insensitive masks, the current directory, file sizes,
// deletion and renaming, on POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>

namespace {
bool match_from(const std::string& mask, std::size_t m, const std::string& name, std::size_t n) {
  while (m < mask.size()) {
    const char c = mask[m];
    if (c == '*') {
      for (std::size_t k = n; k <= name.size(); ++k)
        if (match_from(mask, m + 1, name, k)) return true;
      return false;
    }
    if (n >= name.size()) return false;
    if (c != '?' && std::tolower(static_cast<unsigned char>(c)) !=
                        std::tolower(static_cast<unsigned char>(name[n])))
      return false;
    ++m;
    ++n;
  }
  return n == name.size();
}
}  // namespace

bool mask_matches(const std::string& mask, const std::string& name) {
  // "*.*" is the DOS spelling of every file, also those without a dot.
  if (mask == "*.*") return true;
  return match_from(mask, 0, name, 0);
}

std::vector<directory_entry> search_directory(const std::string& directory, const std::string& mask) {
  std::vector<directory_entry> found;
  const std::string dir = directory.empty() ? std::string("./") : directory;
  DIR* handle = opendir(dir.c_str());
  if (handle == nullptr) return found;
  while (dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    if (!mask_matches(mask, name)) continue;
    struct stat info {};
    const std::string full = dir.back() == '/' ? dir + name : dir + "/" + name;
    if (stat(full.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) continue;
    found.push_back({name, static_cast<std::uint64_t>(info.st_size)});
  }
  closedir(handle);
  std::sort(found.begin(), found.end(),
            [](const directory_entry& a, const directory_entry& b) { return a.name < b.name; });
  return found;
}

std::string current_directory() {
  std::string path(4096, '\0');
  while (getcwd(path.data(), path.size()) == nullptr) {
    path.assign(path.size() * 2, '\0');
    if (path.size() > (1u << 20)) return "/";
  }
  path.resize(path.find('\0'));
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool change_directory(const std::string& path) { return !path.empty() && chdir(path.c_str()) == 0; }

std::optional<std::uint64_t> file_size(const std::string& path) {
  struct stat info {};
  if (stat(path.c_str(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
  return static_cast<std::uint64_t>(info.st_size);
}

bool file_exists(const std::string& path) { return file_size(path).has_value(); }

bool is_same_file(const std::string& a, const std::string& b) {
  struct stat first {};
  struct stat second {};
  if (stat(a.c_str(), &first) != 0 || stat(b.c_str(), &second) != 0) return false;
  return first.st_dev == second.st_dev && first.st_ino == second.st_ino;
}

bool delete_file(const std::string& path) { return std::remove(path.c_str()) == 0; }

bool rename_file(const std::string& from, const std::string& to) {
  return std::rename(from.c_str(), to.c_str()) == 0;
}

std::optional<std::string> make_temporary_directory(const std::string& base, const std::string& prefix) {
  std::string pattern = base.empty() ? std::string("./") : base;
  if (pattern.back() != '/') pattern += '/';
  pattern += prefix + "XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return pattern + "/";
}

bool remove_directory(const std::string& directory) {
  if (directory.empty()) return false;
  const std::string dir = directory.back() == '/' ? directory : directory + "/";
  for (const auto& entry : search_directory(dir, "*")) delete_file(dir + entry.name);
  return rmdir(dir.c_str()) == 0;
}
