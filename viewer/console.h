// The viewer's console: one installed write routine for standard output, which is DOS's
// write until a mode is selected and the viewer's own console writer after: a character
// cursor in a window of cells, each character drawn into video memory as a text cell or as
// a glyph of the BIOS ROM's 8x8 set in every graphics mode. Also the BIOS cursor calls.
#pragma once
#include <cstdint>

namespace vumex {

struct FontDescriptor {
  uint8_t glyph_count;
  uint8_t first_code;
  uint8_t cell_width;    // pixels (text modes: 2 bytes)
  uint8_t cell_height;   // lines (text modes: 1)
  uint16_t glyph_bytes;
  uint16_t font_segment;
  uint16_t font_offset;
};
static_assert(sizeof(FontDescriptor) == 10);

// The BIOS ROM's 8x8 character set for codes 0-127.
inline constexpr FontDescriptor rom_font_8x8 = {128, 0, 8, 8, 8, 0xF000, 0xFA6E};
inline constexpr uint8_t kTextGlyphCount = 255;
inline constexpr uint8_t kNoCursorGlyph = 0xFF;

struct ConsoleState {
  uint8_t cursor_column = 0;
  uint8_t cursor_row = 0;
  uint8_t right_column = 0;
  uint8_t bottom_row = 0;
  uint8_t left_column = 0;
  uint8_t top_row = 0;
  uint8_t fore_colour = 0;
  uint8_t back_colour = 0;
  uint8_t cursor_glyph = 0x5F;  // the underscore
  FontDescriptor font = rom_font_8x8;
  uint16_t origin_x = 0;
  uint16_t origin_y = 0;
};

ConsoleState& console_state();

// The two values of output_routine.
enum class OutputRoutine : uint8_t { dos_write = 0, console_write = 1 };
OutputRoutine output_routine();
void set_output_routine(OutputRoutine routine);

// Buffers are near pointers; each returns the count taken.
uint16_t write_output(uint16_t handle, uint16_t buffer, uint16_t count);
uint16_t dos_write(uint16_t handle, uint16_t buffer, uint16_t count);
uint16_t console_write(uint16_t handle, uint16_t buffer, uint16_t count);
void print_text(uint16_t text);
int put_char(uint8_t c, uint16_t handle);
void print_char(uint8_t c);

void console_putchar(uint8_t c);
void draw_char(uint8_t c);
void advance_cursor();
void set_text_window();
void select_font();
uint16_t text_cell_address();
void hide_cursor();
void toggle_cursor();

struct BiosCursor {
  uint8_t column;
  uint8_t row;
  uint8_t end_line;
  uint8_t start_line;
};
BiosCursor read_bios_cursor(uint8_t page);
void set_cursor_shape(uint8_t end_line, uint8_t start_line);
void set_bios_cursor(uint8_t page, uint8_t column, uint8_t row);
inline constexpr uint8_t text_background_default() { return 0; }
inline constexpr uint8_t text_foreground_default() { return 7; }

}  // namespace vumex
