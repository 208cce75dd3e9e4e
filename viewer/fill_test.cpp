/*
 * Checks the edge masks by themselves, then fills and clears on emulated machines with different
 * adapters. Each screen test sets a mode, draws, and reads video memory back; a port spy, attached
 * after the mode is set, shows which path or timing was used.
 */
#include "viewer/fill.h"

#include <gtest/gtest.h>

#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::PortSpy;
using testing::plane_byte;
using testing::set_mode;
using testing::ViewerPc;

TEST(RectangleFill, KeepMasksOfThePartialBytes) {
  struct Case {
    uint16_t left, right;
    uint8_t pixels_per_byte, bits, first, last;
  };
  const Case cases[] = {
      {3, 10, 8, 1, 0xE0, 0x1F},
      {2, 5, 8, 1, 0xC0, 0x03},  // one byte: C3h kept
      {1, 3, 4, 2, 0xC0, 0x00},
      {0, 7, 8, 1, 0x00, 0x00},
      {17, 200, 1, 8, 0x00, 0x00},
      {1, 2, 2, 4, 0xF0, 0x0F},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(first_keep_mask(c.left, c.pixels_per_byte, c.bits), c.first) << c.left;
    EXPECT_EQ(last_keep_mask(c.right, c.pixels_per_byte, c.bits), c.last) << c.right;
  }
}

TEST(RectangleFill, PartialBytesKeepTheirOtherPixels) {
  ViewerPc pc({.machine = "cga"});
  set_mode('C');
  const uint16_t line = line_address(4).offset;
  pc::poke8(0xB800, line, 0x81);
  draw_state().draw_colour = 1;
  // Keeps C3h of the old 81h and puts 3Ch between: BDh.
  fill_rect(5, 4, 2, 4);  // corners in either order; one byte, pixels 2-5
  EXPECT_EQ(pc::peek8(0xB800, line), 0xBD);
  // Now two bytes with separate masks: BDh & E0h | 1Fh = BFh in the first, and E0h in the second,
  // whose last five pixels stay clear.
  fill_rect(3, 4, 10, 5);
  EXPECT_EQ(pc::peek8(0xB800, line), 0xBF);
  EXPECT_EQ(pc::peek8(0xB800, uint16_t(line + 1)), 0xE0);
  EXPECT_EQ(pc::peek8(0xB800, uint16_t(line_address(5).offset + 1)), 0xE0);
  draw_state().raster_op = 1;  // exclusive-or: only the rectangle's bits flip
  // The first byte flips whole, BFh to 40h; the second flips only its upper four pixels, E0h ^ F0h
  // = 10h.
  fill_rect(0, 4, 11, 4);
  EXPECT_EQ(pc::peek8(0xB800, line), 0x40);
  EXPECT_EQ(pc::peek8(0xB800, uint16_t(line + 1)), 0x10);
}

TEST(RectangleFill, SetResetFastPathOnlyWithSeveralPlanesAndWholeBytes) {
  ViewerPc pc({.machine = "ega"});
  set_mode('G');
  PortSpy spy(*pc.m, 0x3C4, 0x3CF);
  // Colour 0Ah is 1010 in binary, so planes 1 and 3 fill with ones and plane 0 with zeros.
  clear_screen(0x0A);
  EXPECT_FALSE(spy.from({0x3CF, 0x0F}).empty());  // enable set/reset for all four planes
  EXPECT_EQ(spy.writes.back(), (PortSpy::Write{0x3CF, 0x00}));  // and off again
  EXPECT_EQ(plane_state().current_plane, kNoPlane);
  const uint16_t at = uint16_t(line_address(349).offset + 79);
  EXPECT_EQ(plane_byte(0, at), 0x00);
  EXPECT_EQ(plane_byte(1, at), 0xFF);
  EXPECT_EQ(plane_byte(3, at), 0xFF);
  // Two colours in one plane: the general path writes plane 0.
  ViewerPc vga;
  set_mode('O');
  PortSpy spy2(*vga.m, 0x3CE, 0x3CF);
  clear_screen(1);
  // 01h is the enable value a one-plane colour mask would give, so its absence shows that
  // set/reset stayed off.
  for (const PortSpy::Write& w : spy2.writes) EXPECT_NE(w, (PortSpy::Write{0x3CF, 0x01})) << "no enable set/reset";
  EXPECT_EQ(plane_byte(0, line_address(0).offset), 0xFF);
}

TEST(RectangleFill, RowsOverTheBankEnd) {
  ViewerPc pc({.machine = "orchid"});
  set_mode('S');
  draw_state().draw_colour = 0x5A;
  const int16_t y = 479 - 102;  // starts 256 bytes before the end of bank 0
  fill_rect(0, y, 639, y);
  set_bank(0);
  EXPECT_EQ(pc::peek8(0xA000, 0xFFFF), 0x5A);
  set_bank(1);
  EXPECT_EQ(pc::peek8(0xA000, 0x017F), 0x5A);
  EXPECT_EQ(pc::peek8(0xA000, 0x0180), 0x00);
}

TEST(ScreenClear, TextBlanksInTheConsoleColour) {
  ViewerPc pc;
  set_mode('1');
  console_state().fore_colour = 7;
  clear_screen(1);
  EXPECT_EQ(pc::peek16(0xB800, 0), 0x1720);
  EXPECT_EQ(pc::peek16(0xB800, 3998), 0x1720);
  // Clearing text does not touch the draw colour, so this value was there before the call.
  EXPECT_EQ(draw_state().draw_colour, 1);
  // Without a colour EGA or VGA the 80-column text goes in four parts, one a retrace.
  ViewerPc cga({.machine = "cga"});
  set_mode('1');
  PortSpy spy(*cga.m, 0x3DA, 0x3DA);
  clear_screen(0);
  size_t starts = 0;
  // Starts as set so that a retrace already under way at the first read is not counted as a new
  // start.
  bool was_set = true;
  for (const PortSpy::Access& a : spy.accesses) {
    const bool set = a.value & 0x08;
    if (set && !was_set) ++starts;
    was_set = set;
  }
  EXPECT_EQ(starts, 4u);
  EXPECT_EQ(pc::peek16(0xB800, 3998), 0x0720);
}

}  // namespace
}  // namespace vumex
