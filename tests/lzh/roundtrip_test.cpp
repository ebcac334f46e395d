// Round trips of the -lh5- encoder on a corpus made at run time (slices of system binaries,
// text, runs, random bytes, block-size edges, 1 MB): lhasa tests and prints our archives
// back, our decoder reads them and jlha's, random input is stored, the tool writes the same.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <vector>

#include "lzh/archive_writer.h"
#include "lzh/crc16.h"
#include "lzh/lh5_encoder.h"
#include "lzh/lzh.h"
#include "lzh/test_interface.h"
#include "lzh/member_header.h"
#include "lzh/parallel/parallel_search.h"
#include "tests/lzh/test_files.h"
#include "tests/lzh/test_inputs.h"

namespace fs = std::filesystem;

namespace {
using bytes = std::vector<std::uint8_t>;

// `length` bytes of `path` from `offset` (clipped to the file), empty when it is missing.
bytes slice_of(const fs::path& path, std::size_t offset, std::size_t length) {
  std::error_code ec;
  const auto size = fs::file_size(path, ec);
  if (ec || size == 0) return {};
  bytes all = read_file(path);
  if (offset >= all.size()) offset = all.size() > length ? all.size() - length : 0;
  const std::size_t n = std::min(length, all.size() - offset);
  return bytes(all.begin() + static_cast<std::ptrdiff_t>(offset), all.begin() + static_cast<std::ptrdiff_t>(offset + n));
}

// Decodes the first member of an archive held in memory with our decoder; answers the
// data, and in `method` and `crc_ok` what the header said and whether the CRC matched.
bytes decode_first_member(const bytes& archive, std::string& method, bool& crc_ok) {
  make_crc_table();
  open_input_memory(archive.data(), archive.size());
  bytes out;
  method.clear();
  crc_ok = false;
  if (read_member_header()) {
    method.assign(reinterpret_cast<const char*>(header_body.data()), 5);
    if (extract_member_data(nullptr, &out)) crc_ok = running_crc == header_crc;
  }
  close_input();
  return out;
}

struct corpus_entry {
  std::string name;
  bytes data;
  bool random = false;
};

std::vector<corpus_entry> make_corpus() {
  std::vector<corpus_entry> corpus;
  const std::size_t slice = 128 * 1024;
  const char* binaries[] = {"/usr/bin/bash", "/usr/bin/cmake", "/usr/bin/perl", "/usr/bin/ls",
                            "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/lib/x86_64-linux-gnu/libstdc++.so.6",
                            "/usr/lib/x86_64-linux-gnu/libm.so.6", "/usr/bin/tar"};
  for (const char* path : binaries) {
    const std::error_code ec;
    if (!fs::exists(path)) continue;
    const auto size = fs::file_size(path);
    for (const std::size_t offset : {std::size_t{0}, static_cast<std::size_t>(size / 2)}) {
      bytes data = slice_of(path, offset, slice);
      if (!data.empty())
        corpus.push_back({fs::path(path).filename().string() + "_" + std::to_string(offset) + ".bin", std::move(data)});
    }
  }
  bytes text = slice_of("/usr/share/common-licenses/GPL-3", 0, slice);
  if (text.empty()) {
    const std::string words[] = {"firmware ", "setup ", "chipset ", "timing ", "default ", "register\n"};
    std::mt19937 generator(7);
    while (text.size() < slice) {
      const std::string& w = words[generator() % 6];
      text.insert(text.end(), w.begin(), w.end());
    }
  }
  corpus.push_back({"text.txt", text});
  corpus.push_back({"run.bin", bytes(slice, 0xFF)});
  corpus.push_back({"random.bin", random_bytes(slice, 20261222), true});
  corpus.push_back({"empty.bin", {}});
  corpus.push_back({"one.bin", {0x42}});
  // Compressible data of sizes around one dictionary.
  bytes base = slice_of("/usr/bin/bash", 4096, 16384);
  if (base.size() < 16384) base = text;
  for (const std::size_t n : {8191u, 8192u, 8193u})
    corpus.push_back({"edge" + std::to_string(n) + ".bin", bytes(base.begin(), base.begin() + n)});
  // A 4 KB random block four times: every match straddles the window shifts.
  const bytes block = random_bytes(4096, 99);
  bytes repeated;
  for (int i = 0; i < 4; ++i) repeated.insert(repeated.end(), block.begin(), block.end());
  corpus.push_back({"repeated.bin", repeated});
  // 1 MB: the binary slices one after the other.
  bytes mega;
  for (const auto& e : corpus) {
    if (mega.size() >= (1u << 20)) break;
    if (e.name.find(".so") != std::string::npos || e.name.find("bash") != std::string::npos)
      mega.insert(mega.end(), e.data.begin(), e.data.end());
  }
  while (mega.size() < (1u << 20)) mega.insert(mega.end(), text.begin(), text.end());
  mega.resize(1u << 20);
  corpus.push_back({"mega.bin", mega});
  return corpus;
}

}  // namespace

TEST(ROUNDTRIP_TEST, OurArchivesPassLhasaAndOurDecoderAndJlhaArchivesDecode) {
  ASSERT_EQ(run("command -v lhasa > /dev/null"), 0) << "lhasa is not installed (./test.sh installs it)";
  ASSERT_EQ(run("command -v jlha > /dev/null"), 0) << "jlha is not installed (./test.sh installs it)";
  const std::vector<corpus_entry> corpus = make_corpus();
  ASSERT_GE(corpus.size(), 20u);
  const fs::path dir = scratch("corpus");
  const fs::path inputs = dir / "in";
  const fs::path jlha_dir = dir / "jlha";
  fs::create_directories(inputs);
  fs::create_directories(jlha_dir);
  for (const auto& e : corpus) write_file(inputs / e.name, e.data);

  // jlha (a Java program, slow to start) on every input at once, each in its own folder.
  std::string script = "cd " + quoted(jlha_dir) + " && for f in";
  for (const auto& e : corpus) script += " " + e.name;
  script += "; do ( mkdir -p \"w_$f\" && cd \"w_$f\" && cp ../../in/\"$f\" . && jlha c0o5q \"$f.lzh\" \"$f\" )"
            " > /dev/null 2>&1 & done; wait";
  run(script);

  for (const auto& e : corpus) {
    SCOPED_TRACE(e.name);
    const fs::path input = inputs / e.name;
    const fs::path archive = dir / (e.name + ".lzh");
    ASSERT_TRUE(compress_module(input.string(), "", archive.string()));
    EXPECT_EQ(run("lhasa -t " + quoted(archive) + " > /dev/null 2>&1"), 0);
    const fs::path printed = dir / (e.name + ".out");
    EXPECT_EQ(run("lhasa -pq " + quoted(archive) + " > " + quoted(printed) + " 2>/dev/null"), 0);
    EXPECT_TRUE(read_file(printed) == e.data) << "lhasa printed something else";

    const bytes ours = read_file(archive);
    ASSERT_GE(ours.size(), 27u + e.name.size() + 1);
    EXPECT_EQ(ours.back(), 0);  // the end mark
    std::string method;
    bool crc_ok = false;
    EXPECT_TRUE(decode_first_member(ours, method, crc_ok) == e.data) << "our decoder disagrees";
    EXPECT_TRUE(crc_ok);
    const std::uint32_t packed = ours[7] | ours[8] << 8 | ours[9] << 16 | static_cast<std::uint32_t>(ours[10]) << 24;
    EXPECT_EQ(ours.size(), 27u + e.name.size() + packed + 1);
    if (e.random || e.data.size() <= 1) {
      // Stored: method -lh0-, as many data bytes as input bytes, the input itself.
      EXPECT_EQ(method, "-lh0-");
      EXPECT_EQ(packed, e.data.size());
      EXPECT_TRUE(std::equal(e.data.begin(), e.data.end(), ours.begin() + 27 + static_cast<std::ptrdiff_t>(e.name.size())));
    } else {
      EXPECT_EQ(method, "-lh5-");
      EXPECT_LT(packed, e.data.size());
    }

    const fs::path theirs = jlha_dir / ("w_" + e.name) / (e.name + ".lzh");
    ASSERT_TRUE(fs::exists(theirs)) << "jlha wrote no archive";
    EXPECT_TRUE(decode_first_member(read_file(theirs), method, crc_ok) == e.data) << "jlha archive, " << method;
    EXPECT_TRUE(crc_ok);
  }
  fs::remove_all(dir);
}

TEST(ROUNDTRIP_TEST, MatchesStraddleTheWindowShifts) {
  // The window shifts after every 8,192 input bytes past the first; a 4,000-byte block
  // repeated gives matches of 256 bytes 4,000 back that run across those points.
  const bytes block = random_bytes(4000, 5);
  bytes data;
  for (int i = 0; i < 6; ++i) data.insert(data.end(), block.begin(), block.end());
  std::vector<emitted_code> trace;
  trace_encoder_codes(&trace);
  encode_result result;
  encode_buffer(data, result);
  trace_encoder_codes(nullptr);
  ASSERT_FALSE(result.unpackable);
  std::size_t offset = 0;
  int straddling = 0;
  for (const auto& c : trace) {
    const std::size_t length = c.code >= 256 ? c.code - 253u : 1u;
    if (c.code >= 256 && offset >= 4000) {
      EXPECT_EQ(c.distance % 4000, 3999) << offset;  // a copy of the block before
      for (std::size_t shift = 8192; shift < data.size(); shift += 8192)
        if (offset < shift && offset + length > shift) ++straddling;
    }
    offset += length;
  }
  EXPECT_EQ(offset, data.size());
  EXPECT_EQ(straddling, 2);  // at 8,192 and 16,384
  std::string method;
  bool crc_ok = false;
  EXPECT_TRUE(decode_first_member(build_member(data, 12, "S.BIN"), method, crc_ok) == data);
  EXPECT_EQ(method, "-lh5-");
  EXPECT_TRUE(crc_ok);
}

TEST(ROUNDTRIP_TEST, CompressingTwiceGivesTheSameBytes) {
  const fs::path dir = scratch("twice");
  bytes data = slice_of("/usr/bin/bash", 0, 131072);
  if (data.empty()) data = random_bytes(4096, 1);
  write_file(dir / "original.bin", data);
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "A.BIN", (dir / "a.rom").string()));
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "A.BIN", (dir / "b.rom").string()));
  const bytes first = read_file(dir / "a.rom");
  EXPECT_FALSE(first.empty());
  EXPECT_EQ(first, read_file(dir / "b.rom"));
  fs::remove_all(dir);
}

TEST(ROUNDTRIP_TEST, ToolWritesTheArchiveCompressModuleWrites) {
  const fs::path tool = fs::path(KORVAX_BINARY_DIR) / "tools" / "korvax6-lzh";
  if (!fs::exists(tool)) GTEST_SKIP() << "korvax6-lzh is not built";
  const fs::path dir = scratch("tool");
  bytes data = slice_of("/usr/bin/bash", 65536, 40000);
  if (data.empty()) data = bytes(40000, 3);
  write_file(dir / "original.bin", data);
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "NEW.BIN", (dir / "expected.rom").string()));
  EXPECT_EQ(run(quoted(tool) + " c " + quoted(dir / "original.bin") + " " + quoted(dir / "tool.rom") + " NEW.BIN"), 0);
  EXPECT_EQ(read_file(dir / "tool.rom"), read_file(dir / "expected.rom"));
  // Without a stored name the input's own name goes in.
  ASSERT_TRUE(compress_module((dir / "original.bin").string(), "", (dir / "expected.rom").string()));
  EXPECT_EQ(run(quoted(tool) + " c " + quoted(dir / "original.bin") + " " + quoted(dir / "tool.rom")), 0);
  EXPECT_EQ(read_file(dir / "tool.rom"), read_file(dir / "expected.rom"));
  // A missing input: exit status 1, no archive.
  EXPECT_EQ(run(quoted(tool) + " c " + quoted(dir / "none.bin") + " " + quoted(dir / "none.rom") + " 2>/dev/null"), 1);
  EXPECT_FALSE(fs::exists(dir / "none.rom"));
  fs::remove_all(dir);
}

namespace {
bytes system_binaries(std::size_t n) {
  bytes out;
  for (const char* path : {"/usr/bin/cmake", "/usr/lib/x86_64-linux-gnu/libstdc++.so.6", "/usr/bin/bash",
                           "/usr/lib/x86_64-linux-gnu/libc.so.6", "/usr/bin/perl"}) {
    if (out.size() >= n) break;
    const bytes part = slice_of(path, 0, n - out.size());
    out.insert(out.end(), part.begin(), part.end());
  }
  if (out.size() < n) {
    const bytes rest = repetitive(n - out.size(), 4);
    out.insert(out.end(), rest.begin(), rest.end());
  }
  return out;
}
// Code with runs of 0xFF of 80,000 bytes around every `chunk` boundary (from 40,100 bytes
// before it): a chunk's search starts inside such a run, out of step with the search from
// the start, and the two parse the run apart to its end.
bytes runs_across_chunks(std::size_t n, std::size_t chunk) {
  bytes out = system_binaries(n);
  for (std::size_t boundary = chunk; boundary < n; boundary += chunk)
    std::fill(out.begin() + static_cast<std::ptrdiff_t>(boundary - 40100),
              out.begin() + static_cast<std::ptrdiff_t>(std::min(n, boundary + 39900)), 0xFF);
  return out;
}
}  // namespace

TEST(PARALLEL_SEARCH_TEST, GivesTheBytesOfTheOnePassEncoder) {
  struct row {
    std::string name;
    bytes data;
    unsigned threads;
    std::size_t chunk;
    std::size_t warm_up;
    bool searched_again;  // the short warm-up makes chunks disagree and be searched again
    // The chunks are searched again only up to where their codes meet the true ones.
    bool never_to_the_end = false;
  };
  std::vector<row> rows;
  rows.push_back({"binaries", system_binaries(6u << 20), 4, parallel_chunk_size, parallel_warm_up, false});
  rows.push_back({"repetitive, short warm-up", repetitive(2u << 20, 9), 3, 65536, 16384, true});
  rows.push_back({"binaries, short warm-up", system_binaries(1u << 20), 5, 65536, 16384, true});
  rows.push_back({"random", random_bytes(3u << 20, 77), 4, parallel_chunk_size, parallel_warm_up, false});
  rows.push_back({"runs across the chunks", runs_across_chunks(3u << 20, 262144), 3, 262144, 32768, true, true});
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    encode_result one_pass;
    const bytes expected = encode_buffer(r.data, one_pass);
    const std::size_t before = parallel_search_statistics().searched_again;
    const std::size_t to_end_before = parallel_search_statistics().searched_to_end;
    encode_result parallel;
    bytes got;
    encode_parallel(r.data, [&](const std::uint8_t* p, std::size_t n) { got.insert(got.end(), p, p + n); }, parallel,
                    r.threads, r.chunk, r.warm_up);
    EXPECT_EQ(parallel.unpackable, one_pass.unpackable);
    if (one_pass.unpackable) continue;  // the data is stored; the partial output means nothing
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
    EXPECT_EQ(parallel.compressed_size, one_pass.compressed_size);
    EXPECT_EQ(parallel.original_size, one_pass.original_size);
    EXPECT_EQ(parallel.crc, one_pass.crc);
    if (r.searched_again) {
      EXPECT_GT(parallel_search_statistics().searched_again, before);
    }
    if (r.never_to_the_end) {
      EXPECT_EQ(parallel_search_statistics().searched_to_end, to_end_before);
    }
  }
}

TEST(PARALLEL_SEARCH_TEST, InputReadWhileSearchedGivesTheOnePassBytes) {
  // The file read as the threads search: its whole size, less of it, and a size it no
  // longer has (it ended early: the member holds what was there).
  const fs::path dir = scratch("feed");
  const bytes data = system_binaries(3u << 20);
  write_file(dir / "input.bin", data);
  struct row {
    std::string name;
    std::size_t size;
    std::size_t chunk;
  };
  const std::vector<row> rows = {
      {"whole", data.size(), 262144},
      {"first part", data.size() / 3 * 2, 262144},
      {"ends early", data.size() + (5u << 20), 262144},
      {"ends early, one pass", data.size() + (1u << 20), 2u << 20},
  };
  for (const auto& r : rows) {
    SCOPED_TRACE(r.name);
    const bytes expected_input(data.begin(), data.begin() + static_cast<std::ptrdiff_t>(std::min(r.size, data.size())));
    encode_result one_pass;
    const bytes expected = encode_buffer(expected_input, one_pass);
    std::FILE* input = std::fopen((dir / "input.bin").c_str(), "rb");
    ASSERT_NE(input, nullptr);
    encode_result parallel;
    bytes got;
    EXPECT_TRUE(encode_input_parallel(
        input, r.size, [&](const std::uint8_t* p, std::size_t n) { got.insert(got.end(), p, p + n); }, parallel, 3,
        r.chunk, 32768));
    std::fclose(input);
    EXPECT_TRUE(got == expected) << got.size() << " bytes against " << expected.size();
    EXPECT_EQ(parallel.original_size, one_pass.original_size);
    EXPECT_EQ(parallel.compressed_size, one_pass.compressed_size);
    EXPECT_EQ(parallel.crc, one_pass.crc);
  }
  fs::remove_all(dir);
}

TEST(PARALLEL_SEARCH_TEST, LargeFileArchiveIsTheOnePassArchive) {
  const fs::path dir = scratch("large");
  const bytes data = system_binaries(5u << 20);
  write_file(dir / "big.bin", data);
  // The tool's form searches in parallel; the editor's save never does, and both write the
  // bytes of the one-pass member.
  const std::size_t calls = parallel_search_statistics().calls;
  ASSERT_TRUE(compress_archive_in_parallel((dir / "big.bin").string(), "", (dir / "big.lzh").string()));
  EXPECT_EQ(parallel_search_statistics().calls, calls + 1);
  ASSERT_TRUE(compress_module((dir / "big.bin").string(), "", (dir / "saved.lzh").string()));
  EXPECT_EQ(parallel_search_statistics().calls, calls + 1);
  bytes expected = build_member(data, 7, "big.bin");
  expected.push_back(0);
  EXPECT_TRUE(read_file(dir / "big.lzh") == expected);
  EXPECT_TRUE(read_file(dir / "saved.lzh") == expected);
  std::string method;
  bool crc_ok = false;
  EXPECT_TRUE(decode_first_member(read_file(dir / "big.lzh"), method, crc_ok) == data);
  EXPECT_TRUE(crc_ok);
  fs::remove_all(dir);
}
