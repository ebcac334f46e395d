// The F000 image (bytes 0x10000-0x1FFFF of the system BIOS module) and the image
// layout record and values derived at every load, shared by the loader, editors and save.
#pragma once
#include <array>
#include <cstdint>
#include <string>

using f000_array = std::array<std::uint8_t, 0x10000>;
extern f000_array f000_image;

inline std::uint16_t f000_word(std::uint16_t offset) {
  return static_cast<std::uint16_t>(f000_image[offset] | (f000_image[static_cast<std::uint16_t>(offset + 1)] << 8));
}
inline void set_f000_word(std::uint16_t offset, std::uint16_t value) {
  f000_image[offset] = static_cast<std::uint8_t>(value & 0xFF);
  f000_image[static_cast<std::uint16_t>(offset + 1)] = static_cast<std::uint8_t>(value >> 8);
}

struct image_layout_record {
  std::uint8_t size_kind = 0;  // 0, 1, 2 or 4
  bool boot_block_flag = false;
  std::uint32_t module_offset = 0;
  std::uint32_t module_span = 0;
  std::uint32_t chain_end = 0;
  std::uint32_t others_length = 0;
  std::uint32_t boot_block_offset = 0;
  std::uint32_t boot_block_length = 0;
  std::uint32_t new_module_length = 0;
};

extern image_layout_record image_layout;
extern std::string image_file_name;
extern std::uint8_t pm_table_index;
extern std::uint8_t auto_table_index;
extern std::uint16_t image_word_0018;
