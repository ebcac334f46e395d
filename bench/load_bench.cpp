// Load time of a 512 KB image with a large setup screen: classify, scan, module window,
// extraction, F000 image, version check, setup-screen reading into korvax.tmp, item tree.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_support.h"
#include "setup/image_and_setup_load.h"
#include "setup/item_store.h"

namespace {
constexpr double limit_milliseconds = 100.0;
constexpr int minimum_items = 150;

// Filled by run_on_large_image before the benchmarks run; file names are appended directly, so it
// must end with a separator.
std::string work_directory;
// Collects samples from every call of the benchmark function, including the library's short
// calibration runs, since nothing clears it between calls.
std::vector<double> load_milliseconds;
int items_read = 0;

// The store is built outside the timed span, and one store serves all loads of a call.
void load_large_image(benchmark::State& state) {
  auto store = std::make_unique<KORVAX_CLASS>(work_directory + "korvax.tmp");
  item_store = store.get();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const load_result result = load_image_and_setup_screen(work_directory + "LARGE.BIN", work_directory, nullptr);
    if (result.stop != load_stop::accepted) {
      state.SkipWithError(("image refused: " + result.refusal).c_str());
      break;
    }
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    load_milliseconds.push_back(took.count());
  }
  items_read = record_count - 1;
  state.counters["items"] = items_read;
  // Cleared before `store` is destroyed on return, so the global never points at a dead object.
  item_store = nullptr;
}
BENCHMARK(load_large_image)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace

int main(int argc, char** argv) {
  if (!run_on_large_image("load_bench", argc, argv, work_directory)) return 1;

  // A refused image breaks the loop before its time is recorded, so an empty list means no load
  // succeeded.
  if (load_milliseconds.empty()) {
    std::fprintf(stderr, "load_bench: no load was timed\n");
    return 1;
  }
  const double m = median(load_milliseconds);
  std::printf("load of a 512 KB image with %d setup items: median %.2f ms over %zu loads (limit %.0f ms)\n",
              items_read, m, load_milliseconds.size(), limit_milliseconds);
  // Guards against a fast result from too small a screen: 150 items pass, 149 fail.
  if (items_read < minimum_items) {
    std::fprintf(stderr, "load_bench: only %d items, the benchmark needs %d or more\n", items_read, minimum_items);
    return 1;
  }
  // The exit code carries the verdict; a median of exactly 100 ms already fails.
  return m < limit_milliseconds ? 0 : 1;
}
