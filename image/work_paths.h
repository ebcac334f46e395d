// The start and working directories and the LOAD list's file mask.
// Directories end with '/'; work files lie in the working directory.
#pragma once
#include <string>

extern std::string start_directory;    // empty until start-up has recorded it
extern std::string working_directory;  // ends with '/'
extern std::string working_drive;      // always empty on this platform
extern std::string file_mask;          // empty means "*.BIN"
