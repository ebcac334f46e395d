// Fuzzing the whole image load: arbitrary bytes become a 128/256/512 KB image file that goes
// through the scan, the window copy, the extraction, the setup-screen reader and the tree.
#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "image/f000_image.h"
#include "image/image_loader.h"
#include "lzh/member_header.h"
#include "platform/files.h"
#include "platform/process.h"
#include "setup/item_store.h"
#include "setup/setup_reader.h"
#include "setup/tree_grid.h"
#include "fixtures/f000_builder.h"
#include "fixtures/image_builder.h"
#include "tests/fuzz/tree_checks.h"

namespace {

// The fatal exits of the loader and the codec, turned into exceptions so the run goes on.
struct shell_exit {};
struct codec_exit {
  std::string text;
};

void throw_shell_exit() { throw shell_exit{}; }
void throw_codec_exit(const std::string& text) { throw codec_exit{text}; }
void ignore_message(const std::string&) {}

// Input layout: byte 0 holds the size (bits 0-1: 128 KB, 256 KB, 512 KB, 512 KB), bit 2 asks
// for a plausible member header at the first part's place, bits 3-4 the placement (0: all of
// the payload at 64 KB block byte 1; 1: all of it at the top; 2/3: the first part at block
// byte 1, the rest at the top). Bytes 2-4: the first part's length (24 bits). Payload from
// byte 5; everything else is erased (0xFF).
constexpr std::size_t control_size = 5;
constexpr std::uint8_t header_flag = 0x04;

std::uint32_t image_size_for(std::uint8_t control) {
  switch (control & 3) {
    case 0: return 0x20000;
    case 1: return 0x40000;
    default: return 0x80000;
  }
}

void place(std::vector<std::uint8_t>& image, std::size_t at, const std::uint8_t* data, std::size_t size) {
  for (std::size_t k = 0; k < size && at + k < image.size(); ++k) image[at + k] = data[k];
}

// "-lh5-" (or -lh0-/-lh4- when the input asks for them), load segment 5000, level 1, a
// header size of at least 22 and the checksum over it.
void plausible_header(std::vector<std::uint8_t>& image, std::size_t at) {
  if (at + 2 + 255 > image.size()) return;
  std::uint8_t& h = image[at];
  if (h < 22) h = static_cast<std::uint8_t>(22 + (h & 31));
  const std::uint8_t method = image[at + 5];
  image[at + 2] = '-';
  image[at + 3] = 'l';
  image[at + 4] = 'h';
  if (method != '0' && method != '4') image[at + 5] = '5';
  image[at + 6] = '-';
  image[at + 17] = 0x00;
  image[at + 18] = 0x50;
  image[at + 20] = 1;
  unsigned sum = 0;
  for (std::size_t k = 2; k < std::size_t{h} + 2; ++k) sum += image[at + k];
  image[at + 1] = static_cast<std::uint8_t>(sum);
}

// The decoder goes on with zero bits once a member's data is used up, so a header that
// claims gigabytes of original data makes the load write that much (slowly, but it ends).
// Original sizes of members on a 64 KB boundary are kept below 512 KB here, so that every
// input stays quick; the rest of the header is left as the input has it.
void bound_original_sizes(std::vector<std::uint8_t>& image) {
  for (std::size_t at = 0; at + 15 <= image.size(); at += 0x10000) {
    if (image[at + 2] != '-' || image[at + 3] != 'l' || image[at + 4] != 'h') continue;
    image[at + 13] = static_cast<std::uint8_t>(image[at + 13] & 0x07);
    image[at + 14] = 0;
  }
}

std::vector<std::uint8_t> make_image(const std::uint8_t* data, std::size_t size) {
  const std::uint8_t control = size > 0 ? data[0] : 0;
  std::vector<std::uint8_t> image(image_size_for(control), 0xFF);
  if (size < control_size) return image;
  const std::size_t blocks = image.size() / 0x10000;
  const std::size_t first_at = (data[1] % blocks) * 0x10000;
  const std::uint8_t* payload = data + control_size;
  const std::size_t payload_size = size - control_size;
  const std::size_t first_length =
      std::min<std::size_t>(payload_size, data[2] | (data[3] << 8) | (std::size_t{data[4]} << 16));
  switch ((control >> 3) & 3) {
    case 0: place(image, first_at, payload, payload_size); break;
    case 1: {
      const std::size_t kept = std::min(payload_size, image.size());
      place(image, image.size() - kept, payload + payload_size - kept, kept);
      break;
    }
    default: {
      place(image, first_at, payload, first_length);
      const std::size_t rest = std::min(payload_size - first_length, image.size());
      place(image, image.size() - rest, payload + payload_size - rest, rest);
      break;
    }
  }
  bound_original_sizes(image);
  if (control & header_flag) plausible_header(image, first_at);
  return image;
}

// The inverse for a seed image: the stretch from `first_at` to its last non-erased byte
// below the top 64 KB, and the top 64 KB from its first non-erased byte.
std::vector<std::uint8_t> encode_seed(const byte_vector& image, std::size_t first_at) {
  const std::size_t top = image.size() - 0x10000;
  std::size_t first_end = top;
  while (first_end > first_at && image[first_end - 1] == 0xFF) --first_end;
  std::size_t rest_at = top;
  while (rest_at < image.size() && image[rest_at] == 0xFF) ++rest_at;
  const std::size_t first_length = first_end - first_at;
  const std::uint8_t size_bits = image.size() == 0x20000 ? 0 : image.size() == 0x40000 ? 1 : 2;
  std::vector<std::uint8_t> seed = {static_cast<std::uint8_t>(size_bits | (2 << 3)),
                                    static_cast<std::uint8_t>(first_at / 0x10000),
                                    static_cast<std::uint8_t>(first_length), static_cast<std::uint8_t>(first_length >> 8),
                                    static_cast<std::uint8_t>(first_length >> 16)};
  seed.insert(seed.end(), image.begin() + static_cast<std::ptrdiff_t>(first_at),
              image.begin() + static_cast<std::ptrdiff_t>(first_end));
  seed.insert(seed.end(), image.begin() + static_cast<std::ptrdiff_t>(rest_at), image.end());
  return seed;
}

// Writes the seed images once into an empty corpus directory.
void write_seeds(const std::filesystem::path& corpus) {
  std::error_code error;
  std::filesystem::create_directories(corpus, error);
  if (!std::filesystem::is_empty(corpus, error) || error) return;
  struct seed_row {
    image_options options;
    std::size_t first_at;
    bool demo;
  };
  std::vector<seed_row> rows;
  rows.push_back({image_options{}, 0, false});
  rows.push_back({image_options{}, 0, true});
  image_options two;
  two.image_size = 0x40000;
  two.boot_block_flag = false;
  rows.push_back({two, 0x20000, false});
  two.boot_block_flag = true;
  rows.push_back({two, 0, true});
  image_options four;
  four.image_size = 0x80000;
  rows.push_back({four, 0x40000, false});
  four.decoy = true;
  four.module_offset = 0x50000;
  rows.push_back({four, 0x50000, true});
  image_options stored;
  stored.stored = true;
  stored.original_length = 0x18000;
  stored.other_modules = 0;
  rows.push_back({stored, 0, false});
  int n = 0;
  for (const auto& row : rows) {
    const f000_bytes f000 = row.demo ? make_demo_f000() : sample_f000_image();
    const byte_vector image = build_image(f000, row.options);
    const std::vector<std::uint8_t> seed = encode_seed(image, row.first_at);
    if (make_image(seed.data(), seed.size()) != image) continue;  // not expressible: leave it out
    write_file((corpus / ("seed" + std::to_string(n++))).string(), seed);
  }
}

std::string work_directory;  // ends with '/'
std::string image_path;

void remove_work_directory() {
  std::error_code error;
  std::filesystem::remove_all(work_directory, error);
}

// One write of the whole image, through a big stream buffer.
void write_image(const std::vector<std::uint8_t>& image) {
  static std::array<char, 1 << 19> stream_buffer;
  std::FILE* file = std::fopen(image_path.c_str(), "wb");
  require(file != nullptr);
  std::setvbuf(file, stream_buffer.data(), _IOFBF, stream_buffer.size());
  const bool written = std::fwrite(image.data(), 1, image.size(), file) == image.size();
  require(std::fclose(file) == 0 && written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
  shell_cleanup_hook = throw_shell_exit;
  lzh_error_hook = throw_codec_exit;
  lzh_message_hook = ignore_message;

  const std::string base =
      std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path().string();
  const auto made = make_temporary_directory(base, "korvax_imgfuzz_");
  require(made.has_value());
  work_directory = *made;
  if (work_directory.back() != '/') work_directory += '/';
  image_path = work_directory + "IMAGE.BIN";
  std::atexit(remove_work_directory);

  // Without a corpus directory on the command line, one is made in the current directory.
  static std::vector<char*> arguments(*argv, *argv + *argc);
  static std::string default_corpus = "fuzz_image_load_corpus";
  const bool has_corpus = std::any_of(arguments.begin() + 1, arguments.end(), [](const char* a) { return a[0] != '-'; });
  if (!has_corpus) {
    write_seeds(default_corpus);
    arguments.push_back(default_corpus.data());
  } else {
    for (auto it = arguments.begin() + 1; it != arguments.end(); ++it)
      if ((*it)[0] != '-') {
        if (std::filesystem::is_directory(*it)) write_seeds(*it);
        break;
      }
  }
  arguments.push_back(nullptr);
  *argc = static_cast<int>(arguments.size() - 1);
  *argv = arguments.data();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static KORVAX_CLASS store(work_directory + "korvax.tmp");
  item_store = &store;
  const std::vector<std::uint8_t> image = make_image(data, size);
  write_image(image);

  load_result result;
  try {
    result = load_image_at(image_path, work_directory);
  } catch (const shell_exit&) {
    close_input();
    return 0;
  } catch (const codec_exit&) {
    close_input();
    return 0;
  }
  require(image_layout.size_kind == 1 || image_layout.size_kind == 2 || image_layout.size_kind == 4);
  const std::string& refusal = result.refusal;
  if (result.stop != load_stop::accepted) {
    require(!refusal.empty());
    return 0;
  }
  require(refusal.empty());
  require(image_layout.module_offset < image.size());
  require(image_layout.boot_block_offset <= image.size());
  require(image_layout.boot_block_offset + std::uint64_t{image_layout.boot_block_length} == image.size());

  reset_setup_state();
  placement_row = 0;
  reload_stage = 0;
  read_setup_screen();
  build_item_tree();
  require_sound_tree(store);
  return 0;
}
