// The rebuild of an image file around a new system module archive: the fit test, the new
// bytes for every size kind, and a replacement of the output only after a verified read-back.
#pragma once
#include <cstdint>
#include <string>

#include "image/f000_image.h"

// What a rebuild did. Only `written` changed the output file.
enum class rebuild_result {
  written,             // the output holds the rebuilt image, read back and verified
  overflow,            // the new module does not fit the image: nothing written
  archive_unreadable,  // the new archive cannot be opened or read
  image_unreadable,    // the image whose modules and boot block are kept cannot be read
  front_part_failed,   // 2MBIOS.BIN cannot be written
  output_failed,       // the new image cannot be written beside the output or renamed over it
  not_verified,        // the read-back is not the image the save meant to write
};

struct rebuild_request {
  image_layout_record layout;  // as the loader recorded it for the loaded image
  std::string image_path;      // the image whose front bytes, other modules and boot block are kept
  std::string archive_path;    // the new one-member archive (bios.rom)
  std::string original_path;   // the module the archive must decode to (original.bin)
  std::string work_directory;  // where 2MBIOS.BIN is written; ends with '/'
  std::string output_path;     // the file the rebuilt image replaces (or creates)
  std::uint32_t new_module_length = 0;  // the archive's length as pack_module found it
};

struct rebuild_outcome {
  rebuild_result result = rebuild_result::output_failed;
  std::uint32_t new_module_length = 0;  // the archive's length
  image_layout_record new_layout;       // written: the layout the loader's scan found in the output
  std::string detail;                   // output_failed, not_verified: what went wrong, in words
};

// What the packing of the module answered.
enum class pack_result {
  fits,              // the archive is made and fits the image
  overflow,          // the archive is made but does not fit the image, packed either way
  no_input,          // the module cannot be opened: no archive made, an older one untouched
  archive_missing,   // the archive cannot be found after it was made
};
struct packed_module {
  pack_result result = pack_result::no_input;
  std::uint32_t length = 0;      // fits, overflow: the archive's length (new_module_length)
  bool tighter = false;          // fits, overflow: the archive is the tighter packing
  std::uint32_t free_bytes = 0;  // fits: how many bytes longer the archive could be and still fit
};

// The one place where the module is compressed and the fit of the new archive decided:
// `original_path` into the one-member archive `archive_path` (stored name `stored_name`)
// by the standard encoder, then module_fits for the loaded layout. Only when that archive
// does not fit is the module packed again with the tighter packing (compress_module_tighter)
// into `archive_path`, which then holds the tighter archive whether it fits or not; an
// archive that fits as it is stays exactly the standard encoder's. Codec failures end the
// program as compress_module says.
packed_module pack_module(const std::string& original_path, const std::string& stored_name,
                          const std::string& archive_path, const image_layout_record& layout);

// The fit test of the new archive of `new_module_length` bytes (with its checksum byte):
// kind 1 the chain and the boot block within 128 KB; kind 2 the module and the boot block
// within one 128 KB half; and in every kind the rewritten chain (and for kinds 2 with the
// boot-block flag and 4, the 0xFF byte after the front part) ending before the boot block.
bool module_fits(const image_layout_record& layout, std::uint32_t new_module_length);

// The room module_fits leaves: the length of the longest archive that fits the layout
// minus `new_module_length`: negative when it does not fit (-1 for an unknown kind).
std::int64_t module_room(const image_layout_record& layout, std::uint32_t new_module_length);

// Rebuilds request.image_path with the archive as its system module into a temporary file
// beside the output (mkstemp), flushes it to disk, reads it back and verifies it: the
// loader's scan finds the expected layout, the project's decoder turns the module back into
// original.bin exactly, the checksum byte, the other modules and the boot block are those
// of the old image, every other byte is what the rebuild wrote. Only then is it renamed over
// the output. An archive that is not request.new_module_length long is archive_unreadable;
// one that does not fit (module_fits) is an overflow, and nothing is written. Kind 1 also appends the other modules to the archive, kinds 2 with the flag
// and 4 leave the front part in 2MBIOS.BIN, as the rebuild's work files.
rebuild_outcome rebuild_image(const rebuild_request& request);

// Copies `source` to `target` with copy_file into a temporary file beside the target
// (mkstemp): its size checked against the source, flushed to disk, then renamed over the
// target (a link at the target's name is replaced, never followed), so that the target is
// either what it was or the complete copy. False on any failure; no temporary file stays.
bool copy_whole_file(const std::string& source, const std::string& target);
