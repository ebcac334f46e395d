// Guards for files that must survive a failure: a lock that keeps a second editor off the
// work files, permission copies and directory syncs for files replaced by a rename.
#pragma once
#include <string>

// Takes an exclusive advisory lock (flock) on `path`, which is created when missing but
// never emptied and never opened through a symbolic link; the lock is held until
// release_file_lock(path) or the end of the process. False when the file cannot be opened,
// is no regular file (errno EINVAL) or another process holds the lock (errno EWOULDBLOCK).
bool take_file_lock(const std::string& path);
void release_file_lock(const std::string& path);

// Gives `to` the permission bits of `from`; false when either file cannot be reached.
bool copy_file_mode(const std::string& from, const std::string& to);
// True when the process may write the existing file `path`.
bool can_write_file(const std::string& path);
// Asks the system to put the directory's entries on disk (after a rename in it).
bool sync_directory(const std::string& directory);
// The directory part of a path, ending with '/' ("./" for a bare name).
std::string directory_of(const std::string& path);
