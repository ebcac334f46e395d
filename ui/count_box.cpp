// COUNT_BOX: the busy box; a line of text and a spinner bar that advances by one frame
// every steps-per-frame calls of step().
#include "ui/count_box.h"

#include <new>
#include <string>

#include "platform/screen.h"
#include "ui/screen.h"

namespace {
constexpr int frames_per_turn = 12;

// Frame k: the spinner character, k + 1 blocks, 11 - k blanks, the spinner character.
std::string animation_frame(int k) {
  static constexpr char spinner[4] = {'|', '\\', '-', '/'};
  const char s = spinner[k % 4];
  std::string frame(1, s);
  frame.append(static_cast<std::size_t>(k + 1), static_cast<char>(178));
  frame.append(static_cast<std::size_t>(frames_per_turn - 1 - k), ' ');
  frame.push_back(s);
  return frame;
}
}  // namespace

COUNT_BOX::COUNT_BOX(const char* title_text, std::uint8_t left_column, std::uint8_t top_row,
                     std::uint8_t right_column, std::uint8_t bottom_row, std::uint8_t background_colour,
                     std::uint8_t frame_c, std::uint8_t text_c, std::uint8_t spinner, const char* message,
                     int per_frame) try
    : SHADOW_BLOCK(title_text, left_column, top_row, right_column, bottom_row, background_colour, frame_c, text_c),
      text(message ? message : ""),
      // A count of 0 or less would divide by zero; such a box advances on every step.
      steps_per_frame(static_cast<std::int16_t>(per_frame < 1 ? 1 : per_frame > 32767 ? 32767 : per_frame)),
      spinner_colour(spinner) {
} catch (const std::bad_alloc&) {
  exit_out_of_memory(1);
}

void COUNT_BOX::show(int redraw) {
  SHADOW_BLOCK::show(redraw);
  console_set_foreground(frame_colour);
  console_set_background(background);
  console_goto(left + 2, top + 1);
  console_print(text.c_str());
  spinner_column = static_cast<std::uint16_t>(console_x());
  spinner_row = static_cast<std::uint16_t>(console_y());
}

void COUNT_BOX::step() {
  // The counters keep running for the whole run; they wrap instead of overflowing.
  steps = static_cast<std::int32_t>(static_cast<std::uint32_t>(steps) + 1u);
  if (steps % steps_per_frame != 0) return;
  console_set_foreground(static_cast<std::uint8_t>(spinner_colour));
  console_set_background(background);
  frame = static_cast<std::int16_t>(static_cast<std::uint16_t>(frame) + 1u);
  const int k = ((frame % frames_per_turn) + frames_per_turn) % frames_per_turn;
  console_goto(spinner_column, spinner_row);
  console_print(animation_frame(k).c_str());
  flush_screen();
}
