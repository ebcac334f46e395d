// Decode speed of the -lh5- member reader beside libdeflate's inflate in one run, on the same
// content (each packed in its own format): best times of several rounds, ratios with spread.
#include <libdeflate.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "lzh/member_header.h"

namespace {
using bench_clock = std::chrono::steady_clock;

std::vector<std::uint8_t> read_whole(const char* path) {
  std::vector<std::uint8_t> bytes;
  std::FILE* file = std::fopen(path, "rb");
  if (!file) return bytes;
  std::uint8_t block[1 << 16];
  for (std::size_t n; (n = std::fread(block, 1, sizeof block, file)) > 0;) bytes.insert(bytes.end(), block, block + n);
  std::fclose(file);
  return bytes;
}

template <typename F>
double seconds_of(F&& work) {
  const auto start = bench_clock::now();
  work();
  return std::chrono::duration<double>(bench_clock::now() - start).count();
}

struct timing {
  std::vector<double> rounds;
  double best() const { return *std::min_element(rounds.begin(), rounds.end()); }
};

// Best over best, and the least, median and greatest of the per-round ratios (the rounds
// are interleaved, so a round's ratio compares the two under the same load).
void print_ratio(const char* what, const timing& ours, const timing& theirs, double target) {
  std::vector<double> per_round;
  for (std::size_t r = 0; r < ours.rounds.size(); ++r) per_round.push_back(ours.rounds[r] / theirs.rounds[r]);
  std::sort(per_round.begin(), per_round.end());
  const double ratio = ours.best() / theirs.best();
  std::printf("%-44s %.3f  (rounds %.3f .. %.3f, median %.3f)  target <= %.2f: %s\n", what, ratio, per_round.front(),
              per_round.back(), per_round[per_round.size() / 2], target, ratio <= target ? "met" : "NOT met");
}

[[noreturn]] void fail(const char* what) {
  std::fprintf(stderr, "lzh_vs_inflate: %s\n", what);
  std::exit(1);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: lzh_vs_inflate FILE [ROUNDS]\n", stderr);
    return 2;
  }
  const std::vector<std::uint8_t> data = read_whole(argv[1]);
  const int rounds = argc == 3 ? std::max(1, std::atoi(argv[2])) : 9;
  if (data.empty()) fail("no input");
  const double mib = static_cast<double>(data.size()) / (1 << 20);

  make_crc_table();
  const std::vector<std::uint8_t> member = build_member(data, 12, "original.bin");
  if (member[5] != '5') fail("the input is stored, not packed");

  libdeflate_compressor* compressor = libdeflate_alloc_compressor(6);
  std::vector<std::uint8_t> gzip(libdeflate_gzip_compress_bound(compressor, data.size()));
  gzip.resize(libdeflate_gzip_compress(compressor, data.data(), data.size(), gzip.data(), gzip.size()));
  std::vector<std::uint8_t> deflate(libdeflate_deflate_compress_bound(compressor, data.size()));
  deflate.resize(libdeflate_deflate_compress(compressor, data.data(), data.size(), deflate.data(), deflate.size()));
  libdeflate_free_compressor(compressor);
  if (gzip.empty() || deflate.empty()) fail("libdeflate did not compress");
  libdeflate_decompressor* decompressor = libdeflate_alloc_decompressor();

  std::printf("%s: %zu bytes; -lh5- member %zu bytes, deflate (level 6) %zu, gzip %zu; best of %d rounds\n", argv[1],
              data.size(), member.size(), deflate.size(), gzip.size(), rounds);

  std::vector<std::uint8_t> ours;
  ours.reserve(data.size());
  std::vector<std::uint8_t> theirs(data.size());
  const std::uint16_t data_crc = update_crc(0, data.data(), data.size());
  timing check_time, member_time, gzip_time, inflate_time;
  for (int r = 0; r < rounds; ++r) {
    // Interleaved, so that a busy moment of the shared machine falls on all of them.
    // The check: decode and CRC, the bytes handed out in the extraction's chunks (the path
    // of `korvax6-lzh t`, and of `x` but for the file writes).
    check_time.rounds.push_back(seconds_of([&] {
      open_input_memory(member.data(), member.size());
      if (!read_member_header() || !extract_member_data(nullptr, nullptr)) fail("member not read");
      close_input();
    }));
    if (running_crc != header_crc || running_crc != data_crc) fail("our check's CRC differs");
    // To memory: the same, the chunks appended to a vector (one more copy of every byte).
    member_time.rounds.push_back(seconds_of([&] {
      ours.clear();
      open_input_memory(member.data(), member.size());
      if (!read_member_header() || !extract_member_data(nullptr, &ours)) fail("member not read");
      close_input();
    }));
    if (ours != data || running_crc != header_crc) fail("our decoding differs");
    gzip_time.rounds.push_back(seconds_of([&] {
      if (libdeflate_gzip_decompress(decompressor, gzip.data(), gzip.size(), theirs.data(), theirs.size(), nullptr) !=
          LIBDEFLATE_SUCCESS)
        fail("gzip data not inflated");
    }));
    if (theirs != data) fail("libdeflate's gzip decoding differs");
    inflate_time.rounds.push_back(seconds_of([&] {
      if (libdeflate_deflate_decompress(decompressor, deflate.data(), deflate.size(), theirs.data(), theirs.size(),
                                        nullptr) != LIBDEFLATE_SUCCESS)
        fail("deflate data not inflated");
    }));
    if (theirs != data) fail("libdeflate's decoding differs");
  }
  libdeflate_free_decompressor(decompressor);

  std::printf("korvax6 decode + CRC-16 (chunks handed out): %7.1f MB/s\n", mib / check_time.best());
  std::printf("korvax6 member to memory (+ copy to vector): %7.1f MB/s\n", mib / member_time.best());
  std::printf("libdeflate gzip (inflate + CRC-32):          %7.1f MB/s\n", mib / gzip_time.best());
  std::printf("libdeflate raw inflate:                      %7.1f MB/s\n", mib / inflate_time.best());
  print_ratio("decode time korvax6 decode+CRC / gzip", check_time, gzip_time, 1.0);
  print_ratio("decode time korvax6 decode+CRC / raw inflate", check_time, inflate_time, 1.0);
  print_ratio("decode time korvax6 to memory / gzip", member_time, gzip_time, 1.0);
  print_ratio("decode time korvax6 to memory / raw inflate", member_time, inflate_time, 1.0);
  return 0;
}
