/*
 * Turns bytes into characters on the screen, or passes them to DOS: control codes move a cursor
 * inside a window of cells, and other bytes are drawn at the cursor, which then steps on. In text
 * modes a character is one word in video memory; in graphics modes its glyph is expanded to the
 * mode's pixel format, plane by plane or in one pass. Cursor, window, colours and font are shared
 * through ConsoleState, raster op and screen size through DrawState. The window follows from
 * screen size and font cell, so those must be set before set_text_window runs.
 */
#include "viewer/console.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/draw_state.h"
#include "viewer/hardware.h"
#include "viewer/image.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/transfers.h"
#include "viewer/vga_registers.h"

namespace vumex {

namespace {

constexpr uint16_t kHandleMask = 0x7FFF;  // bit 15 of a handle is not part of its number
constexpr uint16_t kStdout = 1;
constexpr uint8_t kHorizontalRetrace = 0x01;
constexpr uint16_t kColourCrtcIndex = 0x3D4;
constexpr uint16_t kMonoCrtcIndex = 0x3B4;
constexpr uint8_t kCrtcCursorHigh = 0x0E;
constexpr uint8_t kCrtcCursorLow = 0x0F;
constexpr uint16_t kCursorOffScreen = 0xFFFF;

bool text_mode() { return is_text_letter(current_mode().current_mode_letter); }

// Fills a byte with copies of one pixel: value 2 at 2 bits and 4 pixels gives AAh. The value must
// already fit in its bits, since it is ORed in.
uint8_t repeat_pixel(uint8_t value, uint8_t bits, uint8_t pixels) {
  uint8_t byte = 0;
  for (uint8_t i = 0; i < pixels; ++i) byte = uint8_t(byte << bits | value);
  return byte;
}

void put_video_byte(uint16_t segment, uint16_t offset, uint8_t value, bool exclusive_or) {
  if (exclusive_or) value ^= pc::peek8(segment, offset);
  pc::poke8(segment, offset, value);
}

void draw_text_cell(uint8_t glyph) {
  const ConsoleState& c = console_state();
  const uint8_t attribute = uint8_t(c.back_colour << 4 | c.fore_colour);
  const HardwareFlags& h = hardware_flags();
  // A CGA shows snow when the processor touches video memory while a line is being displayed, so
  // in this mode the write first waits for an edge of the retrace bit.
  if (current_mode().current_mode_letter == '1' && !h.no_snow) wait_for_status_edge(h.status_port, kHorizontalRetrace);
  pc::poke16(plane_state().video_segment, text_cell_address(), uint16_t(attribute << 8 | glyph));
}

// One pass of a glyph cell into the current plane: background and foreground are the
// colours still to be drawn (their low bits go to this plane).
void draw_glyph_pass(uint8_t c, const uint8_t* glyph, unsigned& background, unsigned& foreground) {
  const ConsoleState& con = console_state();
  const CurrentMode& m = current_mode();
  const DrawState& draw = draw_state();
  const uint8_t k = m.mode_bits;
  const uint8_t b = uint8_t(background & m.pixel_mask);
  // The caller's colours lose the bits used here, so the next pass sees the next plane's: at 1
  // bit, colour 5 gives 1, 0, 1.
  background >>= k;
  const uint8_t fill = repeat_pixel(b, k, m.pixels_per_byte);
  const FontDescriptor& font = con.font;
  const uint16_t top_y = uint16_t(draw.scr_top - con.cursor_row * font.cell_height + con.origin_y);
  // A cell starts on a whole byte: at 4 pixels per byte, column 5 starts at pixel 40, byte 10.
  const uint16_t column_byte = uint16_t((con.cursor_column * font.cell_width + con.origin_x) >> m.ppb_shift);
  const uint16_t glyph_row_bytes = uint16_t((font.cell_width + 7) >> 3);
  const uint16_t segment = plane_state().video_segment;
  const bool exclusive_or = draw.raster_op == 1;
  uint8_t f = 0, d = 0;
  if (c != ' ') {
    f = uint8_t(foreground & m.pixel_mask);
    foreground >>= k;
    // The bits in which the colours differ: XORing them into a background pixel makes it a
    // foreground one.
    d = uint8_t(b ^ f);
  }
  for (uint16_t line = 0; line < font.cell_height; ++line) {
    const LineAddress at = line_address(uint16_t(top_y - line));
    if (at.bank != current_bank()) set_bank(at.bank);
    uint16_t offset = uint16_t(at.offset + column_byte);
    if (c == ' ') {
      for (uint16_t i = 0; i < uint16_t(font.cell_width >> m.ppb_shift); ++i)
        put_video_byte(segment, offset++, fill, exclusive_or);
      continue;
    }
    for (uint16_t g = 0; g < glyph_row_bytes; ++g) {
      const uint8_t bits = glyph[line * glyph_row_bytes + g];
      if (k == 1) {
        // With one bit per pixel the glyph byte serves as it is, inverted when the background bit
        // is 1, or gives way to the fill when both colours have the same bit.
        const uint8_t byte = d == 0 ? fill : fill != 0 ? uint8_t(~bits) : bits;
        put_video_byte(segment, offset++, byte, exclusive_or);
        continue;
      }
      uint8_t mask = 0x80;
      // Eight glyph pixels of k bits fill k bytes; the mask runs on from one byte to the next.
      for (uint8_t out = 0; out < k; ++out) {
        uint8_t byte = fill;
        for (uint8_t p = 0; p < m.pixels_per_byte; ++p, mask = uint8_t(mask >> 1)) {
          // The rotation brings a background pixel to the low bits, where a set glyph bit changes
          // it; the first pixel ends up at the top. At 2 bits with fill 0 and d 3, glyph bits 1010
          // give CCh.
          byte = uint8_t(byte << k | byte >> (8 - k));
          if (bits & mask) byte ^= d;
        }
        put_video_byte(segment, offset++, byte, exclusive_or);
      }
    }
  }
}

void draw_glyph_cell(uint8_t c, uint8_t glyph_index) {
  const ConsoleState& con = console_state();
  const CurrentMode& m = current_mode();
  const FontDescriptor& font = con.font;
  uint8_t glyph[32] = {};
  const uint32_t glyph_size = uint32_t(font.cell_height) * ((font.cell_width + 7u) >> 3);
  const uint32_t source = pc::linear(font.font_segment, uint16_t(font.font_offset + glyph_index * font.glyph_bytes));
  pc::machine().read_block(source, glyph, glyph_size <= sizeof glyph ? glyph_size : uint32_t(sizeof glyph));

  select_first_plane();
  unsigned background = con.back_colour;
  unsigned foreground = con.fore_colour;
  // Equal to one of the colours only if that colour has every bit of the other: 5 on 1 qualifies,
  // 5 on 2 gives 7 and goes plane by plane.
  const uint8_t either = uint8_t(con.fore_colour | con.back_colour);
  const bool one_pass = plane_state().organisation == kEgaPlanes && m.colour_mask != 255 &&
                        (either == con.fore_colour || either == con.back_colour);
  if (one_pass) {
    // The planes in which the two colours agree take the common bit from set/reset, the
    // others the glyph: all planes in one pass.
    if (either == con.fore_colour) {
      foreground = m.colour_mask;
      background = 0;
    } else {
      foreground = 0;
      background = m.colour_mask;
    }
    pc::out8(kSeqIndex, kSeqMapMask);
    pc::out8(kSeqData, m.colour_mask);
    pc::out8(kGcIndex, kGcEnableSetReset);
    // For 5 on 1 this enables planes 0, 1 and 3, and the value 1 below sets plane 0 and clears 1
    // and 3; only plane 2 takes the glyph.
    pc::out8(kGcData, uint8_t((con.fore_colour ^ con.back_colour) ^ 0x0F));
    pc::out8(kGcIndex, kGcSetReset);
    pc::out8(kGcData, uint8_t(con.fore_colour & con.back_colour));
    plane_state().current_plane = kNoPlane;
    draw_glyph_pass(c, glyph, background, foreground);
    return;
  }
  do {
    draw_glyph_pass(c, glyph, background, foreground);
  } while (!select_next_plane());
}

uint16_t hardware_cursor_port() { return current_mode().current_mode_letter == '2' ? kMonoCrtcIndex : kColourCrtcIndex; }

void write_hardware_cursor(uint16_t position) {
  const uint16_t port = hardware_cursor_port();
  pc::out8(port, kCrtcCursorHigh);
  pc::out8(uint16_t(port + 1), uint8_t(position >> 8));
  pc::out8(port, kCrtcCursorLow);
  pc::out8(uint16_t(port + 1), uint8_t(position));
}

uint16_t read_hardware_cursor() {
  const uint16_t port = hardware_cursor_port();
  pc::out8(port, kCrtcCursorHigh);
  const uint8_t high = pc::in8(uint16_t(port + 1));
  pc::out8(port, kCrtcCursorLow);
  const uint8_t low = pc::in8(uint16_t(port + 1));
  return uint16_t(high << 8 | low);
}

}  // namespace

ConsoleState& console_state() { return initialised_data().console; }

OutputRoutine output_routine() { return OutputRoutine(zero_data().output_routine); }
void set_output_routine(OutputRoutine routine) { zero_data().output_routine = uint8_t(routine); }

uint16_t write_output(uint16_t handle, uint16_t buffer, uint16_t count) {
  return output_routine() == OutputRoutine::console_write ? console_write(handle, buffer, count)
                                                          : dos_write(handle, buffer, count);
}

// The run-time's write: text-mode handles (standard output among them, until the viewer
// switches it) send each LF as CR LF.
uint16_t dos_write(uint16_t handle, uint16_t buffer, uint16_t count) {
  const uint8_t* bytes = near_bytes(buffer, count);
  if (!bytes) return 0;
  const int taken = crt::write(handle, bytes, count);
  // A failed write counts as nothing taken, which put_char reports as -1.
  return taken < 0 ? 0 : uint16_t(taken);
}

uint16_t console_write(uint16_t handle, uint16_t buffer, uint16_t count) {
  if ((handle & kHandleMask) != kStdout) return dos_write(handle, buffer, count);
  const uint8_t* bytes = near_bytes(buffer, count);
  if (!bytes) return 0;
  ConsoleState& c = console_state();
  for (uint16_t i = 0; i < count; ++i) {
    switch (bytes[i]) {
      case '\t':
        // The next multiple of 8: 3 gives 8, 78 gives 80. That may lie past the right column,
        // which console_putchar deals with.
        c.cursor_column = uint8_t((c.cursor_column + 8) & 0xF8);
        break;
      case '\r':
        c.cursor_column = c.left_column;
        break;
      case '\n':
        // Nothing scrolls: on the bottom row a line feed only returns to the left column.
        if (c.cursor_row + 1 <= c.bottom_row) ++c.cursor_row;
        c.cursor_column = c.left_column;
        break;
      case '\b':
        if (c.cursor_column > c.left_column) {
          --c.cursor_column;
        } else {
          c.cursor_column = c.right_column;
          if (c.cursor_row > c.top_row) --c.cursor_row;
        }
        break;
      default:
        console_putchar(bytes[i]);
        break;
    }
  }
  return count;
}

void print_text(uint16_t text) { write_output(kStdout, text, near_string_length(text)); }

int put_char(uint8_t c, uint16_t handle) {
  uint8_t& buffer = zero_data().put_char_buffer;
  buffer = c;
  return write_output(handle, near_offset(&buffer), 1) == 1 ? c : -1;
}

void print_char(uint8_t c) { put_char(c, kStdout); }

// A cell past the window's right column (after a TAB) is not drawn; the cursor then wraps.
void console_putchar(uint8_t c) {
  if (console_state().cursor_column <= console_state().right_column) draw_char(c);
  advance_cursor();
}

void draw_char(uint8_t c) {
  const FontDescriptor& font = console_state().font;
  uint8_t glyph = uint8_t(c - font.first_code);
  // Codes outside the font become spaces: 196 with the 128 ROM glyphs, only 255 in text modes. The
  // space itself must therefore be in the font.
  if (glyph >= font.glyph_count) glyph = uint8_t(' ' - font.first_code);
  if (text_mode())
    draw_text_cell(glyph);
  else
    draw_glyph_cell(uint8_t(glyph + font.first_code), glyph);
}

void advance_cursor() {
  ConsoleState& c = console_state();
  if (c.cursor_column + 1 <= c.right_column) {
    ++c.cursor_column;
    return;
  }
  c.cursor_column = c.left_column;
  c.cursor_row = c.cursor_row + 1 > c.bottom_row ? c.top_row : uint8_t(c.cursor_row + 1);
}

void set_text_window() {
  ConsoleState& c = console_state();
  const DrawState& d = draw_state();
  if (text_mode()) {
    // Text screens measure x in bytes, two to a cell: scr_right 159 gives column 79.
    c.right_column = uint8_t((d.scr_right + 1) / 2 - 1);
    c.bottom_row = uint8_t(d.scr_top);
    c.font.cell_width = 2;
    c.font.cell_height = 1;
  } else {
    c.right_column = uint8_t((d.scr_right - d.scr_left + 1) / c.font.cell_width - 1);
    c.bottom_row = uint8_t((d.scr_top - d.scr_bottom + 1) / c.font.cell_height - 1);
  }
  c.left_column = 0;
  c.top_row = 0;
}

void select_font() {
  ConsoleState& c = console_state();
  // Copied afresh because set_text_window overwrites the cell size in text modes; it must precede
  // that call, which divides by this size in graphics modes.
  c.font = rom_font_8x8;
  if (text_mode()) {
    c.font.glyph_count = kTextGlyphCount;
    c.fore_colour = text_foreground_default();
    c.back_colour = text_background_default();
  }
  set_text_window();
}

uint16_t text_cell_address() {
  const ConsoleState& c = console_state();
  return uint16_t(line_address(uint16_t(c.bottom_row - c.cursor_row)).offset + 2 * c.cursor_column);
}

void hide_cursor() {
  if (text_mode()) write_hardware_cursor(kCursorOffScreen);
}

void toggle_cursor() {
  if (!text_mode()) {
    ConsoleState& c = console_state();
    if (c.cursor_glyph == kNoCursorGlyph) return;
    DrawState& d = draw_state();
    const uint8_t kept = d.raster_op;
    // Drawn with exclusive-or, so a second call removes it, provided cursor position, glyph and
    // colours are unchanged in between.
    d.raster_op = 1;
    draw_char(c.cursor_glyph);
    d.raster_op = kept;
    return;
  }
  const uint16_t cell = uint16_t(text_cell_address() >> 1);
  write_hardware_cursor(read_hardware_cursor() == cell ? kCursorOffScreen : cell);
}

BiosCursor read_bios_cursor(uint8_t page) {
  pc::Regs r;
  r.ax = 0x0300;
  r.set_bh(page);
  pc::intr(0x10, r);
  return {r.dl(), r.dh(), r.cl(), r.ch()};
}

void set_cursor_shape(uint8_t end_line, uint8_t start_line) {
  pc::Regs r;
  r.ax = 0x0100;
  r.set_ch(start_line);
  r.set_cl(end_line);
  pc::intr(0x10, r);
}

// Moves only the BIOS's cursor; the console's own position in ConsoleState stays.
void set_bios_cursor(uint8_t page, uint8_t column, uint8_t row) {
  pc::Regs r;
  r.ax = 0x0200;
  r.set_bh(page);
  r.set_dl(column);
  r.set_dh(row);
  pc::intr(0x10, r);
}

}  // namespace vumex
