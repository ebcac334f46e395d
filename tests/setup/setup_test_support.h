// Shared set-up of the setup-screen tests: a store in a fresh temporary directory, loading
// a built F000 image through the reader and the tree builder, and small record helpers.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "image/f000_image.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/tree_grid.h"
#include "fixtures/f000_builder.h"

inline std::filesystem::path fresh_test_directory(const std::string& stem) {
  std::random_device random;
  const auto dir = std::filesystem::temp_directory_path() /
                   (stem + "_" + std::to_string(random()) + "_" + std::to_string(random()));
  std::filesystem::create_directories(dir);
  return dir;
}

class SETUP_STORE_TEST : public ::testing::Test {
 protected:
  void SetUp() override {
    directory = fresh_test_directory("korvax_setup");
    store = std::make_unique<KORVAX_CLASS>((directory / "korvax.tmp").string());
    item_store = store.get();
    reset_setup_state();
    placement_row = 0;
    reload_stage = 0;
    column_width = 20;
  }
  void TearDown() override {
    item_store = nullptr;
    store.reset();
    std::filesystem::remove_all(directory);
  }

  // What a load does: reset, read, build (the first load of a run: placement from row 0).
  void load(const f000_array& image) {
    f000_image = image;
    reset_setup_state();
    read_setup_screen();
    build_item_tree();
  }
  built_f000 load(const f000_layout& layout) {
    built_f000 built = build_f000(layout);
    load(built.image);
    return built;
  }

  std::string name(int index) {
    store->get_name(index);
    return std::string(store->name_buffer.data());
  }
  std::string value_names(int index) {
    store->get_value_names(index);
    const auto& b = store->value_names_buffer;
    std::string out;
    for (std::size_t k = 0; k < b.size() && b[k] != 0; ++k) out += b[k];
    return out;
  }
  // Index of the record with this name among the records in use; 0 when none.
  int find(const std::string& text) {
    for (int i = 1; i < record_count; ++i)
      if (name(i) == text) return i;
    return 0;
  }
  // Where a record stands in the grid: {row, column}, or {-1, -1}; counts its cells.
  std::pair<int, int> cell_of(int index, int* cells = nullptr) {
    std::pair<int, int> at{-1, -1};
    int count = 0;
    for (int r = 0; r < tree_grid_rows; ++r)
      for (int c = 0; c < tree_grid_columns; ++c)
        if (tree_grid[static_cast<std::size_t>(r)][static_cast<std::size_t>(c)].item == index) {
          if (count++ == 0) at = {r, c};
        }
    if (cells) *cells = count;
    return at;
  }
  // Every record in use stands in exactly one cell of the grid.
  void expect_each_record_placed_once() {
    for (int i = 1; i < record_count; ++i) {
      int cells = 0;
      cell_of(i, &cells);
      EXPECT_EQ(cells, 1) << "record " << i << " \"" << name(i) << "\"";
    }
  }

  std::filesystem::path directory;
  std::unique_ptr<KORVAX_CLASS> store;
};

inline fixture_item item_in(unsigned group, unsigned order, const std::string& text, unsigned opened_group = 0) {
  fixture_item item;
  item.group = static_cast<std::uint8_t>(group);
  item.order = static_cast<std::uint8_t>(order);
  item.opened_group = static_cast<std::uint8_t>(opened_group);
  item.text = text;
  return item;
}

inline f000_layout layout_with(std::vector<fixture_item> items, std::vector<fixture_menu_entry> menu = {}) {
  f000_layout layout;
  layout.runs.push_back(std::move(items));
  layout.menu = std::move(menu);
  return layout;
}
