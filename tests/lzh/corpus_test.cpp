// Real archives from many LHA archivers: every -lh0-, -lh4- and -lh5- member decodes to
// exactly what the independent `lhasa` prints, and its CRC matches its header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>

#include "lzh/crc16.h"
#include "lzh/member_header.h"

namespace fs = std::filesystem;

namespace {
struct codec_error {
  std::string text;
};
void throw_codec_error(const std::string& text) { throw codec_error{text}; }

std::vector<std::uint8_t> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::uint32_t u16(const std::vector<std::uint8_t>& d, std::size_t at) {
  return at + 2 <= d.size() ? static_cast<std::uint32_t>(d[at] | d[at + 1] << 8) : 0;
}
std::uint32_t u32(const std::vector<std::uint8_t>& d, std::size_t at) {
  return at + 4 <= d.size() ? u16(d, at) | u16(d, at + 2) << 16 : 0;
}

// Where a member's data lies, found by following its extended headers (which the member
// reader itself does not do).
struct member_layout {
  std::size_t start = 0;       // the member's first byte
  std::size_t data_start = 0;  // first byte of the compressed data
  std::uint32_t data_size = 0;
  std::uint32_t original = 0;
  std::uint16_t crc = 0;
  std::string method;
  unsigned level = 0;
  bool extended = false;  // level 1 with extended headers
  std::uint8_t os = 0;     // operating-system identifier (levels 1 to 3)
};

// What lhasa prints for a member's data: for members of Mac OS archivers (identifier 'm')
// that hold a MacBinary file, only its data fork.
std::vector<std::uint8_t> as_lhasa_prints(const member_layout& m, std::vector<std::uint8_t> data) {
  if (m.os != 'm' || data.size() < 128 || data[0] != 0 || data[74] != 0 || data[1] < 1 || data[1] > 63) return data;
  const std::uint32_t fork = static_cast<std::uint32_t>(data[83] << 24 | data[84] << 16 | data[85] << 8 | data[86]);
  if (128 + static_cast<std::size_t>(fork) > data.size()) return data;
  return {data.begin() + 128, data.begin() + 128 + static_cast<std::ptrdiff_t>(fork)};
}

// Archives where lhasa itself stops early: it lists and prints only the first files.
struct lhasa_divergence {
  const char* archive;
  std::size_t files_lhasa_sees;
  const char* why;
};
constexpr lhasa_divergence lhasa_divergences[] = {
    {"lha_amiga_122__lh0_dirs_bug.lzh", 2, "lhasa stops at the directory entry MainDir/02_EmptyDir/"},
};

// Parses the member at `at`; false at the end mark or the end of the file.
bool parse_member(const std::vector<std::uint8_t>& d, std::size_t at, member_layout& m) {
  if (at + 22 > d.size() || d[at] == 0) return false;
  m = member_layout{};
  m.start = at;
  m.method.assign(d.begin() + static_cast<std::ptrdiff_t>(at + 2), d.begin() + static_cast<std::ptrdiff_t>(at + 7));
  const std::uint32_t packed = u32(d, at + 7);
  m.original = u32(d, at + 11);
  m.level = d[at + 20];
  if (m.level == 0 || m.level == 1) {
    const std::size_t h = d[at];
    const std::size_t n = d[at + 21];
    m.crc = static_cast<std::uint16_t>(u16(d, at + 22 + n));
    if (m.level == 1 && at + 24 + n < d.size()) m.os = d[at + 24 + n];
    std::uint32_t extended = 0;
    if (m.level == 1) {
      std::size_t next = u16(d, at + h);
      std::size_t pos = at + h + 2;
      while (next != 0) {
        if (next < 2 || pos + next > d.size()) return false;
        extended += static_cast<std::uint32_t>(next);
        const std::size_t following = u16(d, pos + next - 2);
        pos += next;
        next = following;
      }
    }
    m.extended = extended != 0;
    m.data_start = at + h + 2 + extended;
    m.data_size = packed - extended;
  } else if (m.level == 2 || m.level == 3) {
    // The data follows both the total header size and the last extended header: some
    // archivers wrote a level-2 total that leaves out bytes, others pad after the last one.
    const std::size_t size_width = m.level == 2 ? 2 : 4;
    m.crc = static_cast<std::uint16_t>(u16(d, at + 21));
    m.os = d[at + 23];
    std::size_t pos = at + (m.level == 2 ? 26 : 32);
    std::size_t next = size_width == 2 ? u16(d, pos - 2) : u32(d, pos - 4);
    while (next != 0) {
      if (next < size_width || pos + next > d.size()) return false;
      const std::size_t following = size_width == 2 ? u16(d, pos + next - 2) : u32(d, pos + next - 4);
      pos += next;
      next = following;
    }
    m.data_start = std::max(pos, at + (m.level == 2 ? u16(d, at) : u32(d, at + 24)));
    m.data_size = packed;
  } else {
    return false;
  }
  return m.data_start <= d.size();
}

bool decodable(const std::string& method) {
  return method == "-lh0-" || method == "-lh4-" || method == "-lh5-";
}

// Runs `command` through the shell with its standard output in `out_file`; answers the exit status.
int run_to_file(const std::string& command, const fs::path& out_file) {
  const std::string full = command + " > '" + out_file.string() + "' 2>/dev/null";
  return std::system(full.c_str());
}
}  // namespace

TEST(LZH_CORPUS_TEST, EveryMemberDecodesAsLhasaPrintsIt) {
  const fs::path corpus = KORVAX_LZH_CORPUS;
  if (!fs::is_directory(corpus))
    GTEST_SKIP() << "no archive corpus at " << corpus
                 << " (the archives stay outside the project: set the CMake cache variable KORVAX_LZH_CORPUS"
                    " to their folder)";
  ASSERT_EQ(std::system("command -v lhasa > /dev/null"), 0) << "lhasa is not installed (./test.sh installs it)";
  std::vector<fs::path> archives;
  for (const auto& entry : fs::directory_iterator(corpus))
    if (entry.path().extension() == ".lzh") archives.push_back(entry.path());
  std::sort(archives.begin(), archives.end());
  ASSERT_FALSE(archives.empty());

  const fs::path scratch = fs::path(KORVAX_BINARY_DIR) / "tests" / "lzh_scratch" / "corpus";
  fs::create_directories(scratch);
  const fs::path printed = scratch / "lhasa.out";
  make_crc_table();
  auto* const hook_before = lzh_error_hook;
  lzh_error_hook = throw_codec_error;  // a codec error fails the archive, not the whole run
  std::size_t members_checked = 0, read_as_they_stand = 0, skipped = 0;
  for (const auto& archive : archives) {
    SCOPED_TRACE(archive.filename().string());
    const auto bytes = read_file(archive);
    std::vector<std::uint8_t> ours;   // what lhasa should print
    std::size_t our_members = 0;
    std::size_t lhasa_sees = SIZE_MAX;
    for (const auto& d : lhasa_divergences) {
      if (archive.filename() != d.archive) continue;
      lhasa_sees = d.files_lhasa_sees;
      std::printf("%s: compared with the first %zu files only (%s); the rest by CRC\n", d.archive,
                  d.files_lhasa_sees, d.why);
    }
    std::size_t at = 0;
    member_layout m;
    while (parse_member(bytes, at, m)) try {
      std::vector<std::uint8_t> member;
      if (!decodable(m.method)) {
        ++skipped;
      } else if (m.level == 0 || (m.level == 1 && !m.extended)) {
        // Read with the member reader itself, checksum and all.
        open_input_memory(bytes.data() + m.start, bytes.size() - m.start);
        ASSERT_TRUE(read_member_header());
        EXPECT_EQ(compressed_size, m.data_size);
        EXPECT_EQ(original_size, m.original);
        EXPECT_EQ(header_crc, m.crc);
        ASSERT_TRUE(extract_member_data(nullptr, &member));
        ++read_as_they_stand;
      } else {
        // Extended headers: feed the decoder from where the data starts.
        open_input_memory(bytes.data() + m.data_start, bytes.size() - m.data_start);
        header_body.fill(0);
        std::copy(m.method.begin(), m.method.end(), header_body.begin());
        compressed_size = m.data_size;
        original_size = m.original;
        ASSERT_TRUE(extract_member_data(nullptr, &member));
      }
      if (decodable(m.method)) {
        EXPECT_EQ(running_crc, m.crc) << "member at " << m.start;
        EXPECT_EQ(member.size(), m.original);
        if (our_members < lhasa_sees) {
          const auto printed_data = as_lhasa_prints(m, member);
          ours.insert(ours.end(), printed_data.begin(), printed_data.end());
        }
        ++our_members;
      }
      close_input();
      at = m.data_start + m.data_size;
    } catch (const codec_error& e) {
      ADD_FAILURE() << e.text << " in the member at " << m.start;
      close_input();
      break;
    }

    ASSERT_EQ(WEXITSTATUS(run_to_file("lhasa pq '" + archive.string() + "'", printed)), 0);
    const auto expected = read_file(printed);
    EXPECT_TRUE(ours == expected) << "decoded " << ours.size() << " bytes, lhasa printed " << expected.size();

    ASSERT_EQ(WEXITSTATUS(run_to_file("lhasa l '" + archive.string() + "'", printed)), 0);
    const auto listing = read_file(printed);
    const std::string text(listing.begin(), listing.end());
    std::smatch total;
    ASSERT_TRUE(std::regex_search(text, total, std::regex("Total +([0-9]+) file")));
    EXPECT_EQ(std::min(our_members, lhasa_sees), std::stoul(total[1].str()));
    members_checked += our_members;
  }
  lzh_error_hook = hook_before;
  fs::remove_all(scratch);
  std::printf("checked %zu archives, %zu members (%zu read by the member reader as they stand), %zu other members skipped\n",
              archives.size(), members_checked, read_as_they_stand, skipped);
  EXPECT_GT(members_checked, archives.size() - 2);
}
