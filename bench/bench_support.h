// What the whole-image benchmarks share: a scratch working directory holding LARGE.BIN, a
// 512 KB image with the large demo setup screen, the benchmark run in it, and the median.
#pragma once
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fixtures/f000_builder.h"
#include "fixtures/image_builder.h"
#include "platform/files.h"

inline double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t n = values.size();
  return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Makes the scratch directory (its path in `work_directory`, which the benchmarks read),
// writes LARGE.BIN there, runs the registered benchmarks and removes the directory again.
// False, with a line on the error stream, when the directory cannot be made.
inline bool run_on_large_image(const char* tool, int argc, char** argv, std::string& work_directory) {
  const auto made = make_temporary_directory("/tmp", std::string("korvax_") + tool + "_");
  if (!made) {
    std::fprintf(stderr, "%s: cannot make a working directory\n", tool);
    return false;
  }
  work_directory = *made;
  image_options options;
  options.image_size = 0x80000;
  options.module_offset = 0x40000;
  write_file(work_directory + "LARGE.BIN", build_image(make_large_demo_f000(), options));

  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  remove_directory(work_directory);
  return true;
}
