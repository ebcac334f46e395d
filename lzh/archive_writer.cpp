// Writing the one-member archive of a module: the member header, the encoded (or stored)
// data, the end mark, all in a temporary file that replaces the archive when complete.
#include "lzh/archive_writer.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <memory>

#include "lzh/crc16.h"
#include "lzh/lh5_best_encoder.h"
#include "lzh/lh5_encoder.h"
#include "lzh/load_address.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signal_cleanup.h"
#include "platform/temp_file.h"

namespace {
constexpr std::size_t copy_piece = 8192;

// The archive under construction, for the exit hook: an exit during compression closes it
// and deletes the temporary file.
FILE_HANDLE archive_in_progress;
std::string temp_in_progress;
int temp_signal_slot = -1;  // the temporary file among the paths a stop signal deletes
bool exit_hook_registered = false;

// The stdio buffers of the input being packed and of the archive: 64 KB each instead of the
// default 4 KB, so that a module is read and written in a few system calls. Set before the
// stream's first read or write; one input and one archive are open at a time.
constexpr std::size_t stream_buffer_size = 1 << 16;
std::array<char, stream_buffer_size> input_stream_buffer;
std::array<char, stream_buffer_size> archive_stream_buffer;

void remove_unfinished_archive() {
  archive_in_progress.reset();
  if (!temp_in_progress.empty()) {
    delete_file(temp_in_progress);
    temp_in_progress.clear();
  }
  forget_on_signal(temp_signal_slot);
  temp_signal_slot = -1;
}

void put16(std::vector<std::uint8_t>& body, std::size_t at, std::uint16_t value) {
  body[at] = static_cast<std::uint8_t>(value);
  body[at + 1] = static_cast<std::uint8_t>(value >> 8);
}

void put32(std::vector<std::uint8_t>& body, std::size_t at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) body[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

member_fields initial_fields(std::size_t name_length, const std::string& stored_name) {
  member_fields fields;
  fields.name_length = name_length;
  fields.stored_name = stored_name;
  const load_address address = parse_load_address(member_load_address);
  fields.load_segment = address.segment;
  fields.load_offset = address.offset;
  return fields;
}

long tell_or_fail(std::FILE* file) {
  const long at = std::ftell(file);
  if (at < 0) codec_fatal("Can't write");
  return at;
}

void seek_or_fail(std::FILE* file, long at, int whence) {
  if (std::fseek(file, at, whence) != 0) codec_fatal("Can't write");
}

void write_bytes(std::FILE* file, const std::vector<std::uint8_t>& bytes) {
  std::fwrite(bytes.data(), 1, bytes.size(), file);  // errors show in ferror at the end
}
}  // namespace

std::size_t member_name_length(const std::string& input_path) {
  const std::size_t slash = input_path.find_last_of('/');
  const std::size_t n = slash == std::string::npos ? input_path.size() : input_path.size() - slash - 1;
  return n < max_member_name_length ? n : max_member_name_length;
}

std::vector<std::uint8_t> member_header_bytes(const member_fields& fields) {
  const std::size_t n = fields.name_length < max_member_name_length ? fields.name_length : max_member_name_length;
  const std::size_t h = 25 + n;
  // The size and checksum bytes come first, then the h bytes the checksum covers, all in one
  // buffer of its final size.
  constexpr std::size_t b = 2;
  std::vector<std::uint8_t> header(b + h, 0);
  const char method[5] = {'-', 'l', 'h', fields.method_digit, '-'};
  for (std::size_t i = 0; i < 5; ++i) header[b + i] = static_cast<std::uint8_t>(method[i]);
  put32(header, b + 5, fields.compressed_size);
  put32(header, b + 9, fields.original_size);
  put16(header, b + 13, fields.load_offset);
  put16(header, b + 15, fields.load_segment);
  header[b + 17] = 0x20;  // attribute
  header[b + 18] = 0x01;  // header level
  header[b + 19] = static_cast<std::uint8_t>(n);
  // The first n bytes of the stored name, never past its end; the rest stays zero.
  for (std::size_t i = 0; i < n && i < fields.stored_name.size(); ++i)
    header[b + 20 + i] = static_cast<std::uint8_t>(fields.stored_name[i]);
  put16(header, b + h - 5, fields.crc);
  header[b + h - 3] = 0x20;  // operating-system identifier; a zero next-extension size follows
  std::uint8_t sum = 0;
  for (std::size_t i = b; i < header.size(); ++i) sum = static_cast<std::uint8_t>(sum + header[i]);
  header[0] = static_cast<std::uint8_t>(h);
  header[1] = sum;
  return header;
}

std::vector<std::uint8_t> build_member(std::span<const std::uint8_t> data, std::size_t name_length,
                                       const std::string& stored_name, member_packing packing) {
  member_fields fields = initial_fields(name_length, stored_name);
  encode_result result;
  std::vector<std::uint8_t> packed =
      packing == member_packing::tighter ? encode_buffer_best(data, result) : encode_buffer(data, result);
  if (result.unpackable) {
    fields.method_digit = '0';
    packed.assign(data.begin(), data.end());
    make_crc_table();
    fields.crc = update_crc(0, data.data(), data.size());
    fields.original_size = static_cast<std::uint32_t>(data.size());
    fields.compressed_size = fields.original_size;
  } else {
    fields.crc = result.crc;
    fields.original_size = result.original_size;
    fields.compressed_size = result.compressed_size;
  }
  std::vector<std::uint8_t> member = member_header_bytes(fields);
  member.insert(member.end(), packed.begin(), packed.end());
  return member;
}

bool add_member(std::FILE* archive, const std::string& input_path, const std::string& stored_name,
                member_encoder encoder) {
  FILE_HANDLE input = open_input_file(input_path);
  if (!input) {
    std::fprintf(stderr, "Can't open %s\n", input_path.c_str());
    return false;
  }
  member_fields fields = initial_fields(member_name_length(input_path), stored_name);
  const long header_position = tell_or_fail(archive);
  write_bytes(archive, member_header_bytes(fields));  // again with the final values below
  const long data_position = tell_or_fail(archive);

  std::FILE* in = input.get();
  std::setvbuf(in, input_stream_buffer.data(), _IOFBF, input_stream_buffer.size());
  const encoder_source source = [in](std::uint8_t* data, std::size_t length) {
    return std::fread(data, 1, length, in);
  };
  const encoder_sink sink = [archive](const std::uint8_t* data, std::size_t length) {
    std::fwrite(data, 1, length, archive);
  };
  encode_result result;
  if (encoder == nullptr || !encoder(in, input_path, sink, result)) encode(source, sink, result);
  fields.crc = result.crc;
  fields.original_size = result.original_size;
  fields.compressed_size = result.compressed_size;

  if (result.unpackable) {
    // Stored: the input again from its start, over what the encoder had written.
    fields.method_digit = '0';
    std::rewind(in);
    seek_or_fail(archive, data_position, SEEK_SET);
    fields.original_size = 0;
    fields.crc = 0;
    std::array<std::uint8_t, copy_piece> piece{};
    std::size_t got;
    while ((got = std::fread(piece.data(), 1, piece.size(), in)) != 0) {
      std::fwrite(piece.data(), 1, got, archive);
      fields.original_size += static_cast<std::uint32_t>(got);
      fields.crc = update_crc(fields.crc, piece.data(), got);
    }
    fields.compressed_size = fields.original_size;
  }
  // A read error would otherwise pass a shortened module off as the whole one.
  if (std::ferror(in)) codec_fatal("Can't read");
  input.reset();

  seek_or_fail(archive, header_position, SEEK_SET);
  write_bytes(archive, member_header_bytes(fields));
  seek_or_fail(archive, 0, SEEK_END);
  return true;
}

bool compress_module(const std::string& input_path, const std::string& stored_name, const std::string& archive_path) {
  return compress_archive(input_path, stored_name, archive_path, nullptr);
}

bool compress_module_tighter(const std::string& input_path, const std::string& stored_name,
                             const std::string& archive_path) {
  return compress_archive(input_path, stored_name, archive_path, best_member_encoder);
}

bool compress_archive(const std::string& input_path, const std::string& stored_name, const std::string& archive_path,
                      member_encoder encoder) {
  const std::size_t slash = archive_path.find_last_of('/');
  const std::string directory = slash == std::string::npos ? std::string() : archive_path.substr(0, slash + 1);
  std::string temp_path;
  // Made and registered for deletion on a stop signal with the stop signals held back, so
  // that no signal in between leaves it behind.
  hold_stop_signals();
  archive_in_progress = create_temp_file(directory, temp_path);
  if (archive_in_progress) temp_signal_slot = remove_on_signal(temp_path);
  release_stop_signals();
  if (!archive_in_progress) codec_fatal("Can't open temporary file");
  std::FILE* const archive = archive_in_progress.get();
  std::setvbuf(archive, archive_stream_buffer.data(), _IOFBF, archive_stream_buffer.size());
  temp_in_progress = temp_path;
  if (!exit_hook_registered) {
    std::atexit(remove_unfinished_archive);
    exit_hook_registered = true;
  }
  make_crc_table();

  const std::size_t slash_in = input_path.find_last_of('/');
  const std::string input_name = slash_in == std::string::npos ? input_path : input_path.substr(slash_in + 1);
  const std::string& name = stored_name.empty() ? input_name : stored_name;
  if (!add_member(archive, input_path, name, encoder)) {
    remove_unfinished_archive();  // no archive; an earlier one stays as it was
    return false;
  }
  std::fputc(0, archive);  // end of archive
  // close() answers for every buffered write (ferror), the flush and the close itself.
  if (!archive_in_progress.close()) codec_fatal("Can't write");
  // rename() replaces the old archive in one step: there is never a moment without one.
  if (!rename_file(temp_path, archive_path)) codec_fatal("Can't write");
  temp_in_progress.clear();
  forget_on_signal(temp_signal_slot);
  temp_signal_slot = -1;
  return true;
}
