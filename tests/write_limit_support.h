// Full-disk conditions for tests: a file-size limit under which a write past N bytes fails
// as on a full disk, for death-test children, and the same limit for a command run by sh.
#pragma once
#include <sys/resource.h>

#include <csignal>
#include <string>

// From here on no file of this process grows past `bytes`: the write that would answers
// EFBIG (SIGXFSZ ignored), as a full disk answers ENOSPC. Only in a child (a death test).
inline void limit_file_size(rlim_t bytes) {
  std::signal(SIGXFSZ, SIG_IGN);
  const rlimit limit{bytes, bytes};
  setrlimit(RLIMIT_FSIZE, &limit);
}

// The prefix that runs a shell command under the same limit; `bytes` a multiple of 512
// (ulimit -f counts 512-byte blocks). The ignored SIGXFSZ is inherited through exec.
inline std::string file_size_limit_prefix(unsigned long bytes) {
  return "trap '' XFSZ; ulimit -f " + std::to_string(bytes / 512) + "; ";
}
