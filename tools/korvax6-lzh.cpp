// korvax6-lzh: the codec on the command line. `x` extracts the first member of an archive,
// `t` checks its CRC, `c` compresses a module into a one-member archive.
#include <cstdio>
#include <cstring>
#include <string>

#include "lzh/lzh.h"
#include "lzh/member_header.h"
#include "lzh/parallel/parallel_search.h"

namespace {
int usage() {
  std::fputs(
      "usage: korvax6-lzh x ARCHIVE OUTPUT   extract the first member into OUTPUT\n"
      "       korvax6-lzh t ARCHIVE          check the first member's CRC\n"
      "       korvax6-lzh c INPUT ARCHIVE [STORED_NAME]\n"
      "                                      compress INPUT into a one-member archive\n",
      stderr);
  return 2;
}

int command_extract(int argc, char** argv) {
  if (argc != 4) return usage();
  extract_system_module(argv[2], argv[3]);
  return 0;
}

int command_test(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string archive = argv[2];
  member_check_report report;
  const bool ok = test_first_member(archive, report);
  if (!report.member_found) {
    std::printf("%s: no member\n", archive.c_str());
  } else if (!report.method_known) {
    std::printf("%s: unknown method %s\n", archive.c_str(), report.method.c_str());
  } else if (ok) {
    std::printf("%s: CRC OK (%u bytes)\n", archive.c_str(), static_cast<unsigned>(report.original_size));
  } else {
    std::printf("%s: CRC mismatch (header %04X, data %04X)\n", archive.c_str(), report.header_crc, report.data_crc);
  }
  return ok ? 0 : 1;
}

// The one-member archive exactly as the editor's save writes it; the stored name defaults
// to the input's own name. Inputs of 4 MB and more are searched on several threads (the
// same bytes as the one-pass search).
int command_compress(int argc, char** argv) {
  if (argc != 4 && argc != 5) return usage();
  return compress_archive_in_parallel(argv[2], argc == 5 ? argv[4] : "", argv[3]) ? 0 : 1;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "x") == 0) return command_extract(argc, argv);
  if (std::strcmp(argv[1], "t") == 0) return command_test(argc, argv);
  if (std::strcmp(argv[1], "c") == 0) return command_compress(argc, argv);
  return usage();
}
