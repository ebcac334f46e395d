// The image rebuild: fit test, the new image bytes for each size kind, the temporary output
// with its read-back verification (loader scan, decoder, byte comparison) and the rename.
#include "image/image_rebuild.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <filesystem>
#include <span>
#include <system_error>
#include <vector>

#include "image/image_loader.h"
#include "image/load_progress.h"
#include "lzh/crc16.h"
#include "lzh/lzh.h"
#include "lzh/member_header.h"
#include "platform/file_guard.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/temp_file.h"
#include "ui/path_utils.h"

namespace {

using bytes = std::vector<std::uint8_t>;

constexpr std::uint32_t half_image = 0x20000;

std::uint64_t image_size_of_kind(std::uint8_t kind) {
  switch (kind) {
    case 1: return 0x20000;
    case 2: return 0x40000;
    case 4: return 0x80000;
    default: return 0;
  }
}

// Reads the whole stream; false when a read fails.
bool read_all(const FILE_HANDLE& file, bytes& out) {
  out.clear();
  std::array<std::uint8_t, 1 << 16> chunk{};
  for (;;) {
    const std::size_t got = std::fread(chunk.data(), 1, chunk.size(), file.get());
    out.insert(out.end(), chunk.begin(), chunk.begin() + static_cast<std::ptrdiff_t>(got));
    if (got < chunk.size()) return std::ferror(file.get()) == 0;
  }
}

bool read_work_file(const std::string& path, bytes& out) {
  const FILE_HANDLE file = open_work_file(path, work_access::read);
  return file && read_all(file, out);
}

bool read_input_file(const std::string& path, bytes& out) {
  const FILE_HANDLE file = open_input_file(path);
  return file && read_all(file, out);
}

// A byte of the old image as the loader sees it: erased space past the end of the file.
std::uint8_t old_byte(const bytes& image, std::uint64_t position) {
  return position < image.size() ? image[static_cast<std::size_t>(position)] : 0xFF;
}

std::uint8_t sum_of(const bytes& data) {
  unsigned sum = 0;
  for (const std::uint8_t b : data) sum += b;
  return static_cast<std::uint8_t>(sum & 0xFF);
}

// The end of the rewritten chain in the file: module, checksum byte, the other modules.
std::uint64_t new_chain_end(const image_layout_record& layout, std::uint32_t new_module_length) {
  return std::uint64_t{layout.module_offset} + new_module_length + 1 + layout.others_length;
}

bool front_part_kind(const image_layout_record& layout) {
  return (layout.size_kind == 2 && layout.boot_block_flag) || layout.size_kind == 4;
}

// Writes the bytes to a new file through a temporary one beside `target`.
struct written_file {
  std::string path;  // the temporary file, empty when none exists
  std::string error;
};

// Creates a temporary file in `directory`, writes `data`, flushes it to disk and closes it.
written_file write_temporary(const std::string& directory, std::span<const std::uint8_t> data) {
  written_file out;
  std::string path;
  FILE_HANDLE file(create_temp_file(directory, path));
  if (!file) {
    out.error = "no temporary file in " + directory + ": " + file_error_text(errno);
    return out;
  }
  out.path = path;
  const bool wrote = std::fwrite(data.data(), 1, data.size(), file.get()) == data.size();
  const bool synced = wrote && sync_file(file);
  const int error = errno;
  const bool closed = file.close();
  if (!wrote || !synced || !closed) {
    out.error = "writing " + path + " failed: " + file_error_text(error);
    delete_file(path);
    out.path.clear();
  }
  return out;
}

// The file a name stands for: links followed, so that the file itself is replaced.
std::string replaced_path(const std::string& target) {
  std::error_code error;
  if (!std::filesystem::is_symlink(target, error)) return target;
  const auto real = std::filesystem::canonical(target, error);
  return error ? target : real.string();
}

// Puts a finished temporary file in place of `target`; removes it on failure.
bool replace_with(const std::string& temporary, const std::string& target, std::string& error) {
  if (file_exists(target)) copy_file_mode(target, temporary);
  if (!rename_file(temporary, target)) {
    error = "renaming over " + target + " failed: " + file_error_text(errno);
    delete_file(temporary);
    return false;
  }
  sync_directory(directory_of(target));
  return true;
}

// The fatal exits of the loader's scan and the codec's errors, turned into a failed check
// while the read-back is verified; the loader's hooks and layout are put back afterwards.
struct check_failed {};
void throw_check_failed() { throw check_failed{}; }
void throw_codec_failed(const std::string&) { throw check_failed{}; }
void ignore_codec_message(const std::string&) {}

struct VERIFY_GUARD {
  VERIFY_GUARD()
      : layout(image_layout), cleanup(shell_cleanup_hook), step(load_progress_step), walked(load_chain_walked),
        codec_error(lzh_error_hook), codec_message(lzh_message_hook) {
    shell_cleanup_hook = throw_check_failed;
    load_progress_step = nullptr;
    load_chain_walked = nullptr;
    lzh_error_hook = throw_codec_failed;
    lzh_message_hook = ignore_codec_message;
  }
  ~VERIFY_GUARD() {
    image_layout = layout;
    shell_cleanup_hook = cleanup;
    load_progress_step = step;
    load_chain_walked = walked;
    lzh_error_hook = codec_error;
    lzh_message_hook = codec_message;
  }
  VERIFY_GUARD(const VERIFY_GUARD&) = delete;
  VERIFY_GUARD& operator=(const VERIFY_GUARD&) = delete;

  image_layout_record layout;
  void (*cleanup)();
  void (*step)();
  void (*walked)();
  void (*codec_error)(const std::string&);
  void (*codec_message)(const std::string&);
};

// The loader's own scan of the written file, without its fatal exits.
bool scan_written(const std::string& path, std::uint8_t kind, image_layout_record& found) {
  VERIFY_GUARD guard;
  image_layout = image_layout_record{};
  image_layout.size_kind = kind;
  std::string refusal;
  try {
    if (!scan_image(path, refusal)) return false;
  } catch (const check_failed&) {
    return false;
  }
  found = image_layout;
  return true;
}

// The first member of `archive` decoded by the project's decoder, its CRC checked.
bool decode_module(std::span<const std::uint8_t> archive, bytes& original) {
  VERIFY_GUARD guard;
  original.clear();
  bool decoded = false;
  try {
    open_input_memory(archive.data(), archive.size());
    make_crc_table();
    decoded = read_member_header() && extract_member_data(nullptr, &original) && running_crc == header_crc;
  } catch (const check_failed&) {
    decoded = false;
  }
  close_input();
  return decoded;
}

bool same_range(const bytes& written, std::uint64_t at, const bytes& old, std::uint64_t from, std::uint64_t length) {
  for (std::uint64_t k = 0; k < length; ++k)
    if (old_byte(written, at + k) != old_byte(old, from + k)) return false;
  return true;
}

// What the read-back must show; an empty answer when it does.
std::string verify_written(const rebuild_request& request, const std::string& path, const bytes& expected,
                           const bytes& archive, const bytes& old_image, image_layout_record& found) {
  const image_layout_record& layout = request.layout;
  bytes back;
  if (!read_work_file(path, back)) return "the new image cannot be read back";
  if (back != expected) return "the new image reads back with other bytes than were written";

  if (!scan_written(path, layout.size_kind, found)) return "the loader's scan does not accept the new image";
  const auto new_length = static_cast<std::uint32_t>(archive.size());
  if (found.module_offset != layout.module_offset || found.module_span != new_length + 1 ||
      found.others_length != layout.others_length || found.chain_end != new_length + 1 + layout.others_length ||
      found.boot_block_offset != layout.boot_block_offset || found.boot_block_length != layout.boot_block_length ||
      found.boot_block_flag != layout.boot_block_flag)
    return "the loader's scan finds another layout in the new image";

  const std::uint64_t module = layout.module_offset;
  bytes decoded;
  if (!decode_module(std::span<const std::uint8_t>(back).subspan(static_cast<std::size_t>(module)), decoded))
    return "the new module does not decode";
  bytes original;
  if (!read_work_file(request.original_path, original)) return "original.bin cannot be read";
  if (decoded != original) return "the new module does not decode to original.bin";

  if (old_byte(back, module + new_length) != sum_of(archive)) return "the checksum byte is wrong";
  if (!same_range(back, module + new_length + 1, old_image, module + layout.module_span, layout.others_length))
    return "the other modules differ from the old image's";
  if (!same_range(back, layout.boot_block_offset, old_image, layout.boot_block_offset, layout.boot_block_length))
    return "the boot block differs from the old image's";
  return {};
}

// The new image: the old one with the module, its checksum byte and the other modules
// written from the module's offset, and the erased space behind them up to the old chain's
// end (kind 1: up to the boot block), never into the boot block.
bytes new_image_bytes(const image_layout_record& layout, const bytes& old_image, const bytes& archive) {
  bytes image = old_image;
  const std::uint64_t module = layout.module_offset;
  const std::uint64_t boot_block = std::min<std::uint64_t>(layout.boot_block_offset, image.size());
  std::uint64_t at = module;
  for (const std::uint8_t b : archive) image[static_cast<std::size_t>(at++)] = b;
  image[static_cast<std::size_t>(at++)] = sum_of(archive);
  const std::uint64_t others = module + layout.module_span;
  for (std::uint64_t k = 0; k < layout.others_length; ++k)
    image[static_cast<std::size_t>(at++)] = old_byte(old_image, others + k);
  const std::uint64_t erase_to =
      layout.size_kind == 1 ? boot_block : std::min<std::uint64_t>(module + layout.chain_end, boot_block);
  if (front_part_kind(layout)) image[static_cast<std::size_t>(at++)] = 0xFF;
  for (; at < erase_to; ++at) image[static_cast<std::size_t>(at)] = 0xFF;
  return image;
}

bool write_front_part(const std::string& path, std::span<const std::uint8_t> front) {
  FILE_HANDLE file = open_work_file(path, work_access::create);
  if (!file) return false;
  const bool wrote = std::fwrite(front.data(), 1, front.size(), file.get()) == front.size();
  return file.close() && wrote;
}

// Kind 1: the other modules appended to the archive, as the rebuild's work file keeps them.
bool append_others(const std::string& archive_path, std::span<const std::uint8_t> others) {
  FILE_HANDLE file = open_work_file(archive_path, work_access::update);
  if (!file || std::fseek(file.get(), 0, SEEK_END) != 0) return false;
  const bool wrote = std::fwrite(others.data(), 1, others.size(), file.get()) == others.size();
  return file.close() && wrote;
}

}  // namespace

packed_module pack_module(const std::string& original_path, const std::string& stored_name,
                          const std::string& archive_path, const image_layout_record& layout) {
  packed_module packed;
  const auto measured = [&] {
    const auto length = file_size(archive_path);
    if (!length || *length == 0 || *length > 0xFFFFFFFEu) {
      packed.result = pack_result::archive_missing;
      return false;
    }
    packed.length = static_cast<std::uint32_t>(*length);
    const std::int64_t room = module_room(layout, packed.length);
    packed.result = room >= 0 ? pack_result::fits : pack_result::overflow;
    packed.free_bytes = room >= 0 ? static_cast<std::uint32_t>(room) : 0;
    return true;
  };
  if (!compress_module(original_path, stored_name, archive_path)) return packed;
  if (!measured() || packed.result == pack_result::fits) return packed;
  // The standard archive does not fit: the slower, tighter packing of the same module.
  packed = packed_module{};
  if (!compress_module_tighter(original_path, stored_name, archive_path)) return packed;
  packed.tighter = true;
  measured();
  return packed;
}

std::int64_t module_room(const image_layout_record& layout, std::uint32_t new_module_length) {
  const std::int64_t n = new_module_length;
  const std::int64_t chain = static_cast<std::int64_t>(new_chain_end(layout, new_module_length));
  const std::int64_t boot_block = layout.boot_block_offset;
  const std::int64_t boot_block_length = layout.boot_block_length;
  const std::int64_t half = half_image;
  switch (layout.size_kind) {
    case 1: return std::min(half - boot_block_length - chain, boot_block - chain);
    case 2:
      return std::min(half - boot_block_length - (n + 1), boot_block - chain - (layout.boot_block_flag ? 1 : 0));
    case 4: return boot_block - chain - 1;
    default: return -1;
  }
}

bool module_fits(const image_layout_record& layout, std::uint32_t new_module_length) {
  return module_room(layout, new_module_length) >= 0;
}

rebuild_outcome rebuild_image(const rebuild_request& request) {
  rebuild_outcome outcome;
  const image_layout_record& layout = request.layout;

  bytes archive;
  if (!read_work_file(request.archive_path, archive) || archive.empty() ||
      archive.size() != request.new_module_length) {
    outcome.result = rebuild_result::archive_unreadable;
    return outcome;
  }
  outcome.new_module_length = static_cast<std::uint32_t>(archive.size());
  // The fit was decided where the module was packed; this guard only keeps the bytes of a
  // module that does not fit from ever being assembled.
  if (!module_fits(layout, outcome.new_module_length)) {
    outcome.result = rebuild_result::overflow;
    return outcome;
  }

  bytes old_image;
  if (!read_input_file(request.image_path, old_image) || old_image.size() != image_size_of_kind(layout.size_kind)) {
    outcome.result = rebuild_result::image_unreadable;
    return outcome;
  }
  const bytes image = new_image_bytes(layout, old_image, archive);
  const std::uint64_t chain = new_chain_end(layout, outcome.new_module_length);

  if (front_part_kind(layout) &&
      !write_front_part(request.work_directory + "2MBIOS.BIN",
                        std::span<const std::uint8_t>(image).first(static_cast<std::size_t>(chain)))) {
    outcome.result = rebuild_result::front_part_failed;
    return outcome;
  }

  const std::string target = replaced_path(request.output_path);
  const written_file temporary = write_temporary(directory_of(target), image);
  if (temporary.path.empty()) {
    outcome.result = rebuild_result::output_failed;
    outcome.detail = temporary.error;
    return outcome;
  }
  const std::string failure = verify_written(request, temporary.path, image, archive, old_image, outcome.new_layout);
  if (!failure.empty()) {
    delete_file(temporary.path);
    outcome.result = rebuild_result::not_verified;
    outcome.detail = failure;
    return outcome;
  }
  outcome.new_layout.size_kind = layout.size_kind;
  if (!replace_with(temporary.path, target, outcome.detail)) {
    outcome.result = rebuild_result::output_failed;
    return outcome;
  }
  outcome.result = rebuild_result::written;

  if (layout.size_kind == 1) {
    const auto others = std::span<const std::uint8_t>(image).subspan(archive.size() + 1, layout.others_length);
    if (!append_others(request.archive_path, others)) outcome.detail = "the other modules were not appended to " + request.archive_path;
  }
  return outcome;
}

bool copy_whole_file(const std::string& source, const std::string& target) {
  const auto size = file_size(source);
  if (!size) return false;
  std::string temporary;
  if (!create_temp_file(directory_of(target), temporary).close()) {
    if (!temporary.empty()) delete_file(temporary);
    return false;
  }
  bool whole = copy_file(source, temporary) == 1;
  if (whole) {
    const FILE_HANDLE copy = open_work_file(temporary, work_access::read);
    const auto copied = file_size(temporary);
    whole = copy && copied && *copied == *size && sync_file(copy);
  }
  std::string error;
  if (!whole) {
    delete_file(temporary);
    return false;
  }
  return replace_with(temporary, target, error);
}
