/*
 * Checks pixel plotting and the window copy on a simulated PC, by comparing bytes of video memory
 * with bytes of the picture's buffer. Each test creates its machine and sets a mode before it
 * makes a picture, since the picture takes the current mode's format, and then adjusts the draw
 * state for its case. Pictures hold numbered bytes, so neighbouring columns and planes differ.
 * Where a test sets no window, it counts on the mode set leaving one that covers the screen.
 */
#include "viewer/window_copy.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/draw_state.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::plane_byte;
using testing::set_mode;
using testing::ViewerPc;

// With all four planes enabled in the sequencer's map mask, one write stores the value in each of
// them. The mask stays that way afterwards.
void fill_planes(uint16_t offset, uint8_t value) {
  pc::out8(0x3C4, 2);
  pc::out8(0x3C5, 0x0F);
  pc::poke8(0xA000, offset, value);
}

// A picture of the current mode's format whose byte i of plane k is (i * 7 + k * 31 + seed).
uint16_t numbered_picture(uint16_t width, uint16_t height, uint8_t seed = 0) {
  const uint16_t picture = new_blank_picture(width, height);
  const Picture p = picture_record(picture);
  const uint32_t plane_bytes = uint32_t(p.plane_paragraphs) * 16;
  // One view spans all the planes, which lie one after another in the buffer, plane_paragraphs
  // apart.
  uint8_t* bytes = pc::machine().ram_view(pc::linear(p.buffer_segment, 0), plane_bytes * (p.planes_minus_1 + 1u));
  for (uint32_t k = 0; k <= p.planes_minus_1; ++k)
    for (uint32_t i = 0; i < plane_bytes; ++i) bytes[k * plane_bytes + i] = uint8_t(i * 7 + k * 31 + seed);
  return picture;
}

uint8_t picture_byte(uint16_t picture, uint32_t plane, uint32_t at) {
  const Picture p = picture_record(picture);
  // The paragraph part of `at` goes into the segment, so bytes beyond 64 KB can be reached:
  // 241,280 adds 15,080 to the segment and leaves offset 0.
  return pc::peek8(uint16_t(p.buffer_segment + plane * p.plane_paragraphs + (at >> 4)), uint16_t(at & 15));
}

TEST(PlotPixel, PlanarOneBitThroughTheLatches) {
  ViewerPc pc;
  set_mode('M');
  const uint16_t line = line_address(7).offset;
  fill_planes(uint16_t(line + 1), 0xFF);
  DrawState& d = draw_state();
  // Colour 5 is 0101b: planes 0 and 2 keep the bit set, while planes 1 and 3 lose it, FFh becoming
  // BFh.
  d.draw_colour = 5;
  plot_pixel(9, 7);  // byte 1, r = 2: bit 40h
  EXPECT_EQ(plane_byte(0, uint16_t(line + 1)), 0xFF);
  EXPECT_EQ(plane_byte(1, uint16_t(line + 1)), 0xBF);
  EXPECT_EQ(plane_byte(2, uint16_t(line + 1)), 0xFF);
  EXPECT_EQ(plane_byte(3, uint16_t(line + 1)), 0xBF);
  // Colour 0 must still clear the bit in every plane, although it sets none.
  d.draw_colour = 0;
  plot_pixel(9, 7);
  for (uint8_t k = 0; k < 4; ++k) EXPECT_EQ(plane_byte(k, uint16_t(line + 1)), 0xBF) << int(k);
  EXPECT_EQ(plane_state().current_plane, kNoPlane);
  // Exclusive-or toggles the bit in the colour's planes only.
  d.draw_colour = 3;
  d.raster_op = 1;
  plot_pixel(9, 7);
  EXPECT_EQ(plane_byte(0, uint16_t(line + 1)), 0xFF);
  EXPECT_EQ(plane_byte(2, uint16_t(line + 1)), 0xBF);
}

TEST(PlotPixel, PackedPixelsAndBytes) {
  ViewerPc pc({.machine = "cga"});
  set_mode('A');
  const LineAddress line = line_address(3);
  DrawState& d = draw_state();
  d.draw_colour = 3;
  d.raster_op = 1;
  plot_pixel(5, 3);  // byte 1, bits 5 and 4
  EXPECT_EQ(pc::peek8(0xB800, uint16_t(line.offset + 1)), 0x30);
  // A second exclusive-or with the same colour restores the byte.
  plot_pixel(5, 3);
  EXPECT_EQ(pc::peek8(0xB800, uint16_t(line.offset + 1)), 0x00);
  d.raster_op = 0;
  d.draw_colour = 2;
  // Pixel 4 is the first in its byte, so colour 2 lands in bits 7 and 6 as 80h.
  plot_pixel(4, 3);
  EXPECT_EQ(pc::peek8(0xB800, uint16_t(line.offset + 1)), 0x80);
}

TEST(WindowCopy, ARowThatCrossesTheBankEndIsSplitThere) {
  // Mode S on a card whose banks lie 64 KB apart: line 102 from the top starts at byte
  // 65,280, so 256 bytes go into bank 0 and 384 to the start of bank 1.
  ViewerPc pc({.machine = "orchid"});
  set_mode('S');
  const uint16_t picture = numbered_picture(640, 480);
  draw_picture_window(picture);
  const uint32_t line_from_bottom = 479 - 102;
  const uint32_t row = line_from_bottom * 640;
  set_bank(0);
  EXPECT_EQ(pc::peek8(0xA000, 0xFF00), picture_byte(picture, 0, row));
  EXPECT_EQ(pc::peek8(0xA000, 0xFFFF), picture_byte(picture, 0, row + 255));
  set_bank(1);
  EXPECT_EQ(pc::peek8(0xA000, 0x0000), picture_byte(picture, 0, row + 256));
  EXPECT_EQ(pc::peek8(0xA000, 0x017F), picture_byte(picture, 0, row + 639));
  // Captured back, byte for byte (the lines around it: two whole screens do not fit memory).
  DrawState& d = draw_state();
  // Three lines with the split one in the middle, so the capture has to read across the bank end
  // as well. The copy's first line is then the one that starts at row - 640.
  d.win_bottom = uint16_t(line_from_bottom - 1);
  d.win_top = uint16_t(line_from_bottom + 1);
  const uint16_t copy = new_blank_picture(640, 3);
  ASSERT_NE(copy, 0);
  capture_picture_window(copy);
  for (uint32_t at = 0; at < 3 * 640; ++at)
    ASSERT_EQ(picture_byte(copy, 0, at), picture_byte(picture, 0, row - 640 + at)) << at;
}

TEST(WindowCopy, ANarrowWindowCopiesWholeBytes) {
  ViewerPc pc;
  set_mode('G');
  const uint16_t picture = numbered_picture(8, 350, 3);  // one byte a line and plane
  DrawState& d = draw_state();
  // Pixels 12 to 19 straddle two screen bytes, but the copy starts at byte 12 / 8 = 1 and moves 8
  // / 8 = 1 byte. It therefore covers pixels 8 to 15, and bytes 0 and 2 must stay blank.
  d.win_left = 12;
  d.win_right = 19;
  draw_picture_window(picture);
  for (uint16_t y : {0, 100, 349})
    for (uint8_t k = 0; k < 4; ++k) {
      const uint16_t line = line_address(y).offset;
      EXPECT_EQ(plane_byte(k, uint16_t(line + 1)), picture_byte(picture, k, y)) << y << " " << int(k);
      EXPECT_EQ(plane_byte(k, line), 0);
      EXPECT_EQ(plane_byte(k, uint16_t(line + 2)), 0);
    }
}

TEST(WindowCopy, TheUnchainedModeInFourPassesAPlaneEach) {
  ViewerPc pc;
  set_mode('W');
  const uint16_t picture = numbered_picture(320, 200);
  DrawState& d = draw_state();
  // A left edge that is no multiple of four makes the passes start at plane 1 and wrap. The window
  // is still 320 pixels wide, so each pass moves 80 bytes a row.
  d.win_left = 1;
  d.win_right = 320;
  d.win_top = 199;
  draw_picture_window(picture);
  const uint16_t line = line_address(0).offset;
  // Pass 0 writes plane 1 from pixel 0; pass 3 writes plane 0 from pixel 3 one byte on.
  EXPECT_EQ(plane_byte(1, line), picture_byte(picture, 0, 0));
  EXPECT_EQ(plane_byte(2, line), picture_byte(picture, 0, 1));
  EXPECT_EQ(plane_byte(3, line), picture_byte(picture, 0, 2));
  EXPECT_EQ(plane_byte(0, uint16_t(line + 1)), picture_byte(picture, 0, 3));
  EXPECT_EQ(plane_byte(1, uint16_t(line + 1)), picture_byte(picture, 0, 4));
  // Screen pixel 0 lies left of the window and must stay untouched.
  EXPECT_EQ(plane_byte(0, line), 0);
  // The capture gathers the same pixels back.
  const uint16_t copy = new_blank_picture(320, 200);
  capture_picture_window(copy);
  int wrong = 0;
  // Mismatches are counted, so a bad copy gives one failure and not up to 64,000.
  for (uint32_t i = 0; i < 320 * 200; ++i) wrong += picture_byte(copy, 0, i) != picture_byte(picture, 0, i);
  EXPECT_EQ(wrong, 0);
}

TEST(WindowCopy, CaptureThenDrawLeavesTheScreenAsItWas) {
  ViewerPc pc;
  set_mode('M');
  const uint16_t picture = numbered_picture(640, 480, 9);
  draw_picture_window(picture);
  DrawState& d = draw_state();
  // 200 pixels from x 16 are bytes 2 to 26 of a line. The samples below take the first byte
  // inside, one in the middle, the first one past the right edge and both ends of the line.
  d.win_left = 16;
  d.win_right = 16 + 199;
  d.win_bottom = 40;
  d.win_top = 40 + 99;
  const uint16_t part = new_blank_picture(200, 100);
  capture_picture_window(part);
  draw_picture_window(part);
  for (uint16_t y : {0, 40, 90, 139, 479})
    for (uint8_t k = 0; k < 4; ++k)
      for (uint16_t b : {0, 2, 10, 27, 79}) {
        const uint16_t at = uint16_t(line_address(y).offset + b);
        EXPECT_EQ(plane_byte(k, at), picture_byte(picture, k, uint32_t(y) * 80 + b)) << y << " " << b;
      }
  EXPECT_EQ(picture_byte(part, 2, 0), picture_byte(picture, 2, 40 * 80 + 2));
}

TEST(WindowCopy, NothingOutsideThePictureIsTouched) {
  ViewerPc pc({.machine = "mcga"});
  set_mode('L');
  uint16_t picture = numbered_picture(32, 10);
  Picture& p = picture_record(picture);
  // The start would be 30,000 * 32 = 960,000, far beyond the 320 bytes of pixels, so no row fits
  // and the copy returns at once.
  p.scroll_y = 30000;  // far past its lines
  const uint8_t before = pc::peek8(0xA000, 0);
  draw_picture_window(picture);
  EXPECT_EQ(pc::peek8(0xA000, 0), before);
  p.scroll_y = 5;  // five lines left to show
  draw_picture_window(picture);
  EXPECT_EQ(pc::peek8(0xA000, line_address(4).offset), picture_byte(picture, 0, 9 * 32));
  EXPECT_EQ(pc::peek8(0xA000, line_address(5).offset), before);
  picture_record(picture).buffer_segment = 0;
  draw_picture_window(picture);  // no buffer: nothing
}

}  // namespace
}  // namespace vumex
