/*
 * Checks the scaled view, the clipped capture and the blit on simulated machines by comparing
 * single screen pixels with values worked out from a known pattern. Each test creates its ViewerPc
 * first and sets a mode on it, since the picture, line address and bank helpers work on that
 * machine's state. Patterns are functions of x and y, so a wrong column or line shows up as a
 * wrong value. The last test covers a blank screen request when far memory has run out.
 */
#include "viewer/blit.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "viewer/draw_state.h"
#include "viewer/far_memory.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"
#include "viewer/test_pattern.h"
#include "viewer/window_copy.h"

namespace vumex {
namespace {

using testing::set_mode;
using testing::ViewerPc;

// An 8-bit picture whose pixel (x, y from the bottom) is value(x, y).
uint16_t picture_of(uint16_t width, uint16_t height, const std::function<uint8_t(uint32_t, uint32_t)>& value) {
  const uint16_t picture = picture_create(width, height, 8, 0);
  const Picture p = picture_record(picture);
  uint8_t* bytes = pc::machine().ram_view(pc::linear(p.buffer_segment, 0), uint32_t(width) * height);
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) bytes[y * width + x] = value(x, y);
  return picture;
}

// The 8-bit screen pixel (x, y from the bottom) of a linear mode, through its banks.
uint8_t screen_pixel(uint16_t x, uint16_t y) {
  // A line may run over the end of a 64 KB bank: the part of the sum above 16 bits selects the
  // next bank, and the low 16 bits are the offset inside it.
  const LineAddress line = line_address(y);
  const uint32_t at = uint32_t(line.offset) + x;
  set_bank(uint16_t(line.bank + (at >> 16)));
  return pc::peek8(0xA000, uint16_t(at));
}

// The first picture varies only in x and the second only in y, so each direction is checked alone.
TEST(ScaledView, ShrinkingSamplesTheNearestPixelBelow) {
  // 640x480 onto 320x200: columns 0, 2, 4, …; lines 0, 2, 4, 7, 9, 11, … (step 157,286).
  ViewerPc pc({.machine = "mcga"});
  set_mode('L');
  // Screen column x samples source column 2x, whose value is 2x / 2 = x, so the row must count up
  // by one and wrap at 256.
  uint16_t columns = picture_of(640, 480, [](uint32_t x, uint32_t) { return uint8_t(x / 2); });
  move_to(0, 0);
  draw_scaled(columns, 0, 0, 639, 479, 319, 199);
  for (uint16_t x = 0; x < 320; ++x) ASSERT_EQ(screen_pixel(x, 0), uint8_t(x)) << x;
  picture_free(columns);
  uint16_t lines = picture_of(640, 480, [](uint32_t, uint32_t y) { return uint8_t(y); });
  draw_scaled(lines, 0, 0, 639, 479, 319, 199);
  const uint8_t expected[] = {0, 2, 4, 7, 9, 11};
  for (uint16_t y = 0; y < 6; ++y) EXPECT_EQ(screen_pixel(5, y), expected[y]) << y;
  EXPECT_EQ(screen_pixel(5, 199), uint8_t(uint32_t(199) * 157286 >> 16));
  EXPECT_EQ(draw_state().draw_colour, 1);  // put back
}

// Covers both directions in one picture and needs bank changes while drawing.
TEST(ScaledView, EnlargingRepeatsPixels) {
  // 320x200 onto 640x480 across the banks of mode S: every column twice, lines 0, 0, 0, 1, 1, 2.
  ViewerPc pc({.machine = "orchid"});
  set_mode('S');
  // Columns 0-255 carry their x and columns 256-319 their y. Screen columns below 512 therefore
  // show the horizontal steps, and screen column 600, which samples column 300, shows the line
  // number.
  uint16_t picture = picture_of(320, 200, [](uint32_t x, uint32_t y) { return uint8_t(x < 256 ? x : y); });
  move_to(639, 479);  // the corners in the other order
  draw_scaled(picture, 0, 0, 319, 199, 0, 0);
  for (uint16_t x = 0; x < 512; ++x) ASSERT_EQ(screen_pixel(x, 300), uint8_t(x / 2)) << x;
  const uint8_t expected[] = {0, 0, 0, 1, 1, 2};
  for (uint16_t y = 0; y < 6; ++y) EXPECT_EQ(screen_pixel(600, y), expected[y]) << y;
  // The vertical step is 200 * 65536 / 480 = 27306 rounded down, and 479 * 27306 >> 16 gives 199,
  // the last source line.
  EXPECT_EQ(screen_pixel(600, 479), uint8_t(uint32_t(479) * 27306 >> 16));
}

// With equal sizes both steps are exactly 65536, so no fraction builds up and each pixel must be
// copied unchanged. Wrong pixels are counted, so a failure gives one message instead of up to
// 64000.
TEST(ScaledView, EqualSizesReproduceThePicture) {
  ViewerPc pc({.machine = "mcga"});
  set_mode('L');
  uint16_t picture = picture_of(320, 200, [](uint32_t x, uint32_t y) { return uint8_t(x * 3 + y * 5); });
  move_to(0, 0);
  draw_scaled(picture, 0, 0, 319, 199, 319, 199);
  int wrong = 0;
  for (uint16_t y = 0; y < 200; ++y)
    for (uint16_t x = 0; x < 320; ++x) wrong += screen_pixel(x, y) != uint8_t(x * 3 + y * 5);
  EXPECT_EQ(wrong, 0);
}

// The capture and the blit are checked as a pair: the blit can only hit the right place if the
// scroll offsets hold what the clipping cut away.
TEST(ImageCapture, ClippedAtTheWindowAndPutBackWhereItCameFrom) {
  ViewerPc pc({.machine = "mcga"});
  set_mode('L');
  uint16_t screen = picture_of(320, 200, [](uint32_t x, uint32_t y) { return uint8_t(x + y * 3); });
  draw_picture_window(screen);
  DrawState& d = draw_state();
  d.win_left = 50;
  d.win_bottom = 20;
  d.win_right = 250;
  d.win_top = 150;
  move_to(40, 30);  // 10 columns left of the window
  uint16_t image = get_image(99, 60);
  ASSERT_NE(image, 0);
  Picture p = picture_record(image);
  EXPECT_EQ(p.width, 50);
  EXPECT_EQ(p.height, 31);
  EXPECT_EQ(p.scroll_x, 10);
  EXPECT_EQ(p.scroll_y, 0);
  // The first byte of the buffer is the bottom-left pixel that survived clipping, screen pixel
  // (50, 30).
  EXPECT_EQ(pc::peek8(p.buffer_segment, 0), uint8_t(50 + 30 * 3));
  // Blanked, then the capture blitted back at the same pen.
  for (uint16_t y = 30; y <= 60; ++y)
    for (uint16_t x = 50; x < 100; ++x) pc::poke8(0xA000, uint16_t(line_address(y).offset + x), 0);
  // The pen is still at 40, and the kept scroll offset of 10 brings the blit to column 50.
  blit_picture(image);
  int wrong = 0;
  for (uint16_t y = 30; y <= 60; ++y)
    for (uint16_t x = 50; x < 100; ++x) wrong += screen_pixel(x, y) != uint8_t(x + y * 3);
  EXPECT_EQ(wrong, 0);
  // Wholly outside the window: nothing, and nothing allocated.
  const uint16_t near = near_free_space(), far = far_largest_free();
  move_to(260, 30);
  EXPECT_EQ(get_image(300, 40), 0);
  move_to(60, 0);
  EXPECT_EQ(get_image(70, 19), 0);
  EXPECT_EQ(near_free_space(), near);
  EXPECT_EQ(far_largest_free(), far);
}

// Sixteen pixels fill two bytes but touch three screen bytes when they start at column 3, so the
// capture has to read one byte more than it stores.
TEST(ImageCapture, AColumnInsideAByteIsShiftedToTheLineStart) {
  ViewerPc pc({.machine = "cga"});
  set_mode('C');  // one bit a pixel
  const uint16_t line = line_address(10).offset;
  pc::poke8(0xB800, line, 0x1F);                   // pixels 3-7 set
  pc::poke8(0xB800, uint16_t(line + 1), 0x80);     // pixel 8 set
  pc::poke8(0xB800, uint16_t(line + 2), 0xAA);
  move_to(3, 10);
  uint16_t image = get_image(18, 10);               // 16 pixels from column 3: s = 3
  ASSERT_NE(image, 0);
  const Picture p = picture_record(image);
  EXPECT_EQ(p.width, 16);
  EXPECT_EQ(pc::peek8(p.buffer_segment, 0), 0xFC);  // screen pixels 3-10
  EXPECT_EQ(pc::peek8(p.buffer_segment, 1), 0x05);  // 11-18: the last takes the byte after
}

TEST(ImageCapture, RowsAcrossTheBankEndOfASuperVgaMode) {
  // Line 102 from the top of mode S starts 256 bytes before a bank end.
  ViewerPc pc({.machine = "orchid"});
  set_mode('S');
  const uint16_t y = 479 - 102;
  auto put_line = [y](std::function<uint8_t(uint16_t)> value) {
    for (uint16_t x = 0; x < 640; ++x) {
      const LineAddress line = line_address(y);
      const uint32_t at = uint32_t(line.offset) + x;
      // The bank is chosen again for each pixel, as the line changes banks between x = 255 and x =
      // 256.
      set_bank(uint16_t(line.bank + (at >> 16)));
      pc::poke8(0xA000, uint16_t(at), value(x));
    }
  };
  put_line([](uint16_t x) { return uint8_t(x * 5 + 1); });
  move_to(0, int16_t(y));
  uint16_t image = get_image(639, int16_t(y));
  ASSERT_NE(image, 0);
  const Picture p = picture_record(image);
  // Pixel x lies x / 16 paragraphs into the buffer: x = 639 is segment + 39, offset 15. Columns
  // 255 and 256 are the two sides of the bank change.
  for (uint16_t x : {0, 255, 256, 639}) EXPECT_EQ(pc::peek8(uint16_t(p.buffer_segment + x / 16), x % 16), uint8_t(x * 5 + 1));
  // The line is cleared first, so the values found afterwards can only come from the blit.
  put_line([](uint16_t) { return uint8_t(0); });
  blit_picture(image);
  for (uint16_t x : {0, 255, 256, 639}) EXPECT_EQ(screen_pixel(x, y), uint8_t(x * 5 + 1)) << x;
}

// The loop takes the largest free far block until none is left. The byte poked at the start of the
// screen then shows whether anything was drawn.
TEST(BlankScreen, WithoutMemoryForItsBandNothingIsDrawn) {
  ViewerPc pc({.machine = "mcga"});
  set_mode('L');
  pc::poke8(0xA000, 0, 0x77);
  far_free(far_alloc(1));
  while (far_largest_free() > 0) far_alloc_or_die(far_largest_free());
  blank_screen();
  EXPECT_EQ(pc::peek8(0xA000, 0), 0x77);
  const DrawState& d = draw_state();
  EXPECT_EQ(d.win_right, 319);  // the window put back
}

}  // namespace
}  // namespace vumex
