// The colours a window and a menu's highlight bar are asked to take, and the one table of
// the fixed substitutes that the monochrome display shows in their place.
#pragma once
#include <cstdint>

struct window_colours {
  std::uint8_t background, frame, text;
};
struct menu_bar_colours {
  std::uint8_t highlight_background, hot_key, highlight_foreground;
};

// On the monochrome display every window is white on black, and a menu's bar is black on
// white with its hot keys in colour 12, whatever colours were asked for.
inline constexpr window_colours monochrome_window_colours{0, 15, 15};
inline constexpr menu_bar_colours monochrome_menu_bar_colours{7, 12, 0};
