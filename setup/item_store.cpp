// The item store: the work file of 360 item records, read and written one field at a time,
// the masked default values, and the store's globals.
#include "setup/item_store.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "platform/process.h"

KORVAX_CLASS* item_store = nullptr;
std::uint16_t record_count = 1;
std::uint8_t menu_entry_count = 0;

namespace {

struct file_closer {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using file_handle = std::unique_ptr<std::FILE, file_closer>;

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
std::string store_open_failure(const std::string& path) {
  const std::size_t slash = path.find_last_of('/');
  return "Can't open file " + (slash == std::string::npos ? path : path.substr(slash + 1)) + " !\n";
}
}  // namespace

KORVAX_CLASS::KORVAX_CLASS(std::string file_name) : path(std::move(file_name)) {
  {
    file_handle created(std::fopen(path.c_str(), "wb"));
    if (!created) shell_fatal(store_open_failure(path));
    for (long i = 0; i < static_cast<long>(store_records) * record_size; ++i) std::fputc(0, created.get());
  }
  file = std::fopen(path.c_str(), "rb+");
  if (!file) shell_fatal(store_open_failure(path));
}

KORVAX_CLASS::~KORVAX_CLASS() {
  if (file) std::fclose(file);
  std::remove(path.c_str());
}

void KORVAX_CLASS::flush() {
  if (file) std::fflush(file);
}

bool KORVAX_CLASS::seek_field(int index, int offset, int width) {
  if (!file || index < 0 || index >= store_records || offset < 0 || width < 0 || offset + width > record_size)
    return false;
  const long position = static_cast<long>(index) * record_size + offset;
  return std::fseek(file, position, SEEK_SET) == 0;
}

void KORVAX_CLASS::read_field(int index, int offset, void* to, int width) {
  std::memset(to, 0, static_cast<std::size_t>(width));
  if (!seek_field(index, offset, width)) return;
  if (std::fread(to, 1, static_cast<std::size_t>(width), file) != static_cast<std::size_t>(width)) std::clearerr(file);
}

void KORVAX_CLASS::write_field(int index, int offset, const void* from, int width) {
  if (!seek_field(index, offset, width)) return;
  if (std::fwrite(from, 1, static_cast<std::size_t>(width), file) != static_cast<std::size_t>(width))
    std::clearerr(file);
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
