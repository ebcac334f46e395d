// The save as the editor runs it: the blinking SAVE box, the backup, the items and the
// power-on message written back, original.bin, the recompression, the rebuild and its boxes.
#include "setup/image_save.h"

#include <array>
#include <cstdio>

#include "image/f000_image.h"
#include "image/image_rebuild.h"
#include "image/work_paths.h"
#include "lzh/lzh.h"
#include "platform/file_guard.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/setup_writer.h"
#include "ui/input_box.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr const char* overflow_text = "!! BIOS overflow by large code !!";
constexpr const char* backup_name = "BACKUP.BIN";
constexpr const char* copy_name = "TEMP.BIN";
constexpr const char* original_name = "original.bin";
constexpr const char* archive_name = "bios.rom";
constexpr const char* front_part_name = "2MBIOS.BIN";
constexpr std::uint32_t f000_in_module = 0x10000;

// The work files that later steps of a save, or the running program, read again: an image
// saved under one of their names would be destroyed by them.
constexpr std::array<const char*, 4> reserved_names = {"original.bin", "bios.rom", "2MBIOS.BIN", "korvax.tmp"};

// The save's fatal failures end the program with code 1: a failure is not a success.
[[noreturn]] void save_fatal(const std::string& text) {
  shell_fatal_exit_code = 1;
  shell_fatal(text);
}

// The SAVE box, hidden on every way out of the save that does not end the program.
struct SAVE_BOX_GUARD {
  SAVE_BOX_GUARD() : box("SAVE", 26, 11, 55, 13, 7, 0, 4, "Saving BIOS, please wait..") {
    box.show(1);
    flush_screen();
  }
  ~SAVE_BOX_GUARD() { box.hide(); }
  SAVE_BOX_GUARD(const SAVE_BOX_GUARD&) = delete;
  SAVE_BOX_GUARD& operator=(const SAVE_BOX_GUARD&) = delete;
  MESSAGE_BOX box;
};

void refuse(const std::string& text) { show_message("MESSAGE", text.c_str(), 0); }

std::string in_working_directory(const std::string& name) {
  return !name.empty() && name.front() == '/' ? name : working_directory + name;
}

bool reserved_output(const std::string& name) {
  for (const char* reserved : reserved_names)
    if (name == reserved || is_same_file(in_working_directory(name), in_working_directory(reserved))) return true;
  return false;
}

// The F000 image into bytes 0x10000-0x1FFFF of original.bin; false when a write failed.
bool write_original(const std::string& path) {
  FILE_HANDLE original = open_work_file(path, work_access::update);
  if (!original) save_fatal(std::string("File ") + original_name + " can't open!");
  const bool wrote = std::fseek(original.get(), static_cast<long>(f000_in_module), SEEK_SET) == 0 &&
                     std::fwrite(f000_image.data(), 1, f000_image.size(), original.get()) == f000_image.size();
  return original.close() && wrote;
}

}  // namespace

bool save_image(const std::string& name) {
  const bool plain = name.empty();
  if (!plain && reserved_output(name)) {
    refuse("!! " + name + " is a work file, choose another name !!");
    return false;
  }
  SAVE_BOX_GUARD save_box;
  const std::string image_path = working_directory + image_file_name;

  // The backup is complete (size checked, on disk) before anything else is written.
  if (plain && !copy_whole_file(image_path, working_directory + backup_name))
    save_fatal("File " + image_file_name + " can't open!");

  write_setup_screen();
  write_bios_message();
  if (!write_original(working_directory + original_name)) {
    refuse("!! original.bin can't be written, nothing saved !!");
    return false;
  }
  // A missing input makes no archive; an older bios.rom must not be used in its place.
  if (!compress_module(working_directory + original_name, image_file_name, working_directory + archive_name)) {
    refuse("!! File original.bin can't open, nothing saved !!");
    return false;
  }

  // The image file itself is never emptied or rewritten in place: the rebuilt image
  // replaces it only once it has been verified, so before that it is as before the save.
  const auto archive_length = file_size(working_directory + archive_name);
  if (!archive_length) save_fatal(std::string("File ") + archive_name + " can't open!");
  image_layout.new_module_length = static_cast<std::uint32_t>(*archive_length);
  if (!module_fits(image_layout, image_layout.new_module_length)) {
    refuse(overflow_text);
    return false;
  }

  rebuild_request request;
  request.layout = image_layout;
  request.image_path = image_path;
  request.archive_path = working_directory + archive_name;
  request.original_path = working_directory + original_name;
  request.work_directory = working_directory;
  std::string source_name = image_file_name;
  if (plain) {
    request.output_path = image_path;
    if (!can_write_file(image_path)) save_fatal("File " + image_file_name + " can't open!");
  } else {
    request.output_path = in_working_directory(name);
    if (name == image_file_name || is_same_file(request.output_path, image_path)) {
      if (!copy_whole_file(image_path, working_directory + copy_name))
        save_fatal(std::string("!!!File ") + copy_name + " can't open!");
      source_name = copy_name;
      request.image_path = working_directory + copy_name;
    }
    if (file_exists(request.output_path) ? !can_write_file(request.output_path)
                                         : !can_write_file(directory_of(request.output_path)))
      save_fatal("!!!File " + name + " can't open!");
  }

  const rebuild_outcome outcome = rebuild_image(request);
  switch (outcome.result) {
    case rebuild_result::written:
      // The next save of this run (the File box stays open) starts from the written image.
      image_layout = outcome.new_layout;
      image_layout.new_module_length = outcome.new_module_length;
      if (!plain) image_file_name = name;
      return true;
    case rebuild_result::overflow: refuse(overflow_text); return false;
    case rebuild_result::archive_unreadable: save_fatal(std::string("File ") + archive_name + " can't open!");
    case rebuild_result::image_unreadable:
      save_fatal((plain ? "File " : "!!!File ") + source_name + " can't open!");
    case rebuild_result::front_part_failed: save_fatal(std::string("!!!File ") + front_part_name + " can't open!");
    case rebuild_result::output_failed:
      refuse(plain ? "!! Image can't be written: unchanged, old copy in BACKUP.BIN !!"
                   : "!! " + name + " can't be written, nothing saved !!");
      return false;
    case rebuild_result::not_verified:
      refuse(plain ? "!! Save not verified: image unchanged, old copy in BACKUP.BIN !!"
                   : "!! Save not verified: " + name + " not written !!");
      return false;
  }
  return false;
}

int save_image_as(int column, int row) {
  const auto x = static_cast<std::uint8_t>(column);
  const auto y = static_cast<std::uint8_t>(row);
  INPUT_BOX box("Save as", x, y, static_cast<std::uint8_t>(x + 51), static_cast<std::uint8_t>(y + 2), 7, 0, 4, 0, 7,
                "Please enter an output file name : ", 12, image_file_name.c_str());
  box.show(0);
  box.edit();
  box.hide();
  if (line_buffer[0] == 27 || line_buffer[0] == 13) return 0;
  const std::string name(line_buffer.data());
  return save_image(name) ? 1 : 0;
}
