// Shared set-up of the save tests: a scratch working directory that is the current one,
// an item store in it, images built by the fixture builders, the headless load, and the
// module of a saved image as an independent decoder (lhasa) prints it.
#pragma once
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/f000_builder.h"
#include "fixtures/image_builder.h"
#include "image/f000_image.h"
#include "image/f000_texts.h"
#include "image/image_loader.h"
#include "image/work_paths.h"
#include "platform/backend.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "platform/process.h"
#include "platform/screen.h"
#include "setup/image_and_setup_load.h"
#include "setup/image_save.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/setup_writer.h"
#include "setup/tree_grid.h"
#include "tests/setup/setup_test_support.h"

inline int run_shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}
inline std::string shell_quoted(const std::string& text) { return "'" + text + "'"; }

// The screen's characters, row after row, each row ended by a line end.
inline std::string screen_characters() {
  std::string text;
  for (int y = 1; y <= screen_rows; ++y) {
    for (int x = 1; x <= screen_columns; ++x) text += static_cast<char>(video_memory[cell_offset(x, y)]);
    text += '\n';
  }
  return text;
}
inline bool screen_shows_text(const std::string& text) { return screen_characters().find(text) != std::string::npos; }

// A stand-in for the keyboard while a save runs: every wait for a key records the screen
// and is answered with a blank.
inline std::vector<std::string> screens_at_key_waits;
inline bool answer_key_wait(bool) {
  screens_at_key_waits.push_back(screen_characters());
  push_key_byte(' ');
  return true;
}
// Every render of the screen, recorded.
inline std::vector<std::string> screens_at_renders;
inline void record_render() { screens_at_renders.push_back(screen_characters()); }
inline bool some_render_showed(const std::string& text) {
  for (const auto& screen : screens_at_renders)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}
inline bool some_wait_showed(const std::string& text) {
  for (const auto& screen : screens_at_key_waits)
    if (screen.find(text) != std::string::npos) return true;
  return false;
}

class SAVE_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fresh_test_directory("korvax_save");
    directory = dir.string() + "/";
    saved_directory = current_directory();
    change_directory(directory);
    working_directory = directory;
    store = std::make_unique<KORVAX_CLASS>(directory + "korvax.tmp");
    item_store = store.get();
    image_layout = {};
    image_file_name.clear();
    clear_key_bytes();
    video_memory = colour_screen.data();
    active_backend = platform_backend{};
    active_backend.fill_keys = answer_key_wait;
    active_backend.render = record_render;
    screens_at_key_waits.clear();
    screens_at_renders.clear();
  }
  void TearDown() override {
    active_backend = platform_backend{};
    clear_key_bytes();
    item_store = nullptr;
    store.reset();
    change_directory(saved_directory);
    chmod(directory.c_str(), 0755);
    std::filesystem::remove_all(dir);
  }

  byte_vector write_image(const std::string& name, const byte_vector& bytes) {
    write_file(directory + name, bytes);
    return bytes;
  }
  static image_options options_for(std::uint32_t size, bool flag, std::uint32_t module_offset = 0x40000,
                                   int others = 2) {
    image_options options;
    options.image_size = size;
    options.boot_block_flag = flag;
    options.module_offset = module_offset;
    options.other_modules = others;
    return options;
  }

  // The editor's load without a screen: scan, extraction, F000 image, setup screen, tree.
  void load(const std::string& name) {
    const load_result result = load_image_and_setup_screen(directory + name, directory, nullptr);
    ASSERT_EQ(result.stop, load_stop::accepted) << result.refusal;
    loaded_f000 = f000_image;
    loaded_layout = image_layout;
  }

  // The module original that lhasa prints for the first member at `offset` of `image`.
  byte_vector lhasa_module(const byte_vector& image, std::uint32_t offset) {
    const std::string archive = directory + "module.lzh";
    const std::string printed = directory + "module.out";
    write_file(archive, byte_vector(image.begin() + offset, image.end()));
    EXPECT_EQ(run_shell("lhasa -pq " + shell_quoted(archive) + " > " + shell_quoted(printed) + " 2>/dev/null"), 0);
    const byte_vector original = read_file(printed);
    std::filesystem::remove(archive);
    std::filesystem::remove(printed);
    return original;
  }
  f000_array lhasa_f000(const byte_vector& image, std::uint32_t offset) {
    const byte_vector original = lhasa_module(image, offset);
    f000_array f000{};
    f000.fill(0xFF);
    for (std::size_t k = 0; k < f000.size() && 0x10000 + k < original.size(); ++k) f000[k] = original[0x10000 + k];
    return f000;
  }

  // Index of the record with this name among the records in use; 0 when none.
  int find(const std::string& text) {
    for (int i = 1; i < record_count; ++i) {
      store->get_name(i);
      if (std::string(store->name_buffer.data()) == text) return i;
    }
    return 0;
  }

  std::filesystem::path dir;
  std::string directory;
  std::string saved_directory;
  std::unique_ptr<KORVAX_CLASS> store;
  f000_array loaded_f000{};
  image_layout_record loaded_layout;
};

