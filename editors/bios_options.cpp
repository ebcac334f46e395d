// The BIOS options box (eleven rows) and the install options box (seven on/off rows): one
// row table per box, a working copy of the values while the box is open, write-back on Esc.
#include "editors/bios_options.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>

#include "editors/editor_colours.h"
#include "image/f000_image.h"
#include "platform/keyboard.h"
#include "ui/hint_texts.h"
#include "ui/input_box.h"
#include "ui/screen.h"
#include "ui/screen_cells.h"
#include "ui/shadow_block.h"

namespace {

enum class option_kind : std::uint8_t { flag, password, retry_count, delay_count, setup_colour, post_colour, revision };

struct option_row {
  const char* label;
  option_kind kind;
  std::uint16_t offset;  // in the F000 image
  std::uint8_t bit;      // flag rows
  const char* clear_text;
  const char* set_text;
};

constexpr const char* enabled_text = "Enabled ";
constexpr const char* disabled_text = "Disabled";

constexpr std::array<option_row, 11> bios_option_rows{{
    {"Num-Lock on 101 Keyboard  : XXX on Power up", option_kind::flag, 0xFFE2, 0, "ON ", "OFF"},
    {"Floppy Speed Switching    :", option_kind::flag, 0xFFE8, 1, enabled_text, disabled_text},
    {"Security Default Password :", option_kind::password, 0, 0, nullptr, nullptr},
    {"Security Number of Rerey  :", option_kind::retry_count, 0xEC68, 0, nullptr, nullptr},
    {"PIE wait for FDD          :", option_kind::flag, 0xFFEA, 7, enabled_text, disabled_text},
    {"Power on delay count      : XXXXX (maximum = 65535)", option_kind::delay_count, 0xFEA8, 0, nullptr, nullptr},
    {"Setup default color value : XX (maximum = 15)", option_kind::setup_colour, 0xFEAA, 0, nullptr, nullptr},
    {"Post default color value  : XX (maximum = 15)", option_kind::post_colour, 0xFEAA, 0, nullptr, nullptr},
    {"Post color option         :", option_kind::flag, 0xFEAB, 0, "Post default ", "Setup setting"},
    {"Updata revision number    :", option_kind::revision, 0, 0, nullptr, nullptr},
    {"PCI configuration display :", option_kind::flag, 0xFFEC, 1, enabled_text, disabled_text},
}};

// Bits 2 to 7 of 0xFFEC here, bit 1 in the BIOS options box, bit 0 in neither.
constexpr std::array<option_row, 7> install_option_rows{{
    {"DRAM parity check            :", option_kind::flag, 0xFFEC, 2, enabled_text, disabled_text},
    {"Keylock checking             :", option_kind::flag, 0xFFEC, 3, enabled_text, disabled_text},
    {"Onboard E000h video ROM scan :", option_kind::flag, 0xFFEC, 4, disabled_text, enabled_text},
    {"Onboard C000h video ROM scan :", option_kind::flag, 0xFFEC, 5, disabled_text, enabled_text},
    {"Manufacture loop checking    :", option_kind::flag, 0xFFEC, 6, enabled_text, disabled_text},
    {"PS2 mouse support            :", option_kind::flag, 0xFFEC, 7, disabled_text, enabled_text},
    {"Novell HDD work around       :", option_kind::flag, 0xFFE9, 0, disabled_text, enabled_text},
}};

struct option_box_layout {
  const char* title;
  std::uint8_t left, top, right, bottom;
  std::uint8_t label_column, value_column, first_row;
  std::span<const option_row> rows;
};

// What the password row's Edit box took, for the rest of the run; it never reaches the image.
std::array<char, 9> typed_password{"????????"};

// The working copy of the open box: one value per row (a flag's state, a count, a colour).
std::array<unsigned, 11> option_values{};

unsigned read_option(const option_row& row) {
  switch (row.kind) {
    case option_kind::flag: return (f000_image[row.offset] >> row.bit) & 1u;
    case option_kind::retry_count: return f000_image[row.offset];
    case option_kind::delay_count: return f000_word(row.offset);
    case option_kind::setup_colour: return f000_image[row.offset] & 0x0Fu;
    case option_kind::post_colour: return f000_image[row.offset] >> 4;
    case option_kind::password:
    case option_kind::revision: return 0;
  }
  return 0;
}

void write_option(const option_row& row, unsigned value) {
  std::uint8_t& byte = f000_image[row.offset];
  switch (row.kind) {
    case option_kind::flag: {
      const auto bit = static_cast<std::uint8_t>(1u << row.bit);
      byte = static_cast<std::uint8_t>(value != 0 ? byte | bit : byte & ~bit);
      break;
    }
    case option_kind::retry_count: byte = static_cast<std::uint8_t>(value); break;
    case option_kind::delay_count: set_f000_word(row.offset, static_cast<std::uint16_t>(value)); break;
    case option_kind::setup_colour: byte = static_cast<std::uint8_t>((byte & 0xF0) | (value & 0x0F)); break;
    case option_kind::post_colour: byte = static_cast<std::uint8_t>((byte & 0x0F) | ((value & 0x0F) << 4)); break;
    case option_kind::password:
    case option_kind::revision: break;
  }
}

// The value text of a row: fixed-width digits, or the text of the flag's state. A retry
// byte above 99 found in an image is shown as it is, with its third digit.
std::string option_text(const option_row& row, unsigned value) {
  std::array<char, 8> digits{};
  switch (row.kind) {
    case option_kind::flag: return value != 0 ? row.set_text : row.clear_text;
    case option_kind::password: return "********";
    case option_kind::revision: return "00";
    case option_kind::delay_count: std::snprintf(digits.data(), digits.size(), "%05u", value); break;
    case option_kind::retry_count:
    case option_kind::setup_colour:
    case option_kind::post_colour: std::snprintf(digits.data(), digits.size(), "%02u", value); break;
  }
  return digits.data();
}

// The widest text a row can show: a retry count may have three digits.
int widest_text(const option_row& row) { return row.kind == option_kind::retry_count ? 3 : 0; }

// Writes row i's value text at the value column, highlighted or plain; cells that a wider
// text of the row covered before are blanked.
void show_option_value(const option_box_layout& box, int i, bool highlighted) {
  const option_row& row = box.rows[static_cast<std::size_t>(i)];
  const std::string text = option_text(row, option_values[static_cast<std::size_t>(i)]);
  const int y = box.first_row + i;
  put_editor_text(highlighted ? cursor_cell_colours() : plain_cell_colours(), box.value_column, y, text.c_str());
  for (int x = static_cast<int>(text.size()); x < widest_text(row); ++x)
    put_editor_text(plain_cell_colours(), box.value_column + x, y, " ");
}

// Enter, "+" (step 1) and "-" (step -1) on row i.
void change_option(const option_box_layout& box, int i, int step, bool enter) {
  const option_row& row = box.rows[static_cast<std::size_t>(i)];
  unsigned& value = option_values[static_cast<std::size_t>(i)];
  auto wrap = [&](unsigned last) {
    if (step > 0) {
      value = value >= last ? 0 : value + 1;
    } else {
      // A value above the range (a retry byte above 99 in the image) comes back to its top.
      value = value == 0 || value > last ? last : value - 1;
    }
  };
  switch (row.kind) {
    case option_kind::flag: value ^= 1u; break;
    case option_kind::retry_count: wrap(99); break;
    case option_kind::delay_count: wrap(65535); break;
    case option_kind::setup_colour:
    case option_kind::post_colour: wrap(15); break;
    case option_kind::password:
      if (enter) {
        edit_text_box("", 30, 11, 8);
        if (line_buffer[0] != key::escape && line_buffer[0] != key::enter) {
          typed_password.fill(0);
          const std::size_t length = std::min(std::strlen(line_buffer.data()), typed_password.size() - 1);
          std::memcpy(typed_password.data(), line_buffer.data(), length);
        }
      }
      break;
    case option_kind::revision: break;
  }
}

void run_option_box(const option_box_layout& box) {
  SHADOW_BLOCK window(box.title, box.left, box.top, box.right, box.bottom, 3, 15, 15);
  const int rows = static_cast<int>(box.rows.size());
  for (int i = 0; i < rows; ++i) option_values[static_cast<std::size_t>(i)] = read_option(box.rows[static_cast<std::size_t>(i)]);

  window.show(0);
  for (int i = 0; i < rows; ++i) {
    put_string_cell(editor_label_colour(), box.label_column, box.first_row + i, box.rows[static_cast<std::size_t>(i)].label);
    show_option_value(box, i, false);
  }
  int current = 0;
  show_option_value(box, current, true);
  show_hint_line(15, modify_value_hint);

  for (;;) {
    const std::uint8_t key = read_key();
    if (key == key::extended) {
      const std::uint8_t code = read_key();
      show_option_value(box, current, false);
      if (code == scan::up) current = current == 0 ? rows - 1 : current - 1;
      if (code == scan::down) current = current == rows - 1 ? 0 : current + 1;
      show_option_value(box, current, true);
    } else if (key == key::enter || key == '+' || key == '-') {
      change_option(box, current, key == '-' ? -1 : 1, key == key::enter);
      show_option_value(box, current, true);
    } else if (key == key::escape) {
      break;
    }
  }

  for (int i = 0; i < rows; ++i) write_option(box.rows[static_cast<std::size_t>(i)], option_values[static_cast<std::size_t>(i)]);
  window.hide();
  show_hint_line(15, main_hint);
}
}  // namespace

void edit_bios_options() {
  run_option_box({"Change BIOS Options", 8, 7, 62, 19, 10, 38, 8, bios_option_rows});
}

void edit_install_options() {
  run_option_box({"Change Install Options", 19, 10, 61, 18, 21, 52, 11, install_option_rows});
}
