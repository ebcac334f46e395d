// The texts of the F000 image (version, message, information, BIOS ID) and the copy of
// the power-on message taken at every load, with its cut at 79 characters.
#include <gtest/gtest.h>

#include <cstring>

#include "image/f000_image.h"
#include "image/f000_texts.h"

TEST(F000_TEXTS_TEST, MessageIsCopiedUpToItsZero) {
  f000_image.fill('x');
  const char text[] = "Power-on message of the fixture";
  std::memcpy(&f000_image[message_text_offset], text, sizeof text);
  bios_message.fill('?');
  read_bios_message();
  EXPECT_STREQ(bios_message.data(), text);
  EXPECT_EQ(f000_text(message_text_offset), text);
}

TEST(F000_TEXTS_TEST, LongMessageIsCutAt79) {
  struct row { std::size_t length; std::size_t kept; };
  const row rows[] = {{0, 0}, {1, 1}, {78, 78}, {79, 79}, {80, 79}, {200, 79}};
  for (const auto& r : rows) {
    f000_image.fill(0);
    for (std::size_t k = 0; k < r.length; ++k) f000_image[message_text_offset + k] = static_cast<std::uint8_t>('A' + k % 26);
    bios_message.fill('?');
    read_bios_message();
    EXPECT_EQ(std::strlen(bios_message.data()), r.kept) << r.length;
    EXPECT_EQ(bios_message[79], 0) << r.length;
    if (r.kept > 0) {
      EXPECT_EQ(bios_message[r.kept - 1], 'A' + (r.kept - 1) % 26) << r.length;
    }
  }
}

TEST(F000_TEXTS_TEST, TextsStopAtTheLimitAndAtTheEndOfTheImage) {
  f000_image.fill('Z');
  f000_image[0xECE0 + 5] = 0;
  EXPECT_EQ(f000_text(bios_id_text_offset), "ZZZZZ");
  EXPECT_EQ(f000_text(bios_id_text_offset, 3), "ZZZ");
  // No zero up to the end: the text ends with the image.
  EXPECT_EQ(f000_text(0xFFFE).size(), 2u);
  EXPECT_EQ(f000_text(0xFF00, 1000).size(), 0x100u);
  f000_image.fill(0);
}
