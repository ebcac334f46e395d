// The editor's command line read into what to do, and the help, version and usage texts.
// Only main prints them; the reading itself is plain data in and out.
#include "app/command_line.h"

#include <cerrno>
#include <string_view>

#include "app/program_name.h"
#include "platform/files.h"

// Sorts the arguments into one command_kind by a fixed chain of tests in which the first match
// decides, so the order of the tests matters. A leading -- is stepped over and switches the option
// tests off, which lets a name such as --help or -x.bin be opened as an image. With no argument at
// all the default kind, start, is left standing. The disk is not touched here: image_file_problem
// makes the trial open, and main calls it for open_image before the display starts.
command_line read_command_line(int argc, const char* const* argv) {
  command_line command;
  int first = 1;
  bool options_end = false;
  if (argc > 1 && std::string_view(argv[1]) == "--") {
    options_end = true;
    first = 2;
  }
  const int given = argc - first;
  if (given == 0) {
    if (options_end) {
      command.kind = command_kind::wrong;
      command.problem = "an image is needed after --";
    }
    return command;
  }
  const std::string_view argument = argv[first];
  if (!options_end && argument == "--help" && given == 1) {
    command.kind = command_kind::help;
  } else if (!options_end && argument == "--version" && given == 1) {
    command.kind = command_kind::version;
  } else if (!options_end && !argument.empty() && argument[0] == '-') {
    // Tested before the count, so "-x a.bin" is reported as an unknown option and not as too many
    // images. A lone "-" ends here too.
    command.kind = command_kind::wrong;
    command.problem = "unknown option " + std::string(argument);
  } else if (given > 1) {
    command.kind = command_kind::wrong;
    command.problem = "only one image can be given";
  } else if (argument.empty()) {
    command.kind = command_kind::wrong;
    command.problem = "the image name is empty";
  } else {
    command.kind = command_kind::open_image;
    command.image = std::string(argument);
  }
  return command;
}

const char* usage_line() { return "usage: korvax6 [--help | --version | IMAGE]"; }

std::string command_line_help() {
  return std::string(usage_line()) +
         "\n"
         "Edits the ROM image of a 6.0 ZarelBIOS (128, 256 or 512 KB) on an 80 x 25 terminal.\n"
         "\n"
         "Without IMAGE the LOAD list of the *.BIN files in the current directory opens.\n"
         "With IMAGE that file is loaded at once and its directory becomes the working\n"
         "directory; a refused image shows its message and then that directory's LOAD list.\n"
         "\n"
         "  --help     show this text and end\n"
         "  --version  show the program's name and version and end\n"
         "\n"
         "Exit status: 0 normal end, 1 fatal error, 64 wrong arguments.\n"
         "See korvax6(1) for the keys and the work files.\n";
}

std::string command_line_version() {
  return std::string(program_name) + " " + program_version + " " + program_date + "\n";
}

std::string image_file_problem(const std::string& path) {
  // Cleared first so that an error left by an earlier call is not reported as the reason. If the
  // open fails without setting errno, EINVAL takes its place.
  errno = 0;
  FILE_HANDLE file = open_input_file(path);
  if (file) return {};
  return file_error_text(errno != 0 ? errno : EINVAL);
}
