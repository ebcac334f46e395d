// The headless steps of loading an image: size kind, boot-block flag, the scan of the
// module chain and boot block, the 2MBIOS.BIN window, extraction and the F000 image.
#include "image/image_loader.h"

#include <algorithm>
#include <cerrno>
#include <limits>

#include "image/f000_image.h"
#include "image/image_reader.h"
#include "image/load_progress.h"
#include "lzh/lzh.h"
#include "platform/files.h"
#include "platform/process.h"

namespace {
constexpr const char* not_compressed_text = "!! Not compressed Zarel binary code !!";
constexpr const char* version_refusal_text = "!! BIOS version not 6.0 !!";
constexpr const char* size_refusal_text = "!! Not a 128, 256 or 512 KB image !!";
constexpr std::string_view boot_block_marker = "*BBSS*";
constexpr std::uint32_t module_window_length = 0x20000;
constexpr std::uint16_t system_module_segment = 0x5000;
constexpr const char* work_file_refusal_text = "!! Work file can't be loaded !!";
// The firmware decompresses the system BIOS module to 5000:0000 in the first megabyte,
// so a larger original size can only come from a damaged header.
constexpr std::uint32_t largest_system_module = 0x100000;

// True, with the refusal text, when what stands at the work file's name is something the
// work-file opens refuse (a symbolic link, a second link, a FIFO, a device, a directory).
// A missing file, or one the load may not write, is left to the open that makes it.
bool hostile_work_file(const std::string& work_directory, const std::string& name, std::string& refusal) {
  errno = 0;
  if (open_work_file(work_directory + name, work_access::read)) return false;
  if (!is_work_file_refusal(errno)) return false;
  refusal = "!! Work file " + name + " " + file_error_text(errno) + " !!";
  return true;
}

std::uint32_t saturate32(std::uint64_t value) {
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(value, std::numeric_limits<std::uint32_t>::max()));
}

bool method_starts_lh(byte_source& source, std::uint64_t member) {
  return byte_at(source, member + 2) == '-' && byte_at(source, member + 3) == 'l' && byte_at(source, member + 4) == 'h';
}

// Kind 4: the first 64 KB boundary holding a member that the firmware loads at 5000:0.
bool find_system_module(byte_source& source, std::uint32_t& offset) {
  for (std::uint32_t d = 0; d <= 0x80000; d += 0x10000) {
    load_step();
    if (!method_starts_lh(source, d)) continue;
    if (byte_at(source, d + 17) == (system_module_segment & 0xFF) && byte_at(source, d + 18) == (system_module_segment >> 8)) {
      offset = d;
      return true;
    }
  }
  return false;
}
}  // namespace

std::uint8_t size_kind_for(std::uint64_t file_size) {
  switch (file_size) {
    case 0x20000: return 1;
    case 0x40000: return 2;
    case 0x80000: return 4;
    default: return 0;
  }
}

const char* size_kind_label(std::uint8_t size_kind) {
  switch (size_kind) {
    case 1: return "1M";
    case 2: return "2M";
    case 4: return "4M";
    default: return "";
  }
}

bool read_boot_block_flag(const std::string& path) {
  byte_source source;
  if (!open_byte_source(source, path)) return false;
  const std::uint64_t size = file_size(path).value_or(source.size);
  // The boot block lies in the last 48 KB; a smaller file is searched from its start.
  const std::uint64_t start = size > 0xC000 ? size - 0xC000 : 0;
  const std::int64_t after = search_marker(source, start, boot_block_marker, size);
  if (after < 0) return false;
  return byte_at(source, static_cast<std::uint64_t>(after) + 20) == 0x99;
}

bool scan_image(const std::string& path, std::string& refusal) {
  refusal.clear();
  image_layout.module_span = 0;
  image_layout.chain_end = 0;
  image_layout.others_length = 0;
  image_layout.boot_block_offset = 0;
  image_layout.boot_block_length = 0;

  image_layout.boot_block_flag = read_boot_block_flag(path);
  load_step();
  byte_source source;
  if (!open_byte_source(source, path)) shell_fatal("File " + path + " open error !\n");

  const std::uint8_t kind = image_layout.size_kind;
  image_layout.module_offset = 0;
  if (kind == 2) {
    image_layout.module_offset = image_layout.boot_block_flag ? 0 : 0x20000;
  } else if (kind == 4) {
    std::uint32_t offset = 0;
    if (!find_system_module(source, offset)) {
      refusal = not_compressed_text;
      return false;
    }
    image_layout.module_offset = offset;
  }

  // Member test. Sizes are unsigned; the walk below runs in 64 bits so that a damaged
  // size can neither wrap around nor stop it from advancing.
  const std::uint64_t module = image_layout.module_offset;
  if (!method_starts_lh(source, module)) {
    refusal = not_compressed_text;
    return false;
  }
  const std::uint64_t module_span = std::uint64_t{byte_at(source, module)} + 4 + dword_at(source, module + 7);
  image_layout.module_span = saturate32(module_span);
  // A file of another size is examined as a 1M image up to here and then refused.
  if (kind != 1 && kind != 2 && kind != 4) return false;

  // Walk the chain: every entry spans at least 3 bytes, and bytes past the end of the
  // file read as 0xFF, so the walk always ends.
  std::uint64_t chain_end = module_span;
  std::uint64_t others_length = 0;
  for (;;) {
    load_step();
    const std::uint64_t entry = module + chain_end;
    bool erased = true;
    for (std::uint64_t k = 0; k < 6 && erased; ++k) erased = byte_at(source, entry + k) == 0xFF;
    if (erased) break;
    const std::uint64_t span = std::uint64_t{byte_at(source, entry)} + 3 + dword_at(source, entry + 7);
    others_length += span;
    chain_end += span;
  }
  image_layout.chain_end = saturate32(chain_end);
  image_layout.others_length = saturate32(others_length);
  chain_walked();

  // Search the boot block marker from 11 bytes past the chain's end, six bytes at a
  // time, stepping back whenever a '*' stands in the second to sixth byte of a window.
  const std::int64_t last_start = static_cast<std::int64_t>(source.size) - 6;
  std::uint64_t position = module + chain_end + 11;
  for (;;) {
    load_step();
    if (position > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()) ||
        static_cast<std::int64_t>(position) > last_start)
      shell_fatal("Boot Block not found !\n");
    std::array<std::uint8_t, 6> window{};
    for (std::size_t k = 0; k < window.size(); ++k) window[k] = byte_at(source, position + k);
    if (std::equal(window.begin(), window.end(), boot_block_marker.begin(),
                   [](std::uint8_t a, char b) { return a == static_cast<std::uint8_t>(b); }))
      break;
    const bool star = std::find(window.begin() + 1, window.end(), '*') != window.end();
    position += star ? 1 : 6;
  }

  const std::uint16_t start_word = word_at(source, position + 10);
  const std::uint64_t last_64k = source.size > 0x10000 ? source.size - 0x10000 : 0;
  const std::uint64_t boot_block = std::min<std::uint64_t>(last_64k + start_word, source.size);
  image_layout.boot_block_offset = saturate32(boot_block);
  image_layout.boot_block_length = saturate32(source.size - boot_block);
  return true;
}

void copy_module_window(const std::string& image_path, const std::string& window_path) {
  byte_source source;
  if (!open_byte_source(source, image_path)) shell_fatal("Can't open file " + image_path + "!\n");
  const std::string window_failure = "Can't open file " + window_path + " !\n";
  FILE_HANDLE window = open_work_file(window_path, work_access::create);
  if (!window) {
    if (is_work_file_refusal(errno)) work_file_fatal(window_failure);
    shell_fatal(window_failure);
  }
  std::array<std::uint8_t, 4096> chunk{};
  for (std::uint32_t done = 0; done < module_window_length; done += chunk.size()) {
    for (std::size_t k = 0; k < chunk.size(); ++k)
      chunk[k] = byte_at(source, std::uint64_t{image_layout.module_offset} + done + k);
    // A window cut short (a full disk) would be extracted as if it were whole.
    if (std::fwrite(chunk.data(), 1, chunk.size(), window.get()) != chunk.size()) work_file_fatal(window_failure);
  }
  if (!window.close()) work_file_fatal(window_failure);
}

void fill_f000_image(const std::string& original_path) {
  byte_source source;
  if (!open_work_byte_source(source, original_path)) {
    if (is_work_file_refusal(errno)) work_file_fatal("\nFile ORIGINAL.TMP can't open");
    shell_fatal("\nFile ORIGINAL.TMP can't open");
  }
  for (std::size_t k = 0; k < f000_image.size(); ++k) f000_image[k] = byte_at(source, 0x10000 + k);
}

bool check_bios_version(std::string& refusal) {
  if (f000_image[0xE075] == '6' || f000_image[0xE076] == '.') return true;
  refusal = version_refusal_text;
  return false;
}

namespace {
// (W(high) - W(low) - 3) / 2 in 16 bits, the division signed and truncating toward
// zero, the low 8 bits kept.
std::uint8_t last_table_index(std::uint16_t low, std::uint16_t high) {
  const auto difference = static_cast<std::uint16_t>(f000_word(high) - f000_word(low) - 3);
  const int quotient = static_cast<std::int16_t>(difference) / 2;
  return static_cast<std::uint8_t>(quotient & 0xFF);
}
}  // namespace

void compute_derived_values() {
  // Taken afresh from every image, so a second load never keeps the first one's values.
  pm_table_index = last_table_index(0xFE74, 0xFE76);
  auto_table_index = last_table_index(0xF863, 0xF865);
  image_word_0018 = f000_word(0x0018);
}

void reset_image_layout() {
  image_layout.size_kind = 0;
  image_layout.module_span = 0;
  image_layout.new_module_length = 0;
  image_layout.others_length = 0;
  image_layout.chain_end = 0;
  image_layout.boot_block_length = 0;
  image_layout.boot_block_offset = 0;
}

bool check_before_extraction(const std::string& image_path, const std::string& work_directory,
                             std::string& refusal) {
  // The load rewrites original.bin, and 2MBIOS.BIN for the larger kinds; an image that is
  // one of them would be cut short while it is read.
  const bool windowed = image_layout.size_kind == 2 || image_layout.size_kind == 4;
  if (is_same_file(image_path, work_directory + "original.bin") ||
      (windowed && is_same_file(image_path, work_directory + "2MBIOS.BIN"))) {
    refusal = work_file_refusal_text;
    return false;
  }
  // A link or FIFO planted at a work file's name is refused here, where the user can still
  // go on; the opens that write the work files refuse it again should it appear later.
  if (windowed && hostile_work_file(work_directory, "2MBIOS.BIN", refusal)) return false;
  if (hostile_work_file(work_directory, "original.bin", refusal)) return false;
  byte_source source;
  if (!open_byte_source(source, image_path)) shell_fatal("File " + image_path + " open error !\n");
  std::uint32_t original_size = 0;
  for (int k = 3; k >= 0; --k)
    original_size = (original_size << 8) | byte_at(source, std::uint64_t{image_layout.module_offset} + 11 + k);
  if (original_size > largest_system_module) {
    refusal = not_compressed_text;
    return false;
  }
  return true;
}

load_result load_image_at(const std::string& image_path, const std::string& work_directory) {
  load_result result;
  const std::size_t slash = image_path.rfind('/');
  image_file_name = slash == std::string::npos ? image_path : image_path.substr(slash + 1);
  reset_image_layout();
  image_layout.size_kind = size_kind_for(file_size(image_path).value_or(0));
  if (!scan_image(image_path, result.refusal)) {
    // The scan refuses only a file of another size without a text: it gets one here, so
    // that the user is told why the file was not loaded.
    result.stop = result.refusal.empty() ? load_stop::size : load_stop::scan;
    if (result.stop == load_stop::size) result.refusal = size_refusal_text;
    return result;
  }
  if (!check_before_extraction(image_path, work_directory, result.refusal)) {
    result.stop = load_stop::before_extraction;
    return result;
  }

  std::string source = image_path;
  if (image_layout.size_kind == 2 || image_layout.size_kind == 4) {
    source = work_directory + "2MBIOS.BIN";
    copy_module_window(image_path, source);
  }
  const std::string original = work_directory + "original.bin";
  extract_system_module(source, original);
  fill_f000_image(original);
  if (!check_bios_version(result.refusal)) {
    result.stop = load_stop::version;
    return result;
  }
  compute_derived_values();
  return result;
}
