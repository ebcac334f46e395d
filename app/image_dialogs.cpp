// The LOAD list of the working directory's image files, with keys and mouse, and the
// "Change Working Directory" dialog that sets the working directory and the file mask.
#include "app/image_dialogs.h"

#include <algorithm>
#include <array>
#include <filesystem>
#include <string_view>
#include <vector>

#include "app/main_screen.h"
#include "app/program_end.h"
#include "image/f000_image.h"
#include "image/work_paths.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "ui/input_box.h"
#include "ui/message_box.h"
#include "ui/mouse.h"
#include "ui/path_utils.h"
#include "ui/screen.h"
#include "ui/select_box.h"

const char* const load_hint =
    "\x18\x19\x1A\x1B"
    "\x07"
    "-Move Cursor "
    "\x0F"
    " ESC"
    "\x07"
    "-Abort "
    "\x0F"
    " TAB"
    "\x07"
    "-Change Output Directory And File";

const char* const directory_hint =
    "ESC"
    "\x07"
    "-Abort "
    "\x0F"
    " ENTER"
    "\x07"
    "-Confirm";

namespace {

constexpr int directory_field_width = 66;
// A message box stays on the screen for texts of up to 75 characters.
constexpr std::size_t message_text_limit = 75;
// Polls between two clicks after which a click only highlights again.
constexpr int click_poll_limit = 1000;
constexpr int idle_poll_milliseconds = 10;

// The names of the LOAD list, in list order, and the entry text given to the box.
struct load_list {
  std::vector<std::string> names;
  std::string entries;
};

// The program's own work files: never offered as images (the load refuses original.bin
// and 2MBIOS.BIN; the others are the save's). Names are compared exactly, as the program
// writes them: on this system "Original.bin" is another file, and the user's.
constexpr std::array<std::string_view, 6> work_file_names = {"original.bin", "2MBIOS.BIN", "bios.rom",
                                                             "BACKUP.BIN",   "TEMP.BIN",   "korvax.tmp"};

bool is_work_file_name(const std::string& name) {
  return std::find(work_file_names.begin(), work_file_names.end(), name) != work_file_names.end();
}

load_list build_list(const std::vector<directory_entry>& found) {
  load_list list;
  for (const auto& entry : found) {
    if (list.names.size() >= load_list_limit) break;
    std::string shown = entry.name.substr(0, load_entry_limit);
    for (char& c : shown)
      if (c == '\x01') c = '?';
    if (!list.entries.empty()) list.entries += '\x01';
    list.entries += shown;
    list.names.push_back(entry.name);
  }
  return list;
}

std::string search_path() { return working_directory + effective_file_mask(); }

// The files of `directory` that match `mask`, less the work files.
std::vector<directory_entry> image_files(const std::string& directory, const std::string& mask) {
  std::vector<directory_entry> found = search_directory(directory, mask);
  std::erase_if(found, [](const directory_entry& entry) { return is_work_file_name(entry.name); });
  return found;
}

std::vector<directory_entry> search_matches() {
  return image_files(working_directory, effective_file_mask());
}

void show_list(SELECT_BOX& box, load_list& list, const std::vector<directory_entry>& found) {
  list = build_list(found);
  if (box.set_items(list.entries.c_str()) == 0) shell_fatal("Memory not enough !\n");
  box.show(0);
}

[[noreturn]] void abort_dialogs() { end_program(0); }

// Tab in the LOAD list: the directory dialog until a directory with matching files is
// entered; answers what that directory holds.
std::vector<directory_entry> change_directory_from_list() {
  for (;;) {
    show_hint_line(15, directory_hint);
    int answer = 0;
    const std::string initial = search_path();
    while ((answer = change_working_directory(initial)) == 0) {
    }
    if (answer < 0) abort_dialogs();
    show_hint_line(15, load_hint);
    auto found = search_matches();
    if (!found.empty()) return found;
  }
}

// The chosen entry's full name (the list may show it cut).
bool take_name(const load_list& list, int index) {
  if (index < 0 || static_cast<std::size_t>(index) >= list.names.size()) return false;
  image_file_name = list.names[static_cast<std::size_t>(index)];
  return true;
}

// The dialog's starting text within its field: a path too long for it is given relative
// to the current directory when it lies there, and cut otherwise.
std::string field_text(const std::string& text) {
  const auto width = static_cast<std::size_t>(directory_field_width);
  if (text.size() <= width) return text;
  const std::string here = current_directory();
  if (text.compare(0, here.size(), here) == 0) {
    const std::string relative = "./" + text.substr(here.size());
    if (relative.size() <= width) return relative;
  }
  return text.substr(0, width);
}

// A path as typed: relative entries are taken from the current directory.
std::string absolute_entry(const std::string& text) {
  if (!text.empty() && text[0] == '/') return text;
  return current_directory() + text;
}

}  // namespace

std::string effective_file_mask() { return file_mask.empty() ? std::string("*.BIN") : file_mask; }

std::string cut_to_width(const std::string& text, std::size_t width) {
  if (text.size() <= width) return text;
  if (width <= 3) return text.substr(text.size() - width);
  return "..." + text.substr(text.size() - (width - 3));
}

std::string not_found_message(const std::string& mask, const std::string& directory) {
  const std::string head = "!!Not found ";
  const std::string middle = " in ";
  const std::string tail = " !!";
  const std::size_t room = message_text_limit - head.size() - middle.size() - tail.size();
  std::string shown_mask = mask;
  if (mask.size() + directory.size() > room && mask.size() > room / 3) shown_mask = cut_to_width(mask, room / 3);
  return head + shown_mask + middle + cut_to_width(directory, room - shown_mask.size()) + tail;
}

int choose_image_file() {
  SELECT_BOX box("LOAD", 31, 4, 47, 22, 1, 15, 15);
  draw_menu_bar(false);
  show_hint_line(15, load_hint);
  auto found = search_matches();
  if (found.empty()) return -1;
  load_list list;
  show_list(box, list, found);
  int polls_since_click = 0;
  if (mouse_present != 0) {
    // The list reads the mouse: the terminal reports it only while the list is open.
    mouse_capture(true);
    // Clicks made before the list was shown (on the main screen) are not for it.
    int count = 0, px = 0, py = 0;
    mouse_release_info(0, count, px, py);
  }
  for (;;) {
    // Without a mouse the list just waits for keys; with one it polls both.
    if (mouse_present == 0 || key_is_waiting()) {
      const std::uint8_t key = read_key();
      if (key == key::escape) abort_dialogs();
      if (key == key::extended) {
        const std::uint8_t code = read_key();
        if (code == scan::home || code == scan::up || code == scan::page_up || code == scan::end ||
            code == scan::down || code == scan::page_down)
          box.handle_key(code);
      } else if (key == key::enter) {
        if (take_name(list, box.handle_key(key::query))) break;
      } else if (key == key::tab) {
        box.deactivate();
        if (mouse_present != 0) mouse_capture(false);  // the directory dialog reads keys only
        found = change_directory_from_list();
        if (mouse_present != 0) mouse_capture(true);
        box.activate();
        box.hide();
        show_list(box, list, found);
      }
      continue;
    }
    int count = 0, px = 0, py = 0;
    mouse_release_info(0, count, px, py);
    if (count > 0) {
      // A click long after the last one starts a new pair: it only highlights.
      if (polls_since_click >= click_poll_limit) box.armed = 0;
      polls_since_click = 0;
      if (box.handle_click(point_column(px), point_row(py), 1) == 1 && take_name(list, box.current())) break;
    }
    if (polls_since_click < click_poll_limit) ++polls_since_click;
    flush_screen();  // nothing else shows the list while it only polls
    wait_milliseconds(idle_poll_milliseconds);
  }
  if (mouse_present != 0) mouse_capture(false);
  box.hide();
  draw_menu_bar(true);
  return 1;
}

int change_working_directory(const std::string& initial_text) {
  const std::string initial = field_text(initial_text);
  INPUT_BOX box("Change Working Directory", 6, 11, 75, 13, 7, 0, 4, 0, 7, "", directory_field_width,
                initial.c_str());
  for (;;) {
    box.show(0);
    box.edit();
    if (line_buffer[0] == static_cast<char>(key::escape)) {
      box.hide();
      return -1;
    }
    if (line_buffer[0] == static_cast<char>(key::enter)) {
      box.hide();
      return 0;
    }
    std::string entry = absolute_entry(std::string(line_buffer.data()));
    std::string copy = entry;
    const int entered = enter_path(copy);
    if (entered < 0) {
      box.hide();
      return -1;
    }
    if (entered == 0 && last_char(entry) != '/') entry += '/';
    const std::size_t slash = entry.rfind('/');
    const std::string directory = std::filesystem::path(entry.substr(0, slash + 1)).lexically_normal().string();
    const std::string file_part = entry.substr(slash + 1);
    const std::size_t dot = file_part.rfind('.');
    std::string name = dot == std::string::npos ? file_part : file_part.substr(0, dot);
    std::string extension = dot == std::string::npos ? std::string() : file_part.substr(dot);
    working_directory = directory;
    file_mask = (name.empty() ? std::string("*") : name) + (extension.empty() ? std::string(".BIN") : extension);
    if (!change_directory(directory)) {
      box.deactivate();
      show_message("MESSAGE", "!! Directory not found !!", 0);
      box.hide();
      return 0;
    }
    box.hide();
    if (!image_files(working_directory, file_mask).empty()) return 1;
    show_hint_line(15, "Press any key to continue ....");
    show_message("MESSAGE", not_found_message(file_mask, working_directory).c_str(), 0);
    show_hint_line(15, directory_hint);
  }
}
