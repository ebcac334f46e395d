// What every fuzz target that reads a setup screen requires afterwards: the store file at
// 360 records, the counters in range, and a tree grid that shows each record once at most.
#pragma once
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

#include "setup/item_store.h"
#include "setup/tree_grid.h"

// A failed requirement ends the run as a crash that libFuzzer reports.
inline void require(bool condition) {
  if (!condition) std::abort();
}

inline void require_sound_tree(KORVAX_CLASS& store) {
  store.flush();
  require(std::filesystem::file_size(store.file_name()) == static_cast<std::uintmax_t>(store_records) * record_size);
  require(record_count >= 1 && record_count <= store_records);
  require(tree_rows <= tree_grid_rows);
  require(tree_levels >= 1 && tree_levels <= tree_grid_columns);
  std::array<std::uint8_t, store_records> seen{};
  for (const auto& row : tree_grid)
    for (const auto& cell : row) {
      if (cell.item == 0) continue;
      require(cell.item < record_count);
      require(++seen[cell.item] == 1);  // every record stands in one cell at most
      require(cell.status == 0 || cell.status == 4 || cell.status == 8);
    }
  for (int i = 1; i < record_count; ++i) {
    const std::uint8_t level = store.get_level(i);
    require(level >= 1 && level <= 7);
    require(store.get_parent(i) < record_count);
  }
}
