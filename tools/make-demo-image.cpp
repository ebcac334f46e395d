// make-demo-image OUTDIR: writes DEMO.BIN, a 128 KB demo image with a full setup screen,
// the identity texts, the timing, chipset and Cyrix tables, for a first run of the editor.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "fixtures/f000_builder.h"
#include "fixtures/image_builder.h"

namespace {
// Believable time-out counts for the timing table at 0xE73C (twelve counts and the three
// bytes after them).
void put_timing_table(f000_array& f000) {
  const std::uint8_t counts[] = {0x00, 0x20, 0x01, 0x00, 0x40, 0x01, 0x0F, 0x00, 0x50, 0x00, 0x00, 0x00, 0x80,
                                 0x02, 0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00, 0x00, 0x04, 0x00, 0x40, 0x0D,
                                 0x03, 0x00, 0x40, 0x06, 0x00, 0x00, 0x02, 0x00, 0x00, 0x01, 0x00, 0x00};
  std::uint16_t at = 0xE73C;
  for (std::uint8_t c : counts) f000[at++] = c;
}

// A Cyrix register table of (index, value) pairs at 0xFB00, described at 0xECD0.
void put_cyrix_table(f000_array& f000) {
  const std::uint8_t pairs[][2] = {{0xC0, 0x02}, {0xC1, 0x00}, {0xC2, 0x04}, {0xC3, 0x10},
                                   {0xE8, 0x81}, {0xE9, 0x01}, {0xEB, 0x00}};
  const std::uint16_t table = 0xFB00;
  std::uint16_t at = table;
  for (const auto& pair : pairs) {
    f000[at++] = pair[0];
    f000[at++] = pair[1];
  }
  fixture_word(f000, 0xECD0, table);
  f000[0xECD2] = static_cast<std::uint8_t>(sizeof pairs / sizeof pairs[0]);
  f000[0xECD3] = 0xAA;
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-demo-image OUTDIR\n");
    return 2;
  }
  try {
    std::filesystem::create_directories(argv[1]);
    f000_layout layout = demo_layout();
    // A power-on message that fits the information box (43 columns) whole.
    layout.message = "KorVax6 demo board - ZarelBIOS 6.0";
    f000_array f000 = build_f000(layout).image;
    put_timing_table(f000);
    put_cyrix_table(f000);
    image_options options;
    options.image_size = 0x20000;
    const std::string path = (std::filesystem::path(argv[1]) / "DEMO.BIN").string();
    write_file(path, build_image(f000, options));
    std::printf("%s\n", path.c_str());
  } catch (const std::exception& failure) {
    std::fprintf(stderr, "make-demo-image: %s\n", failure.what());
    return 1;
  }
  return 0;
}
