// The steps of a save of the loaded image, headless: work-file names refused, the backup,
// the write-back, original.bin, the packing with its fit test and the verified rebuild.
#include "setup/loaded_image_save.h"

#include <array>
#include <cstdio>

#include "image/f000_image.h"
#include "image/image_rebuild.h"
#include "image/work_paths.h"
#include "platform/file_guard.h"
#include "platform/files.h"
#include "setup/setup_writer.h"

namespace {

constexpr const char* backup_name = "BACKUP.BIN";
constexpr const char* copy_name = "TEMP.BIN";
constexpr const char* original_name = "original.bin";
constexpr const char* archive_name = "bios.rom";
constexpr const char* front_part_name = "2MBIOS.BIN";
constexpr std::uint32_t f000_in_module = 0x10000;

// The work files that later steps of a save, or the running program, read again: an image
// saved under one of their names would be destroyed by them.
constexpr std::array<const char*, 4> reserved_names = {"original.bin", "bios.rom", "2MBIOS.BIN", "korvax.tmp"};

std::string in_working_directory(const std::string& name) {
  return !name.empty() && name.front() == '/' ? name : working_directory + name;
}

bool reserved_output(const std::string& name) {
  for (const char* reserved : reserved_names)
    if (name == reserved || is_same_file(in_working_directory(name), in_working_directory(reserved))) return true;
  return false;
}

save_outcome answer(save_result result, const std::string& file, const std::string& detail = {}) {
  save_outcome outcome;
  outcome.result = result;
  outcome.file = file;
  outcome.detail = detail;
  return outcome;
}

// The F000 image into bytes 0x10000-0x1FFFF of original.bin.
save_result write_original(const std::string& path) {
  FILE_HANDLE original = open_work_file(path, work_access::update);
  if (!original) return save_result::original_unopened;
  const bool wrote = std::fseek(original.get(), static_cast<long>(f000_in_module), SEEK_SET) == 0 &&
                     std::fwrite(f000_image.data(), 1, f000_image.size(), original.get()) == f000_image.size();
  return original.close() && wrote ? save_result::written : save_result::original_unwritten;
}

save_result result_of(rebuild_result rebuilt) {
  switch (rebuilt) {
    case rebuild_result::written: return save_result::written;
    case rebuild_result::overflow: return save_result::overflow;
    case rebuild_result::archive_unreadable: return save_result::archive_unreadable;
    case rebuild_result::image_unreadable: return save_result::image_unopened;
    case rebuild_result::front_part_failed: return save_result::front_part_failed;
    case rebuild_result::output_failed: return save_result::output_failed;
    case rebuild_result::not_verified: return save_result::not_verified;
  }
  return save_result::output_failed;
}

}  // namespace

save_outcome save_loaded_image(const std::string& output_name) {
  const bool plain = output_name.empty();
  if (!plain && reserved_output(output_name)) return answer(save_result::work_file_name, output_name);
  const std::string image_path = working_directory + image_file_name;

  // The backup is complete (size checked, on disk) before anything else is written.
  if (plain && !copy_whole_file(image_path, working_directory + backup_name))
    return answer(save_result::backup_failed, image_file_name);

  write_setup_screen();
  write_bios_message();
  const save_result original = write_original(working_directory + original_name);
  if (original != save_result::written) return answer(original, original_name);

  // The image file itself is never emptied or rewritten in place: the rebuilt image
  // replaces it only once it has been verified, so before that it is as before the save.
  const packed_module packed = pack_module(working_directory + original_name, image_file_name,
                                           working_directory + archive_name, image_layout);
  switch (packed.result) {
    case pack_result::no_input: return answer(save_result::no_archive, original_name);
    case pack_result::archive_missing: return answer(save_result::archive_unreadable, archive_name);
    case pack_result::overflow: {
      save_outcome outcome = answer(save_result::overflow, {});
      outcome.new_module_length = packed.length;
      outcome.packed_tighter = packed.tighter;
      return outcome;
    }
    case pack_result::fits: break;
  }
  image_layout.new_module_length = packed.length;

  rebuild_request request;
  request.layout = image_layout;
  request.image_path = image_path;
  request.archive_path = working_directory + archive_name;
  request.original_path = working_directory + original_name;
  request.work_directory = working_directory;
  request.new_module_length = packed.length;
  std::string source_name = image_file_name;
  if (plain) {
    request.output_path = image_path;
    // A read-only image stays as it is: the rename of the rebuilt image would pass it by.
    if (!can_write_file(image_path)) return answer(save_result::image_unopened, image_file_name);
  } else {
    request.output_path = in_working_directory(output_name);
    if (output_name == image_file_name || is_same_file(request.output_path, image_path)) {
      if (!copy_whole_file(image_path, working_directory + copy_name))
        return answer(save_result::copy_failed, copy_name);
      source_name = copy_name;
      request.image_path = working_directory + copy_name;
    }
    if (file_exists(request.output_path) ? !can_write_file(request.output_path)
                                         : !can_write_file(directory_of(request.output_path)))
      return answer(save_result::output_unopened, output_name);
  }

  const rebuild_outcome rebuilt = rebuild_image(request);
  save_outcome outcome;
  outcome.result = result_of(rebuilt.result);
  outcome.detail = rebuilt.detail;
  outcome.new_module_length = rebuilt.new_module_length;
  outcome.packed_tighter = packed.tighter;
  if (rebuilt.result == rebuild_result::written) outcome.free_bytes = packed.free_bytes;
  switch (rebuilt.result) {
    case rebuild_result::written:
      // The next save of this run (the File box stays open) starts from the written image.
      image_layout = rebuilt.new_layout;
      image_layout.new_module_length = rebuilt.new_module_length;
      if (!plain) image_file_name = output_name;
      break;
    case rebuild_result::archive_unreadable: outcome.file = archive_name; break;
    case rebuild_result::image_unreadable: outcome.file = source_name; break;
    case rebuild_result::front_part_failed: outcome.file = front_part_name; break;
    case rebuild_result::overflow:
    case rebuild_result::output_failed:
    case rebuild_result::not_verified: outcome.file = plain ? image_file_name : output_name; break;
  }
  return outcome;
}
