// The editor's command line: no argument, one image to open, --help or --version; the
// texts it prints for them and the exit code of wrong arguments.
#pragma once
#include <string>

// Wrong arguments end with this code (EX_USAGE), after the usage line on standard error.
constexpr int usage_exit_code = 64;

enum class command_kind { start, open_image, help, version, wrong };

struct command_line {
  command_kind kind = command_kind::start;
  std::string image;    // open_image: the path as given
  std::string problem;  // wrong: what is wrong, one line without a line end
};

command_line read_command_line(int argc, const char* const* argv);

const char* usage_line();   // "usage: korvax6 [IMAGE]", no line end
std::string command_line_help();    // the --help text, ending with a line end
std::string command_line_version(); // "KorVax6 Beta 2.0 (02/09)" and a line end

// Empty when `path` can be read as an image file; otherwise the reason ("No such file or
// directory", "Is a directory", ...).
std::string image_file_problem(const std::string& path);
