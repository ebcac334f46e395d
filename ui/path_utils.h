// Small path and file operations: the last character of a path, entering the directory
// a path names (or the directory of a file it names), and a byte-for-byte file copy.
#pragma once
#include <string>

char last_char(const std::string& text);  // 0 for an empty text
// 1: the current directory is the one meant and the path named a file or ended with '/';
// 0: the caller decides; -1: not even the directory part exists. May cut `path`.
int enter_path(std::string& path);
// 1 when the copy was made, 0 when either file could not be opened (no destination is made
// when the source is missing) or the copy is not whole (a read, a write or the close
// failed). The destination is opened as a work file: a symbolic link, a second link, a FIFO
// or a device at its name answers 0 and is left as it is.
int copy_file(const std::string& source, const std::string& destination);
