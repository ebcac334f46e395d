// The save of the loaded image without a screen: backup, write-back of the items and the
// power-on message, original.bin, packing, the verified rebuild; it answers what happened.
#pragma once
#include <cstdint>
#include <string>

// What a save did. Only `written` changed an image file; every other answer left the
// loaded image file (and a save-as output) as they were.
enum class save_result : std::uint8_t {
  written,             // the output holds the rebuilt image, read back and verified
  overflow,            // the new module does not fit the image: nothing written
  work_file_name,      // a save-as name that is one of the work files: nothing done
  backup_failed,       // plain save: BACKUP.BIN cannot be made whole
  original_unopened,   // original.bin cannot be opened
  original_unwritten,  // the F000 image could not be written into original.bin
  no_archive,          // bios.rom cannot be made (its input cannot be opened)
  archive_unreadable,  // bios.rom cannot be found or read
  image_unopened,      // the image file cannot be read, or (plain save) written
  copy_failed,         // save-as under the loaded name: TEMP.BIN cannot be made
  output_unopened,     // save-as: the output file cannot be written
  front_part_failed,   // 2MBIOS.BIN cannot be written
  output_failed,       // the new image cannot be written beside the output or renamed over it
  not_verified,        // the read-back is not the image the save meant to write
};

struct save_outcome {
  save_result result = save_result::output_failed;
  std::string file;                     // the file the failure is about, as the user names it
  std::string detail;                   // output_failed, not_verified: what went wrong, in words
  std::uint32_t new_module_length = 0;  // written, overflow: the new archive's length
  // written, overflow: the standard encoder's module did not fit and the archive is the
  // tighter packing (pack_module); written: the bytes the module could still have grown.
  bool packed_tighter = false;
  std::uint32_t free_bytes = 0;
};

// Saves the loaded state (the F000 image, item store, bios_message, image_layout,
// image_file_name in working_directory) over the loaded image file (empty `output_name`)
// or into the file `output_name` of the working directory. A plain save first makes
// BACKUP.BIN a whole copy of the image; a save-as under the loaded file's own name goes
// through TEMP.BIN. The image is rebuilt in a temporary file, read back, verified and only
// then renamed over the output. After `written`, image_layout is the new image's layout and
// a save-as makes `output_name` the loaded image file. The module is packed by the standard
// encoder, and with the tighter packing only when that one does not fit (pack_module).
// Never ends the program itself (the codec's own fatal failures excepted).
save_outcome save_loaded_image(const std::string& output_name);
