// Screen primitives of the toolkit: cells and colours, cursor shapes, the colour or
// monochrome scheme, the key-hint line on row 25, the shared text buffers.
#pragma once
#include <array>
#include <cstdint>

// Text that edit_line leaves behind, and the text of a chosen menu or list entry.
extern std::array<char, 81> line_buffer;
extern std::array<char, 81> item_text;

bool start_screen();  // chooses colour or monochrome screen, sets up the buffers
void free_screen_buffers();
[[noreturn]] void exit_out_of_memory(int code);

void hide_cursor();    // 12, 0
void normal_cursor();  // 11, 12
void insert_cursor();  // 7, 12

// Direct cell operations on video_memory; 1-based coordinates; cells off the screen are skipped.
void put_char_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y, char ch);
void put_string_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y, const char* text);
void set_foreground_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y);
void set_background_at(std::uint8_t colour, std::uint8_t x, std::uint8_t y);
std::uint8_t get_foreground_at(std::uint8_t x, std::uint8_t y);
void fill_foreground(std::uint8_t colour, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
void fill_background(std::uint8_t colour, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
void clear_rect(std::uint8_t colour, std::uint8_t left, std::uint8_t top, std::uint8_t right, std::uint8_t bottom);
void clear_row(std::uint8_t colour, std::uint8_t y);
void fill_screen(std::uint8_t colour, char ch);

// Row 25: bytes 1..15 switch the console attribute, others are printed from column 2.
void show_hint_line(std::uint8_t attribute, const char* text);

// One key byte (an extended key is 0 and then its scan code), and whether one is waiting.
std::uint8_t read_key();
bool key_is_waiting();
