// The start and working directories, the drive (always empty here) and the
// file mask of the LOAD list.
#include "image/work_paths.h"

std::string start_directory;
std::string working_directory;
std::string working_drive;
std::string file_mask;
