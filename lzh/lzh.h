// The LZH codec's entry points: extracting the first member of an archive (the system
// BIOS module) and writing the one-member -lh5- archive of a module.
#pragma once
#include <string>

// Decompresses the first member of `archive_path` into `output_path` (the editor passes
// "original.bin"). Ends the program with code 1 on "Header sum error", "Bad table",
// "Can't read", "Unable to write"; an unknown method or an end mark leaves the output empty.
void extract_system_module(const std::string& archive_path, const std::string& output_path);

// Compresses `input_path` into a one-member archive at `archive_path` (the editor passes
// "original.bin" and "bios.rom"), stored name `stored_name`, load address 5000:0, end mark.
// Answers false when the input cannot be opened (no archive is made, an older one stays
// untouched). Ends the program with code 1 on "Can't open temporary file", "Can't write",
// "Out of memory.".
bool compress_module(const std::string& input_path, const std::string& stored_name, const std::string& archive_path);

// compress_module with the tighter packing (lzh/lh5_best_encoder.h): the same header, CRC
// and stored fallback, usually a shorter member, much slower. For a module that must fit.
bool compress_module_tighter(const std::string& input_path, const std::string& stored_name,
                             const std::string& archive_path);
