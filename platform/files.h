// File and directory services: directory search by mask, current directory, sizes,
// deletion and renaming. Paths use '/'; directories given out end with '/'.
#pragma once
#include <cstdint>
#include <cstdio>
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

// The project's one file handle: owns a stdio stream and closes it when it goes. close()
// flushes and closes at once and tells whether the buffered writes and the close worked.
class FILE_HANDLE {
 public:
  FILE_HANDLE() = default;
  explicit FILE_HANDLE(std::FILE* stream) : stream(stream) {}
  ~FILE_HANDLE();
  FILE_HANDLE(FILE_HANDLE&& other) noexcept : stream(other.stream) { other.stream = nullptr; }
  FILE_HANDLE& operator=(FILE_HANDLE&& other) noexcept;
  FILE_HANDLE(const FILE_HANDLE&) = delete;
  FILE_HANDLE& operator=(const FILE_HANDLE&) = delete;

  std::FILE* get() const { return stream; }
  explicit operator bool() const { return stream != nullptr; }
  bool close();                           // false when a write, the flush or the close failed
  void reset(std::FILE* other = nullptr);  // closes the stream held (result unchecked)
  std::FILE* release();                   // hands the stream over without closing it

 private:
  std::FILE* stream = nullptr;
};

// Opens a file the user named (an image, an archive, an input) for reading. Links are
// followed, but only a regular file is opened: a FIFO, device or directory is refused
// without waiting on it. An empty handle with errno set when refused (see file_error_text).
FILE_HANDLE open_input_file(const std::string& path);

// How a work file of the program is opened.
enum class work_access {
  read,    // an existing work file, for reading
  update,  // an existing work file, for reading and writing
  create,  // created, or emptied when it exists, for reading and writing
  // created, or opened as it stands for writing over from its start: the writer ends with
  // cut_work_file, which drops what is left of the old contents past its bytes (cheaper than
  // emptying first, which frees every page and block of the old file and waits on its
  // write-back)
  overwrite,
};
// Opens a work file (original.bin, 2MBIOS.BIN, korvax.tmp, bios.rom, BACKUP.BIN, ...) so that
// it cannot be turned against the user: never through a symbolic link, only a regular file
// with one link (a hard link planted at the name is refused, never emptied), never waiting
// on a FIFO or device. A created file gets 0666 less the umask. An empty handle with errno
// set when refused: ELOOP a symbolic link, EMLINK a second link, EISDIR a directory,
// EINVAL another kind of file.
FILE_HANDLE open_work_file(const std::string& path, work_access access);

// True for the errors with which open_work_file refuses what stands at a work file's name
// (ELOOP, EMLINK, EISDIR, EINVAL), as against a file that cannot be made (no directory, no
// permission): a refusal means a hostile directory, and the run fails.
bool is_work_file_refusal(int error);

// Flushes the stream and cuts its file off where the stream stands, when the file is longer
// (an overwrite work file's old contents past the bytes written); false on failure.
bool cut_work_file(std::FILE* file);

// Flushes the stream and asks the system to put the file on disk (fsync); false on failure.
bool sync_file(const FILE_HANDLE& file);

// The reason for a failed open in words: strerror, with the refusals above said plainly
// ("is a symbolic link", "has more than one link", "is a directory", "is not a regular file").
std::string file_error_text(int error);
