/*
 * Fills rectangles and clears the screen by building one row of bytes in memory and sending it to
 * the display. fill_rect takes its geometry from the current mode and its colour and raster op
 * from the shared draw state; it writes several planes at once through set/reset, or goes plane by
 * plane and merges partial end bytes with the screen. clear_screen uses it for graphics modes and
 * writes character cells directly for text.
 */
#include "viewer/fill.h"

#include <algorithm>
#include <vector>

#include "platform/machine/cpu.h"
#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/hardware.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/vga_registers.h"
#include "viewer/video_rows.h"

namespace vumex {

namespace {

constexpr uint8_t kBlank = 0x20;
constexpr int kRetraceQuarters = 4;

uint8_t screen_byte(uint16_t y, uint32_t column_byte) {
  uint8_t b = 0;
  read_video_row(y, column_byte, &b, 1);
  return b;
}

}  // namespace

// Sets the f pixels from `left` to the byte's end, then inverts: left 3 at 8 one-bit pixels gives
// f = 5, 1Fh, so E0h. The `&` is a remainder only for powers of two.
uint8_t first_keep_mask(uint16_t left, uint8_t pixels_per_byte, uint8_t bits) {
  const unsigned f = pixels_per_byte - (left & (pixels_per_byte - 1u));
  return uint8_t(~((1u << (f * bits)) - 1));
}

// Right 10 at 8 one-bit pixels leaves t = 5 pixels after it, so 1Fh; with t = 0 nothing is kept.
uint8_t last_keep_mask(uint16_t right, uint8_t pixels_per_byte, uint8_t bits) {
  const unsigned t = (pixels_per_byte - 1u) - (right & (pixels_per_byte - 1u));
  return uint8_t((1u << (t * bits)) - 1);
}

void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2) {
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  const uint16_t left = uint16_t(x1 < x2 ? x1 : x2), right = uint16_t(x1 < x2 ? x2 : x1);
  const uint16_t bottom = uint16_t(y1 < y2 ? y1 : y2), top = uint16_t(y1 < y2 ? y2 : y1);
  const uint32_t first_byte = left >> m.ppb_shift;
  // Counts to the byte after `right`: pixels 3 to 10 at 8 a byte give (10 + 8) >> 3 = 2, less
  // first byte 0.
  const uint32_t bytes = ((uint32_t(right) + m.pixels_per_byte) >> m.ppb_shift) - first_byte;
  const uint8_t first_keep = first_keep_mask(left, m.pixels_per_byte, m.mode_bits);
  const uint8_t last_keep = last_keep_mask(right, m.pixels_per_byte, m.mode_bits);
  const uint32_t rows = uint32_t(top - bottom) + 1;
  const bool exclusive_or = d.raster_op == 1;
  std::vector<uint8_t> row(bytes);
  PlaneState& planes = plane_state();

  // Partial bytes and exclusive-or need the general path: this one replaces whole bytes without
  // reading the screen.
  if (planes.organisation == kEgaPlanes && m.mode_planes_minus_1 > 0 && !exclusive_or && first_keep == 0 &&
      last_keep == 0) {
    // Every plane takes its bit of the colour from the set/reset register, in one pass.
    select_first_plane();
    out_indexed(kSeqIndex, kSeqData, kSeqMapMask, m.colour_mask);
    out_indexed(kGcIndex, kGcData, kGcEnableSetReset, m.colour_mask);
    out_indexed(kGcIndex, kGcData, kGcSetReset, d.draw_colour);
    // The map mask now covers several planes, so no single one may pass for selected.
    planes.current_plane = kNoPlane;
    std::fill(row.begin(), row.end(), uint8_t(0xFF));
    for (uint32_t r = 0; r < rows; ++r) write_video_row(uint16_t(bottom + r), first_byte, row.data(), bytes);
    out_indexed(kGcIndex, kGcData, kGcEnableSetReset, 0);
    return;
  }

  unsigned colour = d.draw_colour;
  select_first_plane();
  do {
    uint8_t fill = 0;
    // Repeats this plane's share of the colour across the byte: colour 1 in two-bit pixels gives
    // 55h.
    for (uint8_t i = 0; i < m.pixels_per_byte; ++i) fill = uint8_t(fill << m.mode_bits | (colour & m.pixel_mask));
    colour >>= m.mode_bits;
    for (uint32_t r = 0; r < rows; ++r) {
      const uint16_t y = uint16_t(bottom + r);
      std::fill(row.begin(), row.end(), fill);
      if (exclusive_or) {
        if (bytes == 1) {
          // Zero bits change nothing under exclusive-or, so the outer pixels survive without a
          // screen read.
          row[0] = uint8_t(fill & ~(first_keep | last_keep));
        } else {
          row[0] = uint8_t(fill & ~first_keep);
          row[bytes - 1] = uint8_t(fill & ~last_keep);
        }
      } else if (bytes == 1) {
        // Both edges share this byte: pixels 2 to 5 keep C0h | 03h = C3h.
        const uint8_t keep = uint8_t(first_keep | last_keep);
        if (keep) row[0] = uint8_t((screen_byte(y, first_byte) & keep) | (fill & ~keep));
      } else {
        if (first_keep) row[0] = uint8_t((screen_byte(y, first_byte) & first_keep) | (fill & ~first_keep));
        if (last_keep)
          row[bytes - 1] =
              uint8_t((screen_byte(y, first_byte + bytes - 1) & last_keep) | (fill & ~last_keep));
      }
      write_video_row(y, first_byte, row.data(), bytes, exclusive_or);
    }
  } while (!select_next_plane());
}

void clear_screen(uint8_t colour) {
  const CurrentMode& m = current_mode();
  const uint8_t letter = m.current_mode_letter;
  if (letter >= 'A' && letter <= 'W') {
    DrawState& d = draw_state();
    // Saved because fill_rect reads both from the draw state; op 0 makes the clear replace pixels,
    // whatever op was set.
    const uint8_t kept_op = d.raster_op, kept_colour = d.draw_colour;
    d.raster_op = 0;
    d.draw_colour = colour;
    fill_rect(int16_t(d.scr_left), int16_t(d.scr_bottom), int16_t(d.scr_right), int16_t(d.scr_top));
    d.raster_op = kept_op;
    d.draw_colour = kept_colour;
    return;
  }
  if (!is_text_letter(letter)) return;  // no mode selected yet
  const uint8_t attribute = uint8_t(colour << 4 | console_state().fore_colour);
  const uint32_t words = m.screen_bytes / 2;
  std::vector<uint8_t> cells(words * 2);
  for (uint32_t i = 0; i < words; ++i) {
    cells[2 * i] = kBlank;
    cells[2 * i + 1] = attribute;
  }
  const uint32_t base = pc::linear(plane_state().video_segment, 0);
  pc::Machine& machine = pc::machine();
  // Without a colour EGA or VGA the 80-column colour text goes in four quarters, each at
  // the start of a vertical retrace.
  const int parts = letter == '1' && !hardware_flags().ega_colour ? kRetraceQuarters : 1;
  const uint32_t part_words = words / uint32_t(parts);
  for (int part = 0; part < parts; ++part) {
    wait_retrace();
    const uint32_t first = uint32_t(part) * part_words;
    // The last part also takes any remainder of the division.
    const uint32_t count = part == parts - 1 ? words - first : part_words;
    machine.write_span(base + first * 2, cells.data() + first * 2, count * 2);
  }
}

}  // namespace vumex
