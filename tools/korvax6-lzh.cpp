// korvax6-lzh: the codec on the command line. `x` extracts the first member of an archive,
// `t` checks its CRC, `c` compresses a module into a one-member archive.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/program_name.h"
#include "lzh/lzh.h"
#include "lzh/member_header.h"
#include "lzh/parallel/parallel_search.h"
#include "platform/files.h"
#include "platform/signal_cleanup.h"

namespace {
constexpr int exit_failure = 1;
constexpr int exit_usage = 2;

constexpr const char* usage_text =
    "usage: korvax6-lzh x ARCHIVE OUTPUT   extract the first member into OUTPUT\n"
    "       korvax6-lzh t ARCHIVE          check the first member's CRC\n"
    "       korvax6-lzh c [--best] INPUT ARCHIVE [STORED_NAME]\n"
    "                                      compress INPUT into a one-member archive\n"
    "                                      (--best: tighter and much slower)\n"
    "       korvax6-lzh --help | --version\n";

int usage() {
  std::fputs(usage_text, stderr);
  return exit_usage;
}

void print_help() {
  std::fputs(usage_text, stdout);
  std::fputs("\n"
             "The -lh5- codec of the KorVax6 editor. x and t check the member's CRC;\n"
             "x and c write their messages on standard error, t its result on standard output.\n"
             "\n"
             "Exit status: 0 success, 1 failure (a codec error, a CRC mismatch, a file that\n"
             "cannot be read or written), 2 wrong arguments. See korvax6-lzh(1).\n",
             stdout);
}

// A file the user names must be a regular file that can be read: a directory, device or
// FIFO is refused. Answers false after "korvax6-lzh: NAME: reason" on standard error.
bool readable_file(const std::string& path) {
  errno = 0;
  const FILE_HANDLE file = open_input_file(path);
  if (file) return true;
  std::fprintf(stderr, "korvax6-lzh: %s: %s\n", path.c_str(), file_error_text(errno != 0 ? errno : EINVAL).c_str());
  return false;
}

// The codec's errors, on standard error: "Can't open NAME" with the system's reason.
void report_codec_error(const std::string& text) {
  const int error = errno;
  if (text.rfind("Can't open ", 0) == 0 && error != 0)
    std::fprintf(stderr, "korvax6-lzh: %s: %s\n", text.c_str(), std::strerror(error));
  else
    std::fprintf(stderr, "korvax6-lzh: %s\n", text.c_str());
  std::exit(exit_failure);
}

// x and c have nothing to say on standard output: what the codec reports there (its fatal
// lines that do not pass the error hook) goes to standard error with the rest.
void messages_to_error_stream() {
  std::fflush(stdout);
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

// The member is extracted as the editor extracts original.bin, and the CRC of the bytes
// written is checked: a mismatch leaves the decoded bytes in OUTPUT but ends with code 1
// and t's message.
int command_extract(int argc, char** argv) {
  if (argc != 4) return usage();
  const std::string archive = argv[2];
  if (!readable_file(archive)) return exit_failure;
  messages_to_error_stream();
  member_check_report report;
  if (extract_first_member(archive, argv[3], report) || !report.member_found || !report.method_known) return 0;
  std::fprintf(stderr, "%s: CRC mismatch (header %04X, data %04X)\n", archive.c_str(), report.header_crc,
               report.data_crc);
  return exit_failure;
}

int command_test(int argc, char** argv) {
  if (argc != 3) return usage();
  const std::string archive = argv[2];
  if (!readable_file(archive)) return exit_failure;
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
  return ok ? 0 : exit_failure;
}

// The one-member archive exactly as the editor's save writes it; the stored name defaults
// to the input's own name. Inputs of 4 MB and more are searched on several threads (the
// same bytes as the one-pass search). --best packs with the tighter encoder instead.
int command_compress(int argc, char** argv) {
  const bool best = argc > 2 && std::strcmp(argv[2], "--best") == 0;
  if (best) {
    --argc;
    ++argv;
  }
  if (argc != 4 && argc != 5) return usage();
  if (!readable_file(argv[2])) return exit_failure;
  messages_to_error_stream();
  const std::string stored_name = argc == 5 ? argv[4] : "";
  if (best) return compress_module_tighter(argv[2], stored_name, argv[3]) ? 0 : exit_failure;
  return compress_archive_in_parallel(argv[2], stored_name, argv[3]) ? 0 : exit_failure;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_help();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("korvax6-lzh (%s %s)\n", program_name, program_version);
    return 0;
  }
  if (argc < 2) return usage();
  // An interrupted compression leaves no temporary file behind.
  install_stop_signal_cleanup(true);
  lzh_error_hook = report_codec_error;
  if (std::strcmp(argv[1], "x") == 0) return command_extract(argc, argv);
  if (std::strcmp(argv[1], "t") == 0) return command_test(argc, argv);
  if (std::strcmp(argv[1], "c") == 0) return command_compress(argc, argv);
  return usage();
}
