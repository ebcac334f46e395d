// The item store: the work file of 360 item records, read and written one field at a time,
// the masked default values, and the store's globals.
#include "setup/item_store.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_guard.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signal_cleanup.h"

KORVAX_CLASS* item_store = nullptr;
std::uint16_t record_count = 1;
std::uint8_t menu_entry_count = 0;

bool menu_bar_record(int index) { return index >= record_count - menu_entry_count && index < record_count; }

namespace {

constexpr std::array<std::uint16_t, 16> bit_values = {0x0001, 0x0002, 0x0004, 0x0008, 0x0010, 0x0020,
                                                      0x0040, 0x0080, 0x0100, 0x0200, 0x0400, 0x0800,
                                                      0x1000, 0x2000, 0x4000, 0x8000};

// The position of the mask's lowest set bit; 31 for a mask without set bits.
int mask_shift(std::uint16_t mask) {
  for (int s = 0; s < 16; ++s)
    if (mask & bit_values[static_cast<std::size_t>(s)]) return s;
  return 31;
}

}  // namespace

std::uint16_t masked_value(std::uint16_t word, std::uint16_t mask) {
  const int s = mask_shift(mask);
  if (s >= 16) return 0;  // shift 31: nothing of a 16-bit word is left
  return static_cast<std::uint16_t>(word >> s);
}

std::uint16_t store_masked_value(std::uint16_t value, std::uint16_t mask) {
  const int s = mask_shift(mask);
  if (s >= 16) return 0;
  return static_cast<std::uint16_t>(static_cast<std::uint32_t>(value) << s);
}

// The message names the work file as the program knows it, "korvax.tmp", without the
// directory in front of it.
namespace {
constexpr const char* store_in_use_text = "korvax.tmp is in use by another KorVax6 in this directory !\n";

std::string store_open_failure(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return "Can't open file " + (slash == std::string::npos ? path : path.substr(slash + 1)) + " !\n";
}

// A store that is not whole (a full disk, a file planted at its name) would hand out zeros
// for the records it lost: the run ends with the store's message and a failure code.
[[noreturn]] void store_failure(const std::string& path) { work_file_fatal(store_open_failure(path)); }
}  // namespace

KORVAX_CLASS::KORVAX_CLASS(std::string file_name) : path(std::move(file_name)) {
  // A second editor in the same directory would empty the first one's records (and its
  // end would delete them): the file is locked before it is emptied, and a second editor
  // is refused. A file that cannot be opened at all fails below with its own message.
  if (!take_file_lock(path) && errno == EWOULDBLOCK) {
    std::fputs(store_in_use_text, stdout);
    exit_program(1);
  }
  // One open, for reading and writing: never through a link, never a FIFO or device. The
  // file is registered for deletion on a stop signal as soon as it is this object's own
  // (a refused name is never deleted), with the stop signals held back in between.
  hold_stop_signals();
  file = open_work_file(path, work_access::create);
  if (file) signal_slot = remove_on_signal(path);
  release_stop_signals();
  if (!file) {
    if (is_work_file_refusal(errno)) store_failure(path);
    shell_fatal(store_open_failure(path));
  }
  // A store cut short at its making is this object's own file: it goes before the exit,
  // since an object that was never made is never destroyed.
  bool whole = true;
  const long length = static_cast<long>(store_records) * record_size;
  for (long i = 0; whole && i < length; ++i) whole = std::fputc(0, file.get()) != EOF;
  if (!whole || std::fflush(file.get()) != 0) {
    file.reset();
    std::remove(path.c_str());
    forget_on_signal(signal_slot);
    store_failure(path);
  }
}

KORVAX_CLASS::~KORVAX_CLASS() {
  // The file goes at once, so what its close answers no longer matters.
  file.reset();
  std::remove(path.c_str());
  forget_on_signal(signal_slot);
  release_file_lock(path);
}

void KORVAX_CLASS::flush() {
  if (file && std::fflush(file.get()) != 0) store_failure(path);
}

bool KORVAX_CLASS::seek_field(int index, int offset, int width) {
  if (!file || index < 0 || index >= store_records || offset < 0 || width < 0 || offset + width > record_size)
    return false;
  const long position = static_cast<long>(index) * record_size + offset;
  if (std::fseek(file.get(), position, SEEK_SET) != 0) store_failure(path);
  return true;
}

void KORVAX_CLASS::read_field(int index, int offset, void* to, int width) {
  std::memset(to, 0, static_cast<std::size_t>(width));
  if (!seek_field(index, offset, width)) return;
  // Every field lies inside the 224,640 bytes written at construction.
  if (std::fread(to, 1, static_cast<std::size_t>(width), file.get()) != static_cast<std::size_t>(width))
    store_failure(path);
}

void KORVAX_CLASS::write_field(int index, int offset, const void* from, int width) {
  if (!seek_field(index, offset, width)) return;
  if (std::fwrite(from, 1, static_cast<std::size_t>(width), file.get()) != static_cast<std::size_t>(width))
    store_failure(path);
}

unsigned KORVAX_CLASS::read_number(int index, int offset, int width) {
  std::array<std::uint8_t, 2> bytes{};
  read_field(index, offset, bytes.data(), width);
  return width == 1 ? bytes[0] : static_cast<unsigned>(bytes[0] | (bytes[1] << 8));
}

void KORVAX_CLASS::write_number(int index, int offset, int width, unsigned value) {
  const std::array<std::uint8_t, 2> bytes = {static_cast<std::uint8_t>(value & 0xFF),
                                             static_cast<std::uint8_t>((value >> 8) & 0xFF)};
  write_field(index, offset, bytes.data(), width);
}

// Writes a whole text field: the text up to its terminator (at most the field's width),
// then zeros; a text longer than the field fills it without a terminator.
void KORVAX_CLASS::write_text(int index, int offset, int width, const char* text) {
  std::array<char, 256> field{};
  for (int k = 0; text && k < width && text[k] != 0; ++k) field[static_cast<std::size_t>(k)] = text[k];
  write_field(index, offset, field.data(), width);
}

void KORVAX_CLASS::read_record(int index) { read_field(index, 0, record_buffer.data(), record_size); }

void KORVAX_CLASS::write_record(int index, item_record record) {
  write_field(index, 0, record.data(), record_size);
}

void KORVAX_CLASS::read_text(int index, int offset, int width, char* buffer, std::size_t buffer_size) {
  const std::size_t length = std::min(static_cast<std::size_t>(width), buffer_size);
  read_field(index, offset, buffer, static_cast<int>(length));
  if (length < buffer_size) buffer[length] = 0;
}

std::uint8_t KORVAX_CLASS::read_text_char(int index, int offset, int width, int k) {
  if (k < 0 || k >= width) return 0;
  return static_cast<std::uint8_t>(read_number(index, offset + k, 1));
}

void KORVAX_CLASS::write_text_char(int index, int offset, int width, int k, std::uint8_t c) {
  if (k < 0 || k >= width) return;
  write_number(index, offset + k, 1, c);
}
