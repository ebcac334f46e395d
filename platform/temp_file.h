// A uniquely named temporary file created in a given directory (mkstemp), opened for
// writing and update; the compressor builds its archive in it before renaming it.
#pragma once
#include <string>

#include "platform/files.h"

// Creates a new file in `directory` ("" or "./" for the current one; with or without a
// trailing '/') and answers it open for "w+b", its path in `path`. The file gets the
// permissions an ordinary new file would get (0666 less the umask). Answers an empty
// handle (and an empty `path`) when the file cannot be made.
FILE_HANDLE create_temp_file(const std::string& directory, std::string& path);
