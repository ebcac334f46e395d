// Encode and decode speed of the -lh5- codec on a 128 KB firmware-like module: x86 code
// from a system binary, then word tables and texts like those a setup screen carries.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/member_header.h"

namespace {
// Measures how fast the codec packs and unpacks one in-memory buffer. The buffer is assembled on
// first use and then shared, so both benchmarks work on identical bytes. Encoding also reports the
// packed size as a percentage of the source. Decoding packs the buffer once before the timed loop,
// then opens, reads and closes that member in each iteration; these calls share reader state
// instead of passing it along.
std::vector<std::uint8_t> firmware_like_module() {
  std::vector<std::uint8_t> module;
  std::ifstream in("/usr/bin/bash", std::ios::binary);
  std::vector<std::uint8_t> code((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 80 KB of code from inside the text section (or a generated stand-in).
  if (code.size() >= 0x30000 + 80 * 1024) {
    // The size test guarantees at least 278528 bytes (196608 + 81920), so both iterators stay
    // inside the file. A file that cannot be opened leaves code empty and takes the other branch.
    module.assign(code.begin() + 0x30000, code.begin() + 0x30000 + 80 * 1024);
  } else {
    std::uint32_t x = 1;
    for (int i = 0; i < 80 * 1024; ++i) {
      x = x * 1103515245u + 12345u;
      module.push_back(static_cast<std::uint8_t>((x >> 16) % 40 + 0x40));
    }
  }
  // 24 KB of tables: register defaults, timing words, offsets.
  for (unsigned i = 0; module.size() < 104 * 1024; ++i) {
    // For i = 65 the word is 0x10 + 0xF000 + 1 = 0xF011, stored low byte first, giving the entry
    // 11 F0 00 00.
    const unsigned word = (i % 64) * 0x10 + 0xF000 + (i / 64);
    module.push_back(static_cast<std::uint8_t>(word));
    module.push_back(static_cast<std::uint8_t>(word >> 8));
    module.push_back(static_cast<std::uint8_t>(i % 7 == 0 ? 0xFF : i % 5));
    module.push_back(0x00);
  }
  // Texts.
  const char* texts[] = {"Primary Master   ", "Auto  ", "Disabled", "Enabled ", "Press DEL to enter SETUP",
                         "CPU Internal Cache", "Video BIOS Shadow", "Boot Sequence", "Memory Test Tick Sound"};
  for (unsigned i = 0; module.size() < 128 * 1024; ++i) {
    const std::string t = texts[i % 9];
    module.insert(module.end(), t.begin(), t.end());
    module.push_back(0);
  }
  // The last text may run past 128 KB, since the loop tests the size only before each one; this
  // cuts the excess.
  module.resize(128 * 1024);
  return module;
}

const std::vector<std::uint8_t>& module_data() {
  static const std::vector<std::uint8_t> data = firmware_like_module();
  return data;
}

void encode_module(benchmark::State& state) {
  const auto& data = module_data();
  make_crc_table();
  std::size_t packed = 0;
  for (auto _ : state) {
    encode_result result;
    const auto out = encode_buffer(data, result);
    packed = out.size();
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
  state.counters["ratio_pct"] = 100.0 * static_cast<double>(packed) / static_cast<double>(data.size());
}
BENCHMARK(encode_module)->Unit(benchmark::kMillisecond);

void decode_module(benchmark::State& state) {
  const auto& data = module_data();
  const std::vector<std::uint8_t> member = build_member(data, 12, "original.bin");
  make_crc_table();
  std::vector<std::uint8_t> out;
  out.reserve(data.size());
  for (auto _ : state) {
    // Clearing keeps the reserved capacity, so the timing is not burdened with growing the vector
    // again.
    out.clear();
    open_input_memory(member.data(), member.size());
    read_member_header();
    extract_member_data(nullptr, &out);
    close_input();
    benchmark::DoNotOptimize(out.data());
  }
  // Compared after the loop to keep the check out of the timing; it sees the last iteration's
  // output.
  if (out != data) state.SkipWithError("decoded data differs");
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(decode_module)->Unit(benchmark::kMillisecond);
}  // namespace

BENCHMARK_MAIN();
