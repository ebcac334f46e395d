// Writes the BIOS images that the editor's terminal tests load, made with the fixture
// builder: app_e2e_images DIRECTORY NAME KIND (kinds listed in the usage text).
#include <cstdio>
#include <cstring>
#include <string>

#include "fixtures/image_builder.h"

namespace {

const char* const usage =
    "usage: app_e2e_images DIRECTORY NAME KIND\n"
    "kinds: image128 image256 image256_noflag image512 odd200000 odd100000 old_version\n"
    "       not_compressed no_boot_block bad_header_sum bad_table small\n";

bool make_image(const std::string& kind, byte_vector& bytes) {
  image_options options;
  f000_bytes f000 = sample_f000_image();
  if (kind == "image128") {
  } else if (kind == "image256") {
    options.image_size = 0x40000;
  } else if (kind == "image256_noflag") {
    options.image_size = 0x40000;
    options.boot_block_flag = false;
  } else if (kind == "image512") {
    options.image_size = 0x80000;
    options.module_offset = 0x40000;
  } else if (kind == "odd200000") {
    options.image_size = 0x40000;
    bytes = build_image(f000, options);
    bytes.resize(200000);
    return true;
  } else if (kind == "odd100000") {
    // A 128 KB image with its module header whole, cut to a size no image has.
    bytes = build_image(f000, options);
    bytes.resize(100000);
    return true;
  } else if (kind == "old_version") {
    f000[0xE075] = '5';
    f000[0xE076] = '0';
  } else if (kind == "not_compressed") {
    bytes.assign(0x20000, 0);
    return true;
  } else if (kind == "no_boot_block") {
    options.marker = false;
  } else if (kind == "bad_header_sum") {
    options.bad_header_sum = true;
  } else if (kind == "bad_table") {
    // The first block of the system module announces three code-length codes of length
    // 1 (an over-full table): its header stays sound, its data ends the decoder.
    bytes = build_image(f000, options);
    const std::size_t data = 2 + std::size_t{bytes[0]};
    const std::uint8_t block[] = {0x00, 0x01, 0x19, 0x24};
    for (std::size_t i = 0; i < sizeof block; ++i) bytes[data + i] = block[i];
    return true;
  } else if (kind == "small") {
    bytes.assign(16, 0);
    return true;
  } else {
    return false;
  }
  bytes = build_image(f000, options);
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs(usage, stderr);
    return 2;
  }
  byte_vector bytes;
  if (!make_image(argv[3], bytes)) {
    std::fputs(usage, stderr);
    return 2;
  }
  std::string path = argv[1];
  if (!path.empty() && path.back() != '/') path += '/';
  write_file(path + argv[2], bytes);
  return 0;
}
