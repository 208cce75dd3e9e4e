/*
 * Moves pictures between video memory and the buffers of Picture records, in the pixel format of
 * the current mode. Putting a picture back and capturing one transfer whole byte rows, plane after
 * plane, while the scaled view samples single pixels and draws them with plot_pixel. The capture
 * stores what clipping cut off in the scroll offsets and the blit adds these to the pen, so a
 * capture lands where it came from while the pen stays put. The plane selection is state shared
 * with the row transfers: select_first_plane has to run before them, and select_next_plane ends
 * the loops by returning true.
 */
#include "viewer/blit.h"

#include <vector>

#include "platform/machine/cpu.h"
#include "viewer/draw_state.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/vga_registers.h"
#include "viewer/video_rows.h"
#include "viewer/window_copy.h"

namespace vumex {

namespace {


// Rounds up to whole bytes: 13 pixels at 8 pixels a byte give (13 + 7) >> 3 = 2.
uint32_t mode_line_bytes(uint32_t width) {
  const CurrentMode& m = current_mode();
  return (width + m.pixels_per_byte - 1) >> m.ppb_shift;
}

// The picture's rows of one plane onto the screen, from the bottom row upwards; never past
// the plane's end.
void blit_plane(uint32_t plane_start, uint32_t plane_bytes, uint16_t first_row, uint32_t column_byte,
                uint32_t row_bytes, uint32_t rows, bool exclusive_or) {
  pc::Machine& m = pc::machine();
  for (uint32_t r = 0; r < rows && (r + 1) * row_bytes <= plane_bytes; ++r) {
    const uint8_t* row = m.ram_view(plane_start + r * row_bytes, row_bytes);
    if (row) write_video_row(uint16_t(first_row + r), column_byte, row, row_bytes, exclusive_or);
  }
}

}  // namespace

// Works on a copy of the record, and draws nothing for picture 0 or for a record without a buffer.
void blit_picture(uint16_t picture) {
  if (picture == 0) return;
  const Picture p = picture_record(picture);
  if (p.buffer_segment == 0) return;
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  // The sum is cut to 16 bits before the shift, so a negative pen is made good by a scroll offset
  // that brings it back to 0 or more. The shift drops the pixel's position inside its byte: the
  // blit always starts on a byte boundary.
  const uint32_t column_byte = uint16_t(d.pen_x + p.scroll_x) >> m.ppb_shift;
  const uint16_t first_row = uint16_t(d.pen_y + p.scroll_y);
  const uint32_t row_bytes = mode_line_bytes(p.width);
  const bool exclusive_or = d.raster_op == 1;
  const uint32_t buffer = pc::linear(p.buffer_segment, 0);
  const uint32_t plane_bytes = uint32_t(p.plane_paragraphs) * 16;

  PlaneState& planes = plane_state();
  if (!exclusive_or && planes.organisation == kEgaPlanes && p.planes_minus_1 != m.mode_planes_minus_1) {
    // The picture's first plane into all the mode's planes at once.
    pc::out8(kSeqIndex, kSeqMapMask);
    // The map mask sends each written byte to all planes of the colour mask, so one pass over the
    // rows is enough. XOR cannot take this way, as it has to combine with the content of each
    // plane separately.
    pc::out8(kSeqData, m.colour_mask);
    // The map mask now stands for several planes, so no single plane may be recorded as the
    // current one.
    planes.current_plane = kNoPlane;
    blit_plane(buffer, plane_bytes, first_row, column_byte, row_bytes, p.height, false);
    return;
  }
  select_first_plane();
  uint8_t plane = 0;
  do {
    // A picture with fewer planes than the mode is used again from its first: with one plane the
    // remainder is 0 for every screen plane, with two it runs 0, 1, 0, 1.
    const uint8_t picture_plane = uint8_t(plane % (p.planes_minus_1 + 1u));
    blit_plane(buffer + picture_plane * plane_bytes, plane_bytes, first_row, column_byte, row_bytes, p.height,
               exclusive_or);
    ++plane;
  } while (!select_next_plane());
}

uint16_t get_image(int16_t x2, int16_t y2) {
  const DrawState& d = draw_state();
  const CurrentMode& m = current_mode();
  int32_t left = d.pen_x < x2 ? d.pen_x : x2;
  int32_t right = d.pen_x < x2 ? x2 : d.pen_x;
  int32_t bottom = d.pen_y < y2 ? d.pen_y : y2;
  int32_t top = d.pen_y < y2 ? y2 : d.pen_y;
  // Tested before anything is allocated, so a rectangle wholly outside the window costs no memory.
  if (right < d.win_left || left > d.win_right || top < d.win_bottom || bottom > d.win_top) return 0;
  // The cuts are taken before left and bottom move to the window's edge. With the pen at 40, x2 at
  // 99 and win_left at 50, cut_x is 10 and the width becomes 99 - 50 + 1 = 50.
  const int32_t cut_x = left < d.win_left ? d.win_left - left : 0;
  const int32_t cut_y = bottom < d.win_bottom ? d.win_bottom - bottom : 0;
  if (cut_x) left = d.win_left;
  if (cut_y) bottom = d.win_bottom;
  if (right > d.win_right) right = d.win_right;
  if (top > d.win_top) top = d.win_top;
  const uint16_t width = uint16_t(right - left + 1);
  const uint16_t height = uint16_t(top - bottom + 1);

  const uint16_t picture = picture_create(width, height, m.mode_bits, m.mode_planes_minus_1);
  if (picture == 0) return 0;
  Picture& p = picture_record(picture);
  p.scroll_x = int16_t(cut_x);
  p.scroll_y = int16_t(cut_y);
  const Picture record = p;

  const uint32_t line_bytes = mode_line_bytes(width);
  const uint32_t column_byte = uint32_t(left) >> m.ppb_shift;
  // The number of bits by which the left column lies inside its screen byte: column 3 at one bit a
  // pixel gives 3, and 0 means the rows can be read straight into the picture.
  const unsigned s = (uint32_t(left) & m.ppb_mask) * m.mode_bits;
  const uint32_t plane_bytes = uint32_t(record.plane_paragraphs) * 16;
  std::vector<uint8_t> row(line_bytes + 1);
  pc::Machine& machine = pc::machine();
  uint32_t plane_start = pc::linear(record.buffer_segment, 0);
  uint8_t plane = 0;
  select_first_plane();
  do {
    for (uint32_t r = 0; r < height && (r + 1) * line_bytes <= plane_bytes; ++r) {
      uint8_t* out = machine.ram_view(plane_start + r * line_bytes, line_bytes);
      if (!out) continue;
      const uint16_t y = uint16_t(bottom + int32_t(r));
      if (s == 0) {
        read_video_row(y, column_byte, out, line_bytes);
        continue;
      }
      // Column `left` becomes the first pixel of the line; the last byte takes its low
      // bits from the screen byte after the row.
      read_video_row(y, column_byte, row.data(), line_bytes + 1);
      // With s = 3 and screen bytes 1F 80, the first byte is F8 from the left shift and 04 from
      // the right shift, together FC.
      for (uint32_t k = 0; k < line_bytes; ++k) out[k] = uint8_t(row[k] << s | row[k + 1] >> (8 - s));
    }
    plane_start += plane_bytes;
  } while (++plane <= record.planes_minus_1 && !select_next_plane());
  return picture;
}

// Steps through the source in 16.16 fixed point, one step for each destination pixel, so sizes may
// shrink or grow independently in x and y. The destination corners may come in either order; the
// source is not mirrored by that.
void draw_scaled(uint16_t picture, uint16_t source_x1, uint16_t source_y1, uint16_t source_x2, uint16_t source_y2,
                 uint16_t destination_x2, uint16_t destination_y2) {
  const Picture p = picture_record(picture);
  if (p.buffer_segment == 0) return;
  DrawState& d = draw_state();
  const CurrentMode& m = current_mode();
  const uint32_t source_width = uint32_t(source_x2 - source_x1) + 1;
  const uint32_t source_height = uint32_t(source_y2 - source_y1) + 1;
  const int32_t x2 = int16_t(destination_x2), y2 = int16_t(destination_y2);
  const int32_t left = d.pen_x < x2 ? d.pen_x : x2;
  const int32_t bottom = d.pen_y < y2 ? d.pen_y : y2;
  const uint32_t width = uint32_t((d.pen_x < x2 ? x2 - d.pen_x : d.pen_x - x2) + 1);
  const uint32_t height = uint32_t((d.pen_y < y2 ? y2 - d.pen_y : d.pen_y - y2) + 1);
  // 16.16 steps: the integer part the quotient, the fraction (remainder x 65536) / size.
  const uint32_t step_x = (source_width / width) << 16 | ((source_width % width) << 16) / width;
  // For 480 lines onto 200 the quotient is 2 and the remainder 80, so the step is 131072 + 26214 =
  // 157286.
  const uint32_t step_y = (source_height / height) << 16 | ((source_height % height) << 16) / height;

  const uint32_t line_bytes = mode_line_bytes(p.width);
  const uint32_t plane_bytes = uint32_t(p.plane_paragraphs) * 16;
  // Only planes that both the mode and the picture have add bits to a colour.
  const unsigned planes = (m.mode_planes_minus_1 < p.planes_minus_1 ? m.mode_planes_minus_1 : p.planes_minus_1) + 1u;
  const uint8_t* buffer = pc::machine().ram_view(pc::linear(p.buffer_segment, 0), plane_bytes * planes);
  if (!buffer) return;

  // plot_pixel draws in the draw colour of the shared state, so the caller's colour is kept here
  // and restored after the loops.
  const uint8_t kept_colour = d.draw_colour;
  uint32_t line = source_y1;
  uint32_t row_fraction = 0;
  for (uint32_t j = 0; j < height; ++j) {
    uint32_t column = source_x1;
    uint32_t column_fraction = 0;
    for (uint32_t i = 0; i < width; ++i) {
      const uint32_t at = line * line_bytes + (column >> m.ppb_shift);
      // The leftmost pixel sits in the highest bits: at 2 bits a pixel, column 0 of a byte is
      // shifted down by 6 and column 3 by 0. The planes are then gathered from the highest down,
      // which leaves plane 0 in the lowest bits.
      const unsigned shift = 8 - m.mode_bits * ((column & m.ppb_mask) + 1);
      unsigned colour = 0;
      if (at < plane_bytes)
        for (unsigned k = planes; k-- > 0;)
          colour = colour << m.mode_bits | ((buffer[k * plane_bytes + at] >> shift) & m.pixel_mask);
      d.draw_colour = uint8_t(colour);
      plot_pixel(uint16_t(left + int32_t(i)), uint16_t(bottom + int32_t(j)));
      column_fraction += step_x & 0xFFFF;
      // The carry out of the 16-bit fraction moves the column one further, and the next line drops
      // it from the fraction.
      column += (step_x >> 16) + (column_fraction >> 16);
      column_fraction &= 0xFFFF;
    }
    row_fraction += step_y & 0xFFFF;
    line += (step_y >> 16) + (row_fraction >> 16);
    row_fraction &= 0xFFFF;
  }
  d.draw_colour = kept_colour;
}

}  // namespace vumex
