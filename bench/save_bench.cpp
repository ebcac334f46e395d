// Time of a whole save of a 512 KB image with a large setup screen: backup copy, items and
// message written back, original.bin, recompression, rebuild, read-back verification, rename.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "image/f000_texts.h"
#include "image/work_paths.h"
#include "bench/bench_support.h"
#include "setup/image_and_setup_load.h"
#include "setup/image_save.h"
#include "setup/item_store.h"

namespace {
// Times complete image saves and turns the result into a pass or fail exit status. The benchmark
// loads the image once per call, then changes the message and saves in every iteration, adding
// each duration to a list at namespace scope. After the run, main takes the median of that list
// and compares it with this limit, so the verdict does not rest on the library's own average.
constexpr double limit_milliseconds = 100.0;

std::string work_directory;
std::vector<double> save_milliseconds;
bool failed = false;

void save_large_image(benchmark::State& state) {
  auto store = std::make_unique<KORVAX_CLASS>(work_directory + "korvax.tmp");
  // The global only borrows the store, so each way out of this function resets it to null before
  // the unique_ptr frees the object.
  item_store = store.get();
  const load_result loaded = load_image_and_setup_screen(work_directory + "LARGE.BIN", work_directory, nullptr);
  if (loaded.stop != load_stop::accepted) {
    state.SkipWithError(("image refused: " + loaded.refusal).c_str());
    item_store = nullptr;
    return;
  }
  working_directory = work_directory;
  int round = 0;
  for (auto _ : state) {
    // Every save writes something new: the power-on message changes each round.
    std::snprintf(bios_message.data(), bios_message.size(), "Benchmark board, save %d", ++round);
    // Only save_image lies between the two clock readings; formatting the message is left out of
    // the listed times.
    const auto start = std::chrono::steady_clock::now();
    const bool written = save_image("");
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (!written) {
      failed = true;
      state.SkipWithError("the save wrote nothing");
      break;
    }
    // The library may call this function several times while settling the iteration count, and the
    // list gathers saves from all those calls.
    save_milliseconds.push_back(took.count());
  }
  state.counters["items"] = record_count - 1;
  item_store = nullptr;
}
BENCHMARK(save_large_image)->Unit(benchmark::kMillisecond)->MinTime(2.0);
}  // namespace

int main(int argc, char** argv) {
  if (!run_on_large_image("save_bench", argc, argv, work_directory)) return 1;

  // A refused image leaves the list empty without setting failed, so both are tested.
  if (failed || save_milliseconds.empty()) {
    std::fprintf(stderr, "save_bench: no save was timed\n");
    return 1;
  }
  const double m = median(save_milliseconds);
  std::printf("save of a 512 KB image (with the read-back verification): median %.2f ms over %zu saves (limit %.0f ms)\n",
              m, save_milliseconds.size(), limit_milliseconds);
  // A median of exactly 100 ms counts as a failure.
  return m < limit_milliseconds ? 0 : 1;
}
