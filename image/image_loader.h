// The non-interactive steps of loading an image: size kind, boot-block flag, the scan of
// the module chain and boot block, the module window, extraction, F000 image, version check.
#pragma once
#include <cstdint>
#include <string>

std::uint8_t size_kind_for(std::uint64_t file_size);  // 1, 2, 4 or 0
const char* size_kind_label(std::uint8_t size_kind);  // "1M", "2M", "4M" or ""

bool read_boot_block_flag(const std::string& path);

// The reset at the start of every load: every field but boot_block_flag and module_offset.
void reset_image_layout();

// Sets every field of image_layout but size_kind and new_module_length. False with the
// refusal text (e.g. "!! Not compressed Zarel binary code !!") when the image is refused;
// "Boot Block not found !" and open errors are fatal (shell_fatal).
bool scan_image(const std::string& path, std::string& refusal);

// After the scan, before anything is written: false with the refusal text when the image is
// one of the load's own work files in `work_directory` ("!! Work file can't be loaded !!"),
// when a work file's name holds what the work-file opens refuse ("!! Work file original.bin
// is a symbolic link !!", "... has more than one link", "... is a directory", "... is not a
// regular file"; 2MBIOS.BIN for kinds 2 and 4), or when its system module claims an
// original size no system BIOS module can have.
bool check_before_extraction(const std::string& image_path, const std::string& work_directory,
                             std::string& refusal);

// Kinds 2 and 4: copies 0x20000 bytes from module_offset into window_path (0xFF past the end).
// "Can't open file WINDOW !" ends the program when the window cannot be made, and with
// work_file_fatal when its name is refused or a write or the close fails.
void copy_module_window(const std::string& image_path, const std::string& window_path);

// Reads bytes 0x10000-0x1FFFF of the extracted module into f000_image (0xFF past the end);
// original.bin is opened as a work file (no link, regular files only).
void fill_f000_image(const std::string& original_path);

bool check_bios_version(std::string& refusal);  // "!! BIOS version not 6.0 !!"
void compute_derived_values();                  // pm_table_index, auto_table_index, image_word_0018

// Where a load ended: accepted, or the step that refused the file.
enum class load_stop : std::uint8_t {
  accepted,
  scan,               // no system module where the size kind puts it (the member test)
  size,               // a file of another size that passed the member test
  before_extraction,  // the image is a work file of the load, or its module cannot be that long
  version,            // the F000 image does not hold a 6.0 BIOS
};

// What a load answers: the step it ended at and, for a refusal, the text to show
// ("!! Not a 128, 256 or 512 KB image !!" for load_stop::size).
struct load_result {
  load_stop stop = load_stop::accepted;
  std::string refusal;
};

// The load of the image at `image_path` with the work files in `work_directory` (ends with
// '/'): image_file_name becomes the path's last component; the image layout is reset, the
// size kind taken from the file's size; scan, work-file and module-size check, the window
// copy for kinds 2 and 4, extraction into original.bin, the F000 image, the version check
// and, once accepted, the derived values. Fatal failures end the program as described above.
load_result load_image_at(const std::string& image_path, const std::string& work_directory);
