// The interactive load on images from the fixture builder: each size kind with its
// row-2 display and work files, the refusals, the fatal boot-block failure, long names,
// the directory dialog when nothing matches, and values derived afresh at every load.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "app/image_loading.h"
#include "app/main_loop.h"
#include "app/main_screen.h"
#include "app/windows.h"
#include "image/load_progress.h"
#include "platform/backend.h"
#include "setup/item_store.h"
#include "setup/tree_grid.h"
#include "tests/app/app_test_support.h"

namespace {

class LOADING_TEST : public MAIN_SCREEN_BASE {
 protected:
  void SetUp() override {
    reload_stage = 0;
    MAIN_SCREEN_BASE::SetUp();
    info_panel.hide();
    main_list.hide();
  }
  void TearDown() override {
    info_panel.hide();
    main_list.hide();
    loading_box.hide();
    MAIN_SCREEN_BASE::TearDown();
  }
};

}  // namespace

TEST_F(LOADING_TEST, EachSizeKindLoadsAndShowsItsNameAndSize) {
  struct kind_case {
    std::uint32_t size;
    bool flag;
    std::uint8_t kind;
    const char* label;
    std::uint32_t module_offset;
  };
  for (const auto& c : std::vector<kind_case>{{0x20000, true, 1, "1M", 0},
                                              {0x40000, true, 2, "2M", 0},
                                              {0x40000, false, 2, "2M", 0x20000},
                                              {0x80000, true, 4, "4M", 0x40000}}) {
    SCOPED_TRACE(c.label + std::to_string(c.flag));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    write_sample_image("IMAGE.BIN", c.size, c.flag);
    draw_main_screen();
    info_panel.hide();
    main_list.hide();
    push_key_byte(13);
    load_image();
    EXPECT_EQ(image_file_name, "IMAGE.BIN");
    EXPECT_EQ(image_layout.size_kind, c.kind);
    EXPECT_EQ(image_layout.module_offset, c.module_offset);
    EXPECT_EQ(screen_text(56, 2, 9), "IMAGE.BIN");
    EXPECT_EQ(cell_foreground(56, 2), 1);
    EXPECT_EQ(screen_text(70, 2, 9), std::string("SIZE = ") + c.label);
    EXPECT_EQ(cell_foreground(70, 2), 0);
    EXPECT_EQ(cell_foreground(77, 2), 1);
    EXPECT_EQ(cell_background(70, 2), 7);
    EXPECT_TRUE(file_exists(directory + "original.bin"));
    EXPECT_EQ(file_exists(directory + "2MBIOS.BIN"), c.kind != 1);
    if (c.kind != 1) {
      EXPECT_EQ(file_size(directory + "2MBIOS.BIN").value_or(0), 0x20000u);
    }
    EXPECT_EQ(f000_image[0xE075], '6');
    EXPECT_EQ(tree_loaded, 0);
    EXPECT_GT(record_count, 1);
    EXPECT_FALSE(screen_shows("LOADING"));
    EXPECT_EQ(main_list.raised, 1);
    EXPECT_EQ(screen_text(4, 5, 5), "File ");
    EXPECT_NE(screen_row(25).find("-Accept"), std::string::npos);
  }
}

TEST_F(LOADING_TEST, MonochromeDisplayShowsSizeLabelInColourOne) {
  headless_monochrome = true;
  start_screen();
  draw_main_screen();
  write_sample_image("IMAGE.BIN", 0x20000);
  push_key_byte(13);
  load_image();
  EXPECT_EQ(cell_foreground(70, 2), 1);
  EXPECT_EQ(cell_foreground(56, 2), 1);
}

TEST_F(LOADING_TEST, OddSizedFileIsRefusedAndTheNextChoiceLoads) {
  // A 256 KB image cut to 200,000 bytes: it starts with a member, so only its size is
  // wrong; a key takes the message away and the LOAD list comes back.
  byte_vector odd = build_image(sample_f000_image(), [] {
    image_options o;
    o.image_size = 0x40000;
    return o;
  }());
  odd.resize(200000);
  write_image("A.BIN", odd);
  write_sample_image("B.BIN", 0x40000);
  push_key_byte(13);
  push_key_byte(' ');
  push_extended_key(scan::down);
  push_key_byte(13);
  load_image();
  EXPECT_EQ(pending_key_bytes(), 0u);
  EXPECT_EQ(image_file_name, "B.BIN");
  EXPECT_EQ(image_layout.size_kind, 2);
}

TEST_F(LOADING_TEST, RefusalsShowTheirMessages) {
  struct refusal_case {
    std::string name;
    byte_vector bytes;
    const char* text;
    bool loading_box_gone;
  };
  f000_bytes old_version = sample_f000_image();
  old_version[0xE075] = '5';
  old_version[0xE076] = '0';
  // A whole image with a valid module header, padded to a size no image has.
  byte_vector no_image_size = build_image(sample_f000_image());
  no_image_size.resize(100000, 0xFF);
  const std::vector<refusal_case> cases = {
      {"ZERO.BIN", byte_vector(0x20000, 0), "!! Not compressed Zarel binary code !!", true},
      {"SIZE.BIN", no_image_size, "!! Not a 128, 256 or 512 KB image !!", true},
      {"ODD.BIN", byte_vector(200000, 0), "!! Not compressed Zarel binary code !!", true},
      {"OLD.BIN", build_image(old_version), "!! BIOS version not 6.0 !!", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    write_image(c.name, c.bytes);
    clear_key_bytes();
    draw_main_screen();
    loading_box.hide();
    push_key_byte(13);
    EXPECT_THROW(load_image(), key_script_exhausted);
    EXPECT_TRUE(screen_shows(c.text));
    EXPECT_TRUE(screen_shows("MESSAGE"));
    EXPECT_EQ(cell_char(18, 11) == 218, !c.loading_box_gone);  // the LOADING box's corner
    // After the message the LOAD list comes back for another choice.
    clear_key_bytes();
    draw_main_screen();
    loading_box.hide();
    push_key_byte(13);
    push_key_byte(' ');
    EXPECT_THROW(load_image(), key_script_exhausted);
    EXPECT_EQ(screen_text(33, 4, 4), "LOAD");
  }
}

namespace {

byte_vector file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return byte_vector(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

// An image that is itself a work file of the load (2MBIOS.BIN for the larger kinds,
// original.bin for any kind, also through a link) is refused and left as it was; the
// LOAD list then offers the next choice. The list never shows a work file under its own
// name, so such a file comes from the command line, and a link to one from the list.
TEST_F(LOADING_TEST, ImageThatIsAWorkFileIsRefusedUntouched) {
  struct work_file_case {
    std::string name;
    std::uint32_t size;
    bool link;
  };
  for (const auto& c : std::vector<work_file_case>{{"2MBIOS.BIN", 0x80000, false},
                                                    {"2MBIOS.BIN", 0x40000, false},
                                                    {"original.bin", 0x20000, false},
                                                    {"2MBIOS.BIN", 0x40000, true}}) {
    SCOPED_TRACE(c.name + " " + std::to_string(c.size) + (c.link ? " link" : ""));
    for (const auto& entry : std::filesystem::directory_iterator(dir)) std::filesystem::remove(entry.path());
    write_sample_image(c.name, c.size);
    const std::string chosen = c.link ? "A.BIN" : c.name;
    if (c.link) std::filesystem::create_symlink(dir / c.name, dir / chosen);
    const byte_vector before = file_bytes(directory + c.name);
    write_sample_image("Z.BIN", 0x20000);
    file_mask = "*.*";
    // The LOAD list's rows, in its order: the link when there is one, and Z.BIN.
    const std::vector<std::string> rows =
        c.link ? std::vector<std::string>{"A.BIN", "Z.BIN"} : std::vector<std::string>{"Z.BIN"};
    const auto row_of = [&rows](const std::string& name) {
      return std::find(rows.begin(), rows.end(), name) - rows.begin();
    };
    const auto pick = [](long row) {
      push_extended_key(scan::home);
      for (long i = 0; i < row; ++i) push_extended_key(scan::down);
      push_key_byte(13);
    };
    // One attempt on the work file, with `then` queued for what follows its message.
    const auto attempt = [&](const auto& then) {
      clear_key_bytes();
      draw_main_screen();
      loading_box.hide();
      if (c.link) {
        pick(row_of(chosen));
        then();
        load_image();
      } else {
        then();
        load_given_image(directory + chosen);
      }
    };
    EXPECT_THROW(attempt([] {}), key_script_exhausted);
    EXPECT_TRUE(screen_shows("!! Work file can't be loaded !!"));
    EXPECT_EQ(file_bytes(directory + c.name), before);
    // The list that follows the message offers Z.BIN (and the link), never the work file.
    EXPECT_THROW(attempt([] { push_key_byte(' '); }), key_script_exhausted);
    EXPECT_EQ(screen_text(33, 4, 4), "LOAD");
    EXPECT_TRUE(screen_shows("Z.BIN"));
    EXPECT_EQ(screen_shows("A.BIN"), c.link);
    EXPECT_FALSE(screen_shows(c.name));
    attempt([&] {
      push_key_byte(' ');
      pick(row_of("Z.BIN"));
    });
    EXPECT_EQ(image_file_name, "Z.BIN");
    EXPECT_EQ(image_layout.size_kind, 1);
    EXPECT_EQ(pending_key_bytes(), 0u);
  }
}

TEST_F(LOADING_TEST, MissingBootBlockEndsTheProgram) {
  image_options options;
  options.marker = false;
  write_image("NOBOOT.BIN", build_image(sample_f000_image(), options));
  push_key_byte(13);
  EXPECT_EXIT(
      {
        stdout_to_stderr();
        load_image();
      },
      ::testing::ExitedWithCode(1), "Boot Block not found !");
}

TEST_F(LOADING_TEST, LongNameLoadsAndRowTwoStaysInItsPlace) {
  const std::string name = "a_very_long_bios_image_name.bin";
  write_sample_image(name, 0x40000);
  push_key_byte(13);
  load_image();
  EXPECT_EQ(image_file_name, name);
  EXPECT_EQ(screen_text(56, 2, 14), name.substr(0, 13) + " ");
  EXPECT_EQ(screen_text(70, 2, 9), "SIZE = 2M");
  EXPECT_EQ(screen_text(79, 2, 2), "  ");
}

TEST_F(LOADING_TEST, EmptyWorkingDirectoryOpensTheDirectoryDialog) {
  std::filesystem::create_directory(dir / "roms");
  write_sample_image("roms/R.BIN", 0x20000);
  for (int i = 0; i < 80; ++i) push_key_byte(8);
  push_key_bytes("roms\r");
  push_key_byte(13);
  load_image();
  EXPECT_EQ(working_directory, directory + "roms/");
  EXPECT_EQ(image_file_name, "R.BIN");
  EXPECT_TRUE(file_exists(directory + "roms/original.bin"));
  EXPECT_FALSE(file_exists(directory + "original.bin"));
}

TEST_F(LOADING_TEST, EscInTheDirectoryDialogEndsTheProgram) {
  push_key_byte(27);
  EXPECT_EXIT(load_image(), ::testing::ExitedWithCode(0), "");
}

TEST_F(LOADING_TEST, DerivedValuesComeFromEveryLoadedImage) {
  f000_bytes second = sample_f000_image();
  put_word(second, 0xFE74, 0x3000);
  put_word(second, 0xFE76, 0x3013);  // (0x13 - 3) / 2 = 8
  put_word(second, 0xF863, 0x4000);
  put_word(second, 0xF865, 0x4007);  // (7 - 3) / 2 = 2
  write_sample_image("A.BIN", 0x20000);
  write_image("B.BIN", build_image(second));
  push_key_byte(13);
  load_image();
  EXPECT_EQ(pm_table_index, 44);
  EXPECT_EQ(auto_table_index, 3);
  // F3 from the main screen: another load, the second image.
  main_list.show(0);
  push_extended_key(scan::f3);
  push_extended_key(scan::down);
  push_key_byte(13);
  push_key_byte(1);
  EXPECT_EQ(main_loop(), 0);
  EXPECT_EQ(image_file_name, "B.BIN");
  EXPECT_EQ(pm_table_index, 8);
  EXPECT_EQ(auto_table_index, 2);
  EXPECT_EQ(main_list.current(), 0);  // back on "File "
  EXPECT_EQ(screen_text(32, 6, 44), "  Save or load ZarelBIOS version 6.0 binary ");
  EXPECT_EQ(screen_text(56, 2, 5), "B.BIN");
}

namespace {
int renders = 0;
void count_render() { ++renders; }
}  // namespace

TEST_F(LOADING_TEST, SpinnerFramesReachTheTerminalAsTheyAreDrawn) {
  loading_box.show(1);
  active_backend.render = count_render;
  renders = 0;
  const int steps = static_cast<int>(loading_box.steps % 500);
  for (int i = steps; i < 499; ++i) step_loading_box();
  EXPECT_EQ(renders, 0);
  step_loading_box();
  EXPECT_EQ(renders, 1);
  active_backend.render = nullptr;
}

namespace {
int chain_walks = 0;
std::string hint_row_at_walk;
std::string hint_row_at_search;
void record_chain_walk() {
  ++chain_walks;
  hint_row_at_walk = screen_row(25);
  blank_hint_row();
}
void record_step() {
  if (chain_walks == 1 && hint_row_at_search.empty()) hint_row_at_search = screen_row(25);
  step_loading_box();
}
}  // namespace

TEST_F(LOADING_TEST, HintRowIsBlankedBetweenTheChainWalkAndTheMarkerSearch) {
  ASSERT_EQ(load_chain_walked, &blank_hint_row);
  write_sample_image("IMAGE.BIN", 0x20000);
  chain_walks = 0;
  hint_row_at_walk.clear();
  hint_row_at_search.clear();
  load_chain_walked = record_chain_walk;
  load_progress_step = record_step;
  push_key_byte(13);
  load_image();
  load_chain_walked = blank_hint_row;
  load_progress_step = step_loading_box;
  EXPECT_EQ(chain_walks, 1);
  EXPECT_NE(hint_row_at_walk, std::string(80, ' '));  // the LOAD list's hint until then
  EXPECT_EQ(hint_row_at_search, std::string(80, ' '));
  EXPECT_NE(screen_row(25).find("-Accept"), std::string::npos);  // the main hint at the end
}
