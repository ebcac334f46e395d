// Extraction of an archive member: method check, stored copy or decoding in chunks of
// 8,192 bytes, CRC; the system-module extraction and the CRC test of a first member.
#include <algorithm>
#include <array>
#include <cstring>

#include "lzh/crc16.h"
#include "lzh/codec_internal.h"
#include "lzh/lh5_decoder.h"
#include "lzh/lzh.h"
#include "lzh/member_header.h"
#include "lzh/test_interface.h"
#include "platform/files.h"

namespace {
// Chunks written by the last extraction and the largest of them.
std::uint32_t extract_chunk_count = 0;
std::uint32_t extract_largest_chunk = 0;
}  // namespace

std::FILE* extraction_output = nullptr;

namespace {
// Names the output to lzh_fatal for as long as the extraction runs, however it is left.
struct EXTRACTION_OUTPUT_SCOPE {
  explicit EXTRACTION_OUTPUT_SCOPE(std::FILE* file) { extraction_output = file; }
  ~EXTRACTION_OUTPUT_SCOPE() { extraction_output = nullptr; }
  EXTRACTION_OUTPUT_SCOPE(const EXTRACTION_OUTPUT_SCOPE&) = delete;
  EXTRACTION_OUTPUT_SCOPE& operator=(const EXTRACTION_OUTPUT_SCOPE&) = delete;
};
}  // namespace

extraction_chunks last_extraction_chunks() { return {extract_chunk_count, extract_largest_chunk}; }

bool extract_member_data(std::FILE* file, std::vector<std::uint8_t>* memory) {
  running_crc = 0;
  extract_chunk_count = 0;
  extract_largest_chunk = 0;
  const std::uint8_t method = header_body[3];
  header_body[3] = ' ';
  if ((method != '0' && method != '4' && method != '5') || std::memcmp(header_body.data(), "-lh -", 5) != 0) {
    lzh_message_hook("Unknown method: " + std::to_string(method) + "\n");
    return false;
  }
  // A damaged stream may reach back before the first byte: it reads zeros (the decoder's
  // window starts so), not what an earlier extraction left behind.
  if (method != '0') decode_start();
  const EXTRACTION_OUTPUT_SCOPE scope(file);
  while (original_size != 0) {
    const std::uint32_t k = std::min<std::uint32_t>(original_size, data_buffer_size);
    const std::uint8_t* chunk = data_buffer.data();
    if (method == '0') {
      if (input_read(data_buffer.data(), k) != k) lzh_fatal("Can't read");
    } else {
      chunk = decode_next(k).data();
    }
    if (file && std::fwrite(chunk, 1, k, file) != k) lzh_fatal("Unable to write");
    if (memory) memory->insert(memory->end(), chunk, chunk + k);
    running_crc = update_crc(running_crc, chunk, k);
    ++extract_chunk_count;
    extract_largest_chunk = std::max(extract_largest_chunk, k);
    original_size -= k;
  }
  return true;
}

namespace {
// The output file's stream buffer: big, so that a module goes out in few system calls.
std::array<char, 1 << 18> output_stream_buffer;

// Creates the output file as a work file, or opens it to be written over (close_output cuts
// off what is left of its old contents): a link, a second link, a FIFO or a device at its
// name is refused, never written through. A failure ends with "Can't open NAME".
FILE_HANDLE create_output(const std::string& output_path) {
  FILE_HANDLE output = open_work_file(output_path, work_access::overwrite);
  if (!output) lzh_fatal("Can't open " + output_path);
  std::setvbuf(output.get(), output_stream_buffer.data(), _IOFBF, output_stream_buffer.size());
  return output;
}

// Cuts the output off after the bytes written and closes it; data that cannot be flushed
// is a write failure.
void close_output(FILE_HANDLE& output) {
  if (!cut_work_file(output.get()) || !output.close()) lzh_fatal("Unable to write");
}
}  // namespace

void extract_member(const std::string& output_path) {
  FILE_HANDLE output = create_output(output_path);
  extract_member_data(output.get(), nullptr);
  close_output(output);
  close_input();
}

bool extract_first_member(const std::string& archive_path, const std::string& output_path,
                          member_check_report& report) {
  report = member_check_report{};
  if (!open_archive_input(archive_path)) lzh_fatal("Can't open " + archive_path);
  make_crc_table();
  report.member_found = read_member_header();
  if (!report.member_found) {
    // No member: the output is left empty rather than filled from an earlier header.
    FILE_HANDLE output = create_output(output_path);
    close_output(output);
    close_input();
    return false;
  }
  report.method.assign(reinterpret_cast<const char*>(header_body.data()), 5);
  report.original_size = original_size;
  report.header_crc = header_crc;
  FILE_HANDLE output = create_output(output_path);
  report.method_known = extract_member_data(output.get(), nullptr);
  report.data_crc = running_crc;
  close_output(output);
  close_input();
  return report.method_known && report.data_crc == report.header_crc;
}

void extract_system_module(const std::string& archive_path, const std::string& output_path) {
  member_check_report report;
  extract_first_member(archive_path, output_path, report);
}

bool test_first_member(const std::string& archive_path, member_check_report& report) {
  report = member_check_report{};
  if (!open_archive_input(archive_path)) lzh_fatal("Can't open " + archive_path);
  make_crc_table();
  report.member_found = read_member_header();
  if (!report.member_found) {
    close_input();
    return false;
  }
  report.method.assign(reinterpret_cast<const char*>(header_body.data()), 5);
  report.original_size = original_size;
  report.header_crc = header_crc;
  report.method_known = extract_member_data(nullptr, nullptr);
  report.data_crc = running_crc;
  close_input();
  return report.method_known && report.data_crc == report.header_crc;
}
