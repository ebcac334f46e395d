// The texts of the F000 image (version, power-on message, information, BIOS ID)
// and the program's copy of the power-on message.
#include "image/f000_texts.h"

#include "image/f000_image.h"

std::array<char, 80> bios_message{};

std::string f000_text(std::uint16_t offset, std::size_t limit) {
  std::string text;
  for (std::size_t position = offset; position < f000_image.size() && text.size() < limit; ++position) {
    const std::uint8_t c = f000_image[position];
    if (c == 0) break;
    text.push_back(static_cast<char>(c));
  }
  return text;
}

void read_bios_message() {
  // The buffer holds at most 79 characters; a longer message in the image is cut there.
  const std::string text = f000_text(message_text_offset, bios_message.size() - 1);
  bios_message.fill(0);
  for (std::size_t k = 0; k < text.size(); ++k) bios_message[k] = text[k];
}
