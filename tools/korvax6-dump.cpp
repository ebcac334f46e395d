// korvax6-dump IMAGE: loads a BIOS image without the screen, exactly as the editor does,
// and prints its layout, derived values, texts, item records and tree layout as JSON.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "app/program_name.h"

#include "image/f000_image.h"
#include "image/f000_texts.h"
#include "image/image_loader.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/signal_cleanup.h"
#include "setup/image_and_setup_load.h"
#include "setup/item_store.h"
#include "setup/tree_grid.h"

namespace {
constexpr int exit_refused = 2;
constexpr int exit_fatal = 3;
constexpr int exit_usage = 64;

std::string work_directory;  // the tool's own working directory, removed at exit

void remove_work_directory() {
  if (!work_directory.empty()) remove_directory(work_directory);
  work_directory.clear();
}

// JSON string: printable ASCII as itself, '"' and '\' escaped, every other byte (control
// bytes, 0x7F and the CP437 bytes 0x80-0xFF) as \u00XX with the byte's value.
std::string json_string(const std::string& text) {
  std::string out = "\"";
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else {
      std::array<char, 8> escape{};
      std::snprintf(escape.data(), escape.size(), "\\u%04X", c);
      out += escape.data();
    }
  }
  return out + "\"";
}

std::string text_of(const char* buffer, std::size_t limit) {
  std::string text;
  for (std::size_t k = 0; k < limit && buffer[k] != 0; ++k) text.push_back(buffer[k]);
  return text;
}

void print_layout() {
  const image_layout_record& l = image_layout;
  std::printf("  \"image_layout\": {\"size_kind\": %u, \"size_label\": %s, \"boot_block_flag\": %s, "
              "\"module_offset\": %lu, \"module_span\": %lu, \"chain_end\": %lu, \"others_length\": %lu, "
              "\"boot_block_offset\": %lu, \"boot_block_length\": %lu, \"new_module_length\": %lu},\n",
              unsigned{l.size_kind}, json_string(size_kind_label(l.size_kind)).c_str(),
              l.boot_block_flag ? "true" : "false", static_cast<unsigned long>(l.module_offset),
              static_cast<unsigned long>(l.module_span), static_cast<unsigned long>(l.chain_end),
              static_cast<unsigned long>(l.others_length), static_cast<unsigned long>(l.boot_block_offset),
              static_cast<unsigned long>(l.boot_block_length), static_cast<unsigned long>(l.new_module_length));
}

// The value names of record `index`: each name ends at its separator (1 selectable,
// 2 not selectable); the list ends at a 0 byte or at the end of the field.
void print_value_names(KORVAX_CLASS& store, int index) {
  store.get_value_names(index);
  const auto& field = store.value_names_buffer;
  std::printf("[");
  std::string name;
  bool first = true;
  auto emit = [&](int separator) {
    std::printf("%s{\"name\": %s, \"separator\": %d}", first ? "" : ", ", json_string(name).c_str(), separator);
    first = false;
    name.clear();
  };
  std::size_t k = 0;
  for (; k < field.size() && field[k] != 0; ++k) {
    const auto c = static_cast<unsigned char>(field[k]);
    if (c == 1 || c == 2)
      emit(c);
    else
      name.push_back(field[k]);
  }
  if (!name.empty()) emit(0);  // a name without its separator (never made by the reader)
  std::printf("]");
}

// Every record field in the order of the record: the name as a string, the value names
// as a list, the numbers as they stand; the reserved text is left out.
void print_items(KORVAX_CLASS& store) {
  std::printf("  \"items\": [");
  for (int i = 1; i < record_count && i < store_records; ++i) {
    std::printf("%s\n    {\"index\": %d", i == 1 ? "" : ",", i);
    for (const record_field_entry& field : record_fields) {
      if (field.kind == field_kind::number) {
        std::printf(", \"%s\": %u", field.name, store.get_number(i, field));
      } else if (field.offset == record_field::name) {
        store.get_name(i);
        std::printf(", \"%s\": %s", field.name, json_string(text_of(store.name_buffer.data(), 80)).c_str());
      } else if (field.offset == record_field::value_names) {
        std::printf(", \"%s\": ", field.name);
        print_value_names(store, i);
      }
    }
    std::printf("}");
  }
  std::printf("\n  ],\n");
}

void print_tree() {
  std::printf("  \"group_used\": [");
  for (std::size_t g = 0; g < group_used.size(); ++g) std::printf("%s%u", g ? ", " : "", unsigned{group_used[g]});
  std::printf("],\n  \"tree_rows\": %u,\n  \"tree_levels\": %u,\n  \"column_width\": %u,\n  \"tree_grid\": [",
              unsigned{tree_rows}, unsigned{tree_levels}, unsigned{column_width});
  bool first = true;
  for (int row = 0; row < tree_grid_rows; ++row)
    for (int column = 0; column < tree_grid_columns; ++column) {
      const tree_cell& cell = tree_grid[row][column];
      if (cell.item == 0) continue;
      std::printf("%s\n    {\"row\": %d, \"column\": %d, \"item\": %u, \"status\": %u, \"mark\": %u}", first ? "" : ",",
                  row, column, unsigned{cell.item}, unsigned{cell.status}, unsigned{cell.mark});
      first = false;
    }
  std::printf("\n  ]\n");
}

// The usage, on standard output for --help and on standard error after wrong arguments.
void print_usage(std::FILE* stream) {
  std::fputs("usage: korvax6-dump IMAGE\n"
             "       korvax6-dump --help | --version\n",
             stream);
}

void print_help() {
  print_usage(stdout);
  std::fputs("Loads a 6.0 ZarelBIOS image as the KorVax6 editor does, without a screen, and prints\n"
             "its layout, texts, setup items and item tree as JSON on standard output.\n"
             "The work files go to a fresh directory under $TMPDIR (or /tmp), removed on every exit.\n"
             "\n"
             "Exit status: 0 loaded, 1 codec error, 2 refused, 3 fatal load error, 64 wrong arguments.\n"
             "See korvax6-dump(1).\n",
             stdout);
}

// The work directory, made and registered for removal on a stop signal with every work
// file the load writes there, with the stop signals held back until all is registered.
std::string work_base() {
  const char* base = std::getenv("TMPDIR");
  return base && *base ? base : "/tmp";
}

bool make_work_directory() {
  hold_stop_signals();
  const auto made = make_temporary_directory(work_base(), "korvax6-dump-");
  if (made) {
    work_directory = *made;
    for (const char* name : {"original.bin", "2MBIOS.BIN", "korvax.tmp"}) remove_on_signal(work_directory + name);
    remove_directory_on_signal(work_directory);
    // Every exit, also the fatal ones of the loader and the codec, removes the directory.
    std::atexit(remove_work_directory);
  }
  release_stop_signals();
  return made.has_value();
}

// An image that cannot be opened as one, named with the reason on standard error
// ("No such file or directory", "is a directory", "is not a regular file"); the load that
// follows ends with the editor's own message for it.
void report_unreadable_image(const std::string& path) {
  errno = 0;
  if (open_input_file(path)) return;
  std::fprintf(stderr, "korvax6-dump: %s: %s\n", path.c_str(), file_error_text(errno != 0 ? errno : EINVAL).c_str());
}

// The document must reach its reader whole: a failed write (a full disk) is a failure.
int finish_output() {
  if (std::fflush(stdout) == 0 && !std::ferror(stdout)) return 0;
  std::fprintf(stderr, "korvax6-dump: standard output: %s\n", std::strerror(errno));
  return exit_fatal;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) {
    print_help();
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::printf("korvax6-dump (%s %s)\n", program_name, program_version);
    return 0;
  }
  if (argc != 2 || (argv[1][0] == '-' && argv[1][1] != '\0')) {
    if (argc == 2) std::fprintf(stderr, "korvax6-dump: unknown option %s\n", argv[1]);
    print_usage(stderr);
    return exit_usage;
  }
  const std::string image_path = argv[1];
  shell_fatal_exit_code = exit_fatal;
  work_file_fatal_exit_code = exit_fatal;

  report_unreadable_image(image_path);
  install_stop_signal_cleanup(true);
  if (!make_work_directory()) {
    std::fprintf(stderr, "korvax6-dump: cannot make a work directory under %s: %s\n", work_base().c_str(),
                 std::strerror(errno));
    return exit_fatal;
  }

  // The item store the load reads the setup screen into, in the tool's own directory.
  const auto store = std::make_unique<KORVAX_CLASS>(work_directory + "korvax.tmp");
  item_store = store.get();
  const load_result result = load_image_and_setup_screen(image_path, work_directory, nullptr);
  if (result.stop != load_stop::accepted) {
    std::printf("%s\n", result.refusal.c_str());
    if (result.stop == load_stop::size)
      std::fprintf(stderr, "korvax6-dump: %s: refused, %lu bytes is not an image size (131072, 262144 or 524288)\n",
                   image_path.c_str(), static_cast<unsigned long>(file_size(image_path).value_or(0)));
    item_store = nullptr;
    const int written = finish_output();
    return written != 0 ? written : exit_refused;
  }

  std::printf("{\n  \"file\": %s,\n  \"file_size\": %lu,\n", json_string(image_file_name).c_str(),
              static_cast<unsigned long>(file_size(image_path).value_or(0)));
  print_layout();
  std::printf("  \"pm_table_index\": %u,\n  \"auto_table_index\": %u,\n  \"image_word_0018\": %u,\n",
              unsigned{pm_table_index}, unsigned{auto_table_index}, unsigned{image_word_0018});
  std::printf("  \"version\": %s,\n  \"message\": %s,\n  \"information\": %s,\n  \"bios_id\": %s,\n",
              json_string(f000_text(version_text_offset)).c_str(), json_string(bios_message.data()).c_str(),
              json_string(f000_text(information_text_offset)).c_str(), json_string(f000_text(bios_id_text_offset)).c_str());
  std::printf("  \"record_count\": %u,\n  \"menu_entry_count\": %u,\n", unsigned{record_count}, unsigned{menu_entry_count});
  print_items(*store);
  print_tree();
  std::printf("}\n");
  item_store = nullptr;
  return finish_output();
}
