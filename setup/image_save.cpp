// The save as the editor runs it: the blinking SAVE box around the headless save, its
// refusals in MESSAGE boxes, its fatal failures on the console, and the "Save as" dialog.
#include "setup/image_save.h"

#include <cstdint>
#include <string>

#include "image/f000_image.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/loaded_image_save.h"
#include "ui/input_box.h"
#include "ui/message_box.h"
#include "ui/screen.h"

namespace {

constexpr const char* overflow_text = "!! BIOS overflow by large code !!";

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

// Row 25 after a save whose module fitted only with the tighter packing.
void tell_packed_tighter(std::uint32_t free_bytes) {
  const std::string text = "Module packed tighter to fit: " + std::to_string(free_bytes) + " bytes free";
  show_hint_line(15, text.c_str());
  flush_screen();
}

}  // namespace

bool save_image(const std::string& name) {
  const bool plain = name.empty();
  SAVE_BOX_GUARD save_box;
  const save_outcome outcome = save_loaded_image(name);
  // A refusal is shown over the SAVE box, which goes when the save returns.
  switch (outcome.result) {
    case save_result::written:
      if (outcome.packed_tighter) tell_packed_tighter(outcome.free_bytes);
      return true;
    case save_result::overflow: refuse(overflow_text); return false;
    case save_result::work_file_name: refuse("!! " + outcome.file + " is a work file, choose another name !!"); return false;
    case save_result::original_unwritten: refuse("!! original.bin can't be written, nothing saved !!"); return false;
    case save_result::no_archive: refuse("!! File original.bin can't open, nothing saved !!"); return false;
    case save_result::output_failed:
      refuse(plain ? "!! Image can't be written: unchanged, old copy in BACKUP.BIN !!"
                   : "!! " + name + " can't be written, nothing saved !!");
      return false;
    case save_result::not_verified:
      refuse(plain ? "!! Save not verified: image unchanged, old copy in BACKUP.BIN !!"
                   : "!! Save not verified: " + name + " not written !!");
      return false;
    case save_result::backup_failed:
    case save_result::original_unopened:
    case save_result::archive_unreadable: save_fatal("File " + outcome.file + " can't open!");
    case save_result::image_unopened: save_fatal((plain ? "File " : "!!!File ") + outcome.file + " can't open!");
    case save_result::copy_failed:
    case save_result::output_unopened:
    case save_result::front_part_failed: save_fatal("!!!File " + outcome.file + " can't open!");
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
