// What a hostile directory plants at a work file's name (links, a hard link, a FIFO, a
// directory), and full-disk conditions: a file-size limit under which writes past N bytes fail.
#pragma once
#include <sys/resource.h>
#include <sys/stat.h>

#include <array>
#include <csignal>
#include <filesystem>
#include <stdexcept>
#include <string>

// One thing planted at `at`; `victim` is the user's file that a link points to (a dangling
// link points to "nowhere" beside it, which must never come into being).
struct planted_entry {
  const char* what;
  void (*plant)(const std::filesystem::path& at, const std::filesystem::path& victim);
  const char* reason;  // as file_error_text and the load's refusal say it
};

inline std::filesystem::path dangling_target(const std::filesystem::path& victim) {
  return victim.parent_path() / "nowhere";
}

inline const std::array<planted_entry, 5> planted_entries = {{
    {"symbolic link", [](const auto& at, const auto& victim) { std::filesystem::create_symlink(victim, at); },
     "is a symbolic link"},
    {"dangling link",
     [](const auto& at, const auto& victim) { std::filesystem::create_symlink(dangling_target(victim), at); },
     "is a symbolic link"},
    {"hard link", [](const auto& at, const auto& victim) { std::filesystem::create_hard_link(victim, at); },
     "has more than one link"},
    {"FIFO",
     [](const auto& at, const auto&) {
       if (mkfifo(at.c_str(), 0600) != 0) throw std::runtime_error("mkfifo " + at.string());
     },
     "is not a regular file"},
    {"directory", [](const auto& at, const auto&) { std::filesystem::create_directory(at); }, "is a directory"},
}};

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
