// The PC text screen as an array of character cells, and the console model on it.
// Everything above the platform layer draws here; a renderer copies it to the terminal.
#pragma once
#include <array>
#include <cstdint>

constexpr int screen_columns = 80;
constexpr int screen_rows = 25;
constexpr int screen_bytes = screen_columns * screen_rows * 2;  // 4000

using screen_array = std::array<std::uint8_t, screen_bytes>;

// The two text screens: the colour one (segment B800) and the monochrome one (B000).
extern screen_array colour_screen;
extern screen_array monochrome_screen;

// Points at the screen that is in use; monochrome_screen.data() on a display in
// video mode 7. Every box tests it to choose its monochrome colours.
extern std::uint8_t* video_memory;

bool monochrome_display();  // video_memory addresses the monochrome screen

// Byte offset of cell (x, y), both 1-based.
constexpr int cell_offset(int x, int y) { return (y - 1) * screen_columns * 2 + (x - 1) * 2; }

// The video service's report of the current mode: 7 for a monochrome display, else 3.
int current_video_mode();

// Cursor shape by start and end scan line (12,0 hidden; 11,12 underline; 7,12 half block).
void set_cursor_shape(int start_line, int end_line);
struct cursor_shape_lines { int start_line; int end_line; };
cursor_shape_lines current_cursor_shape();

// Console: a cursor position and a current attribute over video_memory.
void console_goto(int x, int y);
int console_x();
int console_y();
void console_set_attribute(std::uint8_t attribute);
std::uint8_t console_attribute();
void console_set_foreground(std::uint8_t colour);  // low four bits and bit 7
void console_set_background(std::uint8_t colour);  // low three bits into bits 4-6
void console_put_char(char ch);                    // at the cursor, cursor advances
void console_print(const char* text);
void console_clear();                              // current attribute, cursor to (1, 1)
// Save / put back a rectangle (inclusive, 1-based) as (character, attribute) pairs.
// The buffer must hold (right-left+1)*(bottom-top+1)*2 bytes; cells off the screen are skipped.
void console_save_rect(int left, int top, int right, int bottom, std::uint8_t* buffer);
void console_put_rect(int left, int top, int right, int bottom, const std::uint8_t* buffer);

// Copies changed cells to the terminal (no-op when headless).
void flush_screen();
