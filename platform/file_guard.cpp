// flock-based work-file locks held by descriptor for the process, permission copies,
// write checks and directory syncs on POSIX calls.
#include "platform/file_guard.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <map>

namespace {
// The descriptors that hold the locks, by path.
std::map<std::string, int>& held_locks() {
  static std::map<std::string, int> locks;
  return locks;
}
}  // namespace

bool take_file_lock(const std::string& path) {
  if (held_locks().count(path) != 0) return true;
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY | O_NONBLOCK, 0666);
  if (fd < 0) return false;
  // Only a regular file is locked: what else stands at the name is left to the open that
  // refuses it.
  struct stat info {};
  if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    errno = EINVAL;
    return false;
  }
  if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int error = errno;
    ::close(fd);
    errno = error;
    return false;
  }
  held_locks()[path] = fd;
  return true;
}

void release_file_lock(const std::string& path) {
  const auto found = held_locks().find(path);
  if (found == held_locks().end()) return;
  ::close(found->second);
  held_locks().erase(found);
}

bool copy_file_mode(const std::string& from, const std::string& to) {
  struct stat info {};
  if (stat(from.c_str(), &info) != 0) return false;
  return chmod(to.c_str(), info.st_mode & 07777) == 0;
}

bool can_write_file(const std::string& path) { return access(path.c_str(), W_OK) == 0; }

bool sync_directory(const std::string& directory) {
  const int fd = ::open(directory.empty() ? "." : directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool synced = fsync(fd) == 0;
  ::close(fd);
  return synced;
}

std::string directory_of(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return "./";
  return path.substr(0, slash + 1);
}
