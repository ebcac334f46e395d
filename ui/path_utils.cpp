// The last character of a path, entering the directory a path names (or the directory
// of the file it names), and a byte-for-byte file copy into a work file.
#include "ui/path_utils.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <system_error>

#include "platform/files.h"

char last_char(const std::string& text) { return text.empty() ? '\0' : text.back(); }

int enter_path(std::string& path) {
  const std::size_t slash = path.rfind('/');
  const std::size_t k = slash == std::string::npos ? 0 : slash;
  const bool dot_after_slash = path.find('.', k) != std::string::npos;

  if (change_directory(path)) {
    if (dot_after_slash) return 1;
    return last_char(path) == '/' ? 1 : 0;
  }
  if (!dot_after_slash) return 0;

  // A file name without any '/' lies in the current directory, and one right under the
  // root in "/": both directories exist, so only the name is cut off.
  if (slash == std::string::npos) {
    path.clear();
    return 1;
  }
  path.resize(slash == 0 ? 1 : k);
  return change_directory(path) ? 1 : -1;
}

namespace {
// Two names of the same file: opening the destination for writing would empty the source.
bool same_file(const std::string& a, const std::string& b) {
  std::error_code error;
  const bool same = std::filesystem::equivalent(a, b, error);
  return !error && same;
}
}  // namespace

int copy_file(const std::string& source, const std::string& destination) {
  const auto size = file_size(source);
  if (!size) return 0;
  if (same_file(source, destination)) return 0;
  FILE_HANDLE in = open_input_file(source);
  if (!in) return 0;
  // The destination is a work file (BACKUP.BIN, TEMP.BIN): a link, a second link, a FIFO or
  // a device at its name is refused, never written through or waited on.
  FILE_HANDLE out = open_work_file(destination, work_access::create);
  if (!out) return 0;

  std::array<char, 16384> block{};
  std::uint64_t left = *size;
  while (left > 0) {
    const std::size_t want = left < block.size() ? static_cast<std::size_t>(left) : block.size();
    const std::size_t got = std::fread(block.data(), 1, want, in.get());
    // A short read or a failed write means the copy is not whole: report it.
    if (got != want) return 0;
    if (std::fwrite(block.data(), 1, got, out.get()) != got) return 0;
    left -= got;
  }
  // The last buffered bytes reach the file at close; a failure there is a failed copy too.
  return out.close() ? 1 : 0;
}
