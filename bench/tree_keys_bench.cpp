// Time of one key in the structure tree editor on the largest tree the item store holds
// (359 items): movement, locate, marking, moving, grouping and status keys, each drawn.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "fixtures/f000_builder.h"
#include "image/f000_image.h"
#include "platform/files.h"
#include "platform/keyboard.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/tree_edit.h"
#include "setup/tree_grid.h"
#include "setup/tree_keys.h"
#include "setup/tree_view.h"
#include "ui/screen.h"

namespace {
constexpr double limit_milliseconds = 10.0;

// Six menu-bar entries opening groups 1 to 6; 48 items in each group (53 in group 1), the
// first of each heading a sub-page of ten items: 359 records besides the root.
f000_layout full_store_layout() {
  f000_layout layout;
  std::vector<fixture_item> run;
  auto item = [&](unsigned group, unsigned order, const std::string& text, unsigned opened = 0) {
    fixture_item i;
    i.group = static_cast<std::uint8_t>(group);
    i.order = static_cast<std::uint8_t>(order);
    i.opened_group = static_cast<std::uint8_t>(opened);
    i.text = text;
    run.push_back(i);
  };
  for (unsigned page = 1; page <= 6; ++page) {
    const unsigned count = page == 1 ? 53 : 48;
    for (unsigned k = 0; k < count; ++k)
      item(page, k, "Page " + std::to_string(page) + " item " + std::to_string(k), k == 0 ? 10 + page : 0);
    for (unsigned k = 0; k < 10; ++k) item(10 + page, k, "Sub " + std::to_string(page) + "." + std::to_string(k));
  }
  layout.runs.push_back(run);
  for (unsigned page = 1; page <= 6; ++page)
    layout.menu.push_back(menu_entry(static_cast<std::uint8_t>(page), "Menu " + std::to_string(page)));
  return layout;
}

std::string work_directory;
std::unique_ptr<KORVAX_CLASS> store;
std::map<std::string, std::vector<double>> key_milliseconds;

void load_tree() {
  reset_setup_state();
  placement_row = 0;
  reload_stage = 0;
  read_setup_screen();
  build_item_tree();
  cursor_column = cursor_row = window_top = 0;
  previous_cursor = {};
  draw_tree_screen();
}

// One key as the key loop hands it on, with the key bytes a box it opens needs.
struct timed_key {
  const char* name;
  int code;
  const char* box_keys;  // answered by a message box the key may show
};

// The marked items in screen order.
std::vector<int> marked_items() {
  std::vector<int> items;
  for (int r = 0; r < tree_rows; ++r)
    for (const tree_cell& cell : tree_grid[static_cast<std::size_t>(r)])
      if (cell.item != 0 && cell.mark != 0) items.push_back(cell.item);
  return items;
}

// True when the two items stand, in this order, on the rows just above `target`.
bool moved_before(const std::vector<int>& items, int target) {
  return items.size() == 2 && find_grid_row(items[0]) + 1 == find_grid_row(items[1]) &&
         find_grid_row(items[1]) + 1 == find_grid_row(target);
}

void time_keys(benchmark::State& state) {
  // From the top: down the first page's items, two of them marked, a page further on
  // and Ins there, the moved items moving again, statuses and a new heading.
  const std::vector<timed_key> keys = {
      {"Down", scan::down, ""},        {"PgDn", scan::page_down, ""},  {"End", scan::end, ""},
      {"Up", scan::up, ""},            {"PgUp", scan::page_up, ""},    {"Left", scan::left, ""},
      {"*", tree_key::locate, ""},     {"Home", scan::home, ""},       {"Right", scan::right, ""},
      {"Down", scan::down, ""},        {"Space", tree_key::space, " "}, {"Down", scan::down, ""},
      {"Space", tree_key::space, " "}, {"PgDn", scan::page_down, ""},  {"Ins", scan::insert, " "},
      {"Del", scan::del, " "},         {"+", tree_key::plus, " "},     {"-", tree_key::minus, " "},
      {"Alt+C", scan::alt_c, " "},
  };
  for (auto _ : state) {
    load_tree();
    for (const timed_key& k : keys) {
      const std::vector<int> marked = marked_items();
      const int target = grid_item(window_top + cursor_row, cursor_column);
      clear_key_bytes();
      push_key_bytes(k.box_keys);
      const auto start = std::chrono::steady_clock::now();
      handle_tree_key(k.code);
      const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
      key_milliseconds[k.name].push_back(took.count());
      if (k.code == scan::insert && !moved_before(marked, target)) {
        state.SkipWithError("Ins did not move the two marked items");
        return;
      }
    }
  }
}
BENCHMARK(time_keys)->Unit(benchmark::kMillisecond)->MinTime(2.0);

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}
}  // namespace

int main(int argc, char** argv) {
  const auto made = make_temporary_directory("/tmp", "korvax_tree_bench_");
  if (!made) {
    std::fprintf(stderr, "tree_keys_bench: cannot make a working directory\n");
    return 1;
  }
  work_directory = *made;
  start_screen();
  store = std::make_unique<KORVAX_CLASS>(work_directory + "korvax.tmp");
  item_store = store.get();
  f000_image = build_f000(full_store_layout()).image;
  load_tree();
  const int items = record_count - 1;

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  item_store = nullptr;
  store.reset();
  remove_directory(work_directory);

  if (key_milliseconds.empty()) {
    std::fprintf(stderr, "tree_keys_bench: no key was timed\n");
    return 1;
  }
  double worst = 0;
  for (const auto& [name, times] : key_milliseconds) {
    const double m = median(times);
    worst = std::max(worst, m);
    std::printf("tree key %-6s on %d items: median %.3f ms, slowest %.3f ms over %zu presses\n", name.c_str(),
                items, m, *std::max_element(times.begin(), times.end()), times.size());
  }
  std::printf("tree keys on %d items: slowest median %.3f ms (limit %.0f ms)\n", items, worst, limit_milliseconds);
  if (items != store_records - 1) {
    std::fprintf(stderr, "tree_keys_bench: %d items, the benchmark needs a full store of %d\n", items,
                 store_records - 1);
    return 1;
  }
  return worst < limit_milliseconds ? 0 : 1;
}
