// The temporary file of the compressor: mkstemp in the output's directory, wrapped in a
// stdio stream, with the permissions of an ordinary new file.
#include "platform/temp_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

FILE_HANDLE create_temp_file(const std::string& directory, std::string& path) {
  path.clear();
  std::string pattern = directory.empty() ? std::string("./") : directory;
  if (pattern.back() != '/') pattern += '/';
  pattern += "korvaxXXXXXX";
  std::vector<char> name(pattern.begin(), pattern.end());
  name.push_back('\0');
  const int fd = mkstemp(name.data());
  if (fd < 0) return FILE_HANDLE();
  // mkstemp makes the file 0600; give it what fopen would have given it.
  const mode_t mask = umask(0);
  umask(mask);
  fchmod(fd, 0666 & ~mask);
  std::FILE* file = fdopen(fd, "w+b");
  if (file == nullptr) {
    close(fd);
    unlink(name.data());
    return FILE_HANDLE();
  }
  path.assign(name.data());
  return FILE_HANDLE(file);
}
