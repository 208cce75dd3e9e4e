/*
 * Plots single pixels and moves whole-byte rectangles between a picture's buffer and the screen
 * window. Drawing and capturing share one routine: it clips the window to the picture's size and
 * planes, then goes plane by plane and row by row, and only the direction of the row transfer
 * differs. Plotting picks its method from the pixel layout and combines with what is on the screen
 * if the raster op asks for it. Both work from the current mode and the draw state, so a mode must
 * be set first.
 */
#include "viewer/window_copy.h"

#include <vector>

#include "platform/machine/cpu.h"
#include "viewer/draw_state.h"
#include "viewer/interrupts.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/vga_registers.h"
#include "viewer/video_rows.h"

namespace vumex {

namespace {

constexpr uint8_t kFunctionReplace = 0x00;
constexpr uint8_t kFunctionAnd = 0x08;
constexpr uint8_t kFunctionOr = 0x10;
constexpr uint8_t kFunctionXor = 0x18;
constexpr uint8_t kUnchainedPlanes = 4;

uint8_t rotate_right(uint8_t v, unsigned r) {
  r &= 7;
  return r == 0 ? v : uint8_t(v >> r | v << (8 - r));
}

// The unchained 360x480 layout: four planes of one byte a pixel column each.
bool unchained_mode() { return plane_state().organisation == kEgaPlanes && current_mode().pixels_per_byte == 1; }

// An exclusive-or ignores keep, so value must have no bits outside the pixel. A keep of 0 replaces
// the whole byte.
void read_modify_write(uint16_t segment, uint16_t offset, uint8_t keep, uint8_t value, bool exclusive_or) {
  const uint8_t byte = pc::peek8(segment, offset);
  pc::poke8(segment, offset, exclusive_or ? uint8_t(byte ^ value) : uint8_t((byte & keep) | value));
}

enum class Direction { draw, capture };

void window_copy(uint16_t picture, Direction direction) {
  const Picture p = picture_record(picture);
  if (p.buffer_segment == 0) return;
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  pc::Machine& machine = pc::machine();

  const uint32_t line_bytes = (uint32_t(p.width) + m.pixels_per_byte - 1) >> m.ppb_shift;
  // The picture's own planes bound every access and step from plane to plane.
  const uint32_t own_plane_bytes = uint32_t(p.plane_paragraphs) * 16;
  uint32_t rows = uint32_t(d.win_top - d.win_bottom) + 1;
  if (rows > p.height) rows = p.height;
  // Rounded down: pixels past the last whole byte are left out, and a window narrower than one
  // byte copies nothing.
  uint32_t row_bytes = (uint32_t(d.win_right - d.win_left) + 1) >> m.ppb_shift;
  if (row_bytes > line_bytes) row_bytes = line_bytes;
  const uint32_t scroll_x = p.scroll_x < 0 ? 0 : uint32_t(p.scroll_x);
  const uint32_t scroll_y = p.scroll_y < 0 ? 0 : uint32_t(p.scroll_y);
  const uint32_t start = scroll_y * line_bytes + (scroll_x >> m.ppb_shift);
  // Ends the copy when not even one row fits, before the subtraction below could wrap. A nonzero
  // row_bytes also guarantees a nonzero line_bytes for the division.
  if (row_bytes == 0 || start + row_bytes > own_plane_bytes) return;
  // With 32-byte lines, a 320-byte plane and scroll_y 5, start is 160 and (320 - 160 - 32) / 32 +
  // 1 leaves 5 rows.
  const uint32_t fitting_rows = (own_plane_bytes - start - row_bytes) / line_bytes + 1;
  if (rows > fitting_rows) rows = fitting_rows;
  uint32_t column = d.win_left >> m.ppb_shift;

  const bool unchained = unchained_mode();
  const uint8_t first_plane = uint8_t(d.win_left & 3);
  uint32_t screen_bytes = row_bytes;
  // A picture byte is one pixel here, and a screen byte covers every fourth one, so up to three
  // pixels at the right end are dropped.
  if (unchained) {
    screen_bytes = row_bytes >> 2;
    column = d.win_left >> 2;
  }
  std::vector<uint8_t> gathered(screen_bytes);

  uint32_t plane_start = pc::linear(p.buffer_segment, 0);
  uint8_t picture_plane = 0;
  select_first_plane();
  for (;;) {
    for (uint32_t r = 0; r < rows; ++r) {
      const uint16_t y = uint16_t(d.win_bottom + r);
      uint8_t* bytes = machine.ram_view(plane_start + start + r * line_bytes, row_bytes);
      if (!bytes) continue;
      if (!unchained) {
        if (direction == Direction::draw)
          write_video_row(y, column, bytes, row_bytes);
        else
          read_video_row(y, column, bytes, row_bytes);
        continue;
      }
      // Four passes, one a plane: every fourth picture byte from pixel k of the row; past
      // plane 3 the planes wrap to 0 one screen byte further on.
      for (uint8_t k = 0; k < kUnchainedPlanes; ++k) {
        // With win_left 5, column and first_plane are both 1: passes 0 to 2 use planes 1 to 3 at
        // byte 1, pass 3 uses plane 0 at byte 2.
        const uint8_t plane = uint8_t((first_plane + k) & 3);
        const uint32_t at = column + (first_plane + k > 3 ? 1 : 0);
        if (direction == Direction::draw) {
          out_indexed(kSeqIndex, kSeqData, kSeqMapMask, uint8_t(1u << plane));
          for (uint32_t i = 0; i < screen_bytes; ++i) gathered[i] = bytes[k + 4 * i];
          write_video_row(y, at, gathered.data(), screen_bytes);
        } else {
          out_indexed(kGcIndex, kGcData, kGcReadMap, plane);
          read_video_row(y, at, gathered.data(), screen_bytes);
          for (uint32_t i = 0; i < screen_bytes; ++i) bytes[k + 4 * i] = gathered[i];
        }
      }
    }
    plane_start += own_plane_bytes;
    // Stops when either side runs out of planes. The picture is asked first, so the screen does
    // not move on to a plane the picture cannot fill.
    if (++picture_plane > p.planes_minus_1) break;
    if (select_next_plane()) break;
  }
}

}  // namespace

void plot_pixel(uint16_t x, uint16_t y) {
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  const LineAddress line = line_address(y);
  const bool exclusive_or = d.raster_op == 1;
  const uint16_t segment = plane_state().video_segment;

  if (m.pixels_per_byte == 1) {
    if (unchained_mode()) {
      out_indexed(kSeqIndex, kSeqData, kSeqMapMask, uint8_t(1u << (x & 3)));
      read_modify_write(segment, uint16_t(line.offset + (x >> 2)), 0, d.draw_colour, exclusive_or);
      return;
    }
    const uint32_t at = uint32_t(line.offset) + x;
    // The sum can pass 64 KB: offset 65,280 and x 300 give 65,580, which is byte 44 of the next
    // bank.
    const uint16_t bank = uint16_t(line.bank + (at >> 16));
    if (bank != current_bank()) set_bank(bank);
    read_modify_write(segment, uint16_t(at), 0, d.draw_colour, exclusive_or);
    return;
  }

  const uint32_t at = uint32_t(line.offset) + (x >> m.ppb_shift);
  const uint16_t bank = uint16_t(line.bank + (at >> 16));
  if (bank != current_bank()) set_bank(bank);
  const uint16_t offset = uint16_t(at);
  // The leftmost pixel sits in the high bits. At 2 bits a pixel, x 5 gives r = 4, which turns 03h
  // into 30h; the last pixel of a byte gives 8, the same as no rotation.
  const unsigned r = ((x & m.ppb_mask) + 1u) * m.mode_bits;

  PlaneState& planes = plane_state();
  if (planes.organisation == kEgaPlanes) {
    // Through the latches: clear the pixel in all four planes, then set it in the planes of
    // the colour (or exclusive-or it there).
    InterruptsOff off;
    if (!exclusive_or) {
      out_indexed(kGcIndex, kGcData, kGcFunction, kFunctionAnd);
      out_indexed(kSeqIndex, kSeqData, kSeqMapMask, 0x0F);
      pc::peek8(segment, offset);
      pc::poke8(segment, offset, rotate_right(0xFE, r));
      out_indexed(kGcIndex, kGcData, kGcFunction, kFunctionOr);
    } else {
      out_indexed(kGcIndex, kGcData, kGcFunction, kFunctionXor);
    }
    out_indexed(kSeqIndex, kSeqData, kSeqMapMask, d.draw_colour);
    // After a clear this read must reload the latches, or the OR would write the old pixel back.
    // Colour 0 selects no plane, so the pixel just stays cleared.
    pc::peek8(segment, offset);
    pc::poke8(segment, offset, rotate_right(0x01, r));
    out_indexed(kGcIndex, kGcData, kGcFunction, kFunctionReplace);
    // The map mask now holds the colour, not one plane, so no plane may count as selected.
    planes.current_plane = kNoPlane;
    return;
  }

  unsigned colour = d.draw_colour;
  const uint8_t keep = uint8_t(~rotate_right(m.pixel_mask, r));
  select_first_plane();
  // Each plane takes the next mode_bits of the colour, lowest first. The segment is read anew on
  // each pass because it belongs to the plane state, which selecting a plane may change.
  do {
    const uint8_t v = rotate_right(uint8_t(colour & m.pixel_mask), r);
    colour >>= m.mode_bits;
    read_modify_write(plane_state().video_segment, offset, keep, v, exclusive_or);
  } while (!select_next_plane());
}

void draw_picture_window(uint16_t picture) { window_copy(picture, Direction::draw); }
void capture_picture_window(uint16_t picture) { window_copy(picture, Direction::capture); }

}  // namespace vumex
