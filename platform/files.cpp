// Directory search with case-insensitive masks, the current directory, file sizes,
// deletion and renaming, on POSIX calls.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
// Wraps POSIX and stdio calls so that callers get a bool, an optional or a FILE_HANDLE. A search
// filters a directory's names through the mask matcher and keeps the regular files; removing a
// directory builds on that search. Opening runs in steps: a non-blocking open, a check of the open
// descriptor, then a stdio stream that FILE_HANDLE owns. A step that fails after the open closes
// the descriptor and leaves the reason in errno, which is_work_file_refusal classifies and
// file_error_text puts into words.
bool match_from(const std::string& mask, std::size_t m, const std::string& name, std::size_t n) {
  while (m < mask.size()) {
    const char c = mask[m];
    if (c == '*') {
      // The star tries each length from none upwards, and k may reach name.size() so that it can
      // take the whole rest: for "a*" and "abc" only k = 3 succeeds.
      for (std::size_t k = n; k <= name.size(); ++k)
        if (match_from(mask, m + 1, name, k)) return true;
      return false;
    }
    if (n >= name.size()) return false;
    // tolower is defined only for unsigned char values and EOF, so bytes above 0x7F must not
    // arrive as negative chars.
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
  // A directory that cannot be opened gives the same empty list as one without matches.
  if (handle == nullptr) return found;
  while (dirent* entry = readdir(handle)) {
    const std::string name = entry->d_name;
    if (!mask_matches(mask, name)) continue;
    struct stat info {};
    const std::string full = dir.back() == '/' ? dir + name : dir + "/" + name;
    // stat follows links, so a link to a regular file is listed; "." and ".." drop out here as
    // directories, as does a name deleted since readdir.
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
  // The buffer doubles after each failure, whatever its cause: from 4096 up to 1 MiB is tried, and
  // the next doubling gives up with "/".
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
  // mkdtemp replaces the six X characters in place, so pattern then holds the real name.
  if (mkdtemp(pattern.data()) == nullptr) return std::nullopt;
  return pattern + "/";
}

bool remove_directory(const std::string& directory) {
  if (directory.empty()) return false;
  const std::string dir = directory.back() == '/' ? directory : directory + "/";
  // Deletion results can be ignored: anything left over, such as a subdirectory, makes rmdir fail,
  // though the regular files deleted before it are gone.
  for (const auto& entry : search_directory(dir, "*")) delete_file(dir + entry.name);
  return rmdir(dir.c_str()) == 0;
}

FILE_HANDLE::~FILE_HANDLE() {
  if (stream != nullptr) std::fclose(stream);
}

FILE_HANDLE& FILE_HANDLE::operator=(FILE_HANDLE&& other) noexcept {
  if (this != &other) {
    // The stream held so far is closed first; other is then emptied, or both destructors would
    // close the same stream.
    reset(other.stream);
    other.stream = nullptr;
  }
  return *this;
}

bool FILE_HANDLE::close() {
  if (stream == nullptr) return false;
  // The error flag must be read before fclose ends the stream; it reports earlier failed writes
  // that a later flush may not repeat.
  const bool had_error = std::ferror(stream) != 0;
  const bool flushed = std::fflush(stream) == 0;
  const bool closed = std::fclose(stream) == 0;
  // fclose ends the stream even when it fails, so the pointer is dropped in both cases and the
  // destructor cannot close it again.
  stream = nullptr;
  return !had_error && flushed && closed;
}

void FILE_HANDLE::reset(std::FILE* other) {
  if (stream != nullptr && stream != other) std::fclose(stream);
  stream = other;
}

std::FILE* FILE_HANDLE::release() {
  std::FILE* held = stream;
  stream = nullptr;
  return held;
}

namespace {
// The checks after a non-blocking open: a regular file (and with one link when asked),
// then back to blocking transfers. Closes the descriptor and sets errno when refused.
bool accept_descriptor(int fd, bool single_link) {
  struct stat info {};
  int error = 0;
  // fstat looks at the file actually opened; a check by path could see another file put at that
  // name in the meantime.
  if (fstat(fd, &info) != 0) {
    error = errno;
  } else if (S_ISDIR(info.st_mode)) {
    error = EISDIR;
  } else if (!S_ISREG(info.st_mode)) {
    error = EINVAL;
  } else if (single_link && info.st_nlink != 1) {
    error = EMLINK;
  } else {
    const int flags = fcntl(fd, F_GETFL);
    if (flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) error = errno;
  }
  if (error == 0) return true;
  ::close(fd);
  // Set after the close, which may itself change errno.
  errno = error;
  return false;
}

// Takes over fd: on success the stream closes it, on failure it is closed here, so the caller must
// not touch it again.
FILE_HANDLE stream_for(int fd, const char* mode) {
  std::FILE* stream = fdopen(fd, mode);
  if (stream == nullptr) {
    const int error = errno;
    ::close(fd);
    errno = error;
  }
  return FILE_HANDLE(stream);
}
}  // namespace

FILE_HANDLE open_input_file(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) return FILE_HANDLE();
  if (!accept_descriptor(fd, false)) return FILE_HANDLE();
  return stream_for(fd, "rb");
}

FILE_HANDLE open_work_file(const std::string& path, work_access access) {
  int flags = O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
  const char* mode = "rb";
  switch (access) {
    case work_access::read: flags |= O_RDONLY; break;
    case work_access::update: flags |= O_RDWR; mode = "r+b"; break;
    // No O_TRUNC here: a file is emptied only after it has been checked.
    case work_access::create: flags |= O_RDWR | O_CREAT; mode = "w+b"; break;
    case work_access::overwrite: flags |= O_RDWR | O_CREAT; mode = "r+b"; break;
  }
  const int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0) return FILE_HANDLE();
  if (!accept_descriptor(fd, true)) return FILE_HANDLE();
  // fdopen does not truncate even with "w+b", so create needs this explicit cut.
  if (access == work_access::create && ftruncate(fd, 0) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return FILE_HANDLE();
  }
  return stream_for(fd, mode);
}

bool is_work_file_refusal(int error) {
  return error == ELOOP || error == EMLINK || error == EISDIR || error == EINVAL;
}

bool cut_work_file(std::FILE* file) {
  // Buffered bytes must reach the file before its size is compared with the stream position.
  if (file == nullptr || std::fflush(file) != 0 || std::ferror(file) != 0) return false;
  const off_t end = ftello(file);
  struct stat info {};
  if (end < 0 || fstat(fileno(file), &info) != 0) return false;
  // Only ever shortens: with 100 bytes in the file and the stream at 40, 40 remain; a file already
  // at or below the position is left alone.
  return info.st_size <= end || ftruncate(fileno(file), end) == 0;
}

bool sync_file(const FILE_HANDLE& file) {
  if (!file) return false;
  // fsync covers only what the system has received, so the stdio buffer goes out first.
  if (std::fflush(file.get()) != 0 || std::ferror(file.get()) != 0) return false;
  return fsync(fileno(file.get())) == 0;
}

std::string file_error_text(int error) {
  switch (error) {
    case ELOOP: return "is a symbolic link";
    case EMLINK: return "has more than one link";
    case EISDIR: return "is a directory";
    case EINVAL: return "is not a regular file";
    default: return std::strerror(error);
  }
}
