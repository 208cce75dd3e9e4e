#include "platform/video/render.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/video/display.h"
#include "platform/video/frame_test_util.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;



TEST(Render, Mode13hChainFour) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  load_test_dac(*m);
  m->write8(0xA0000 + 7 * 320 + 5, 0x41);
  m->write8(0xA0000 + 7 * 320 + 6, 0x92);
  m->write8(0xA0000 + 199 * 320 + 319, 0xFE);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 320);
  ASSERT_EQ(f.height, 200);
  EXPECT_EQ(at(f, 5, 7), test_dac_rgb(0x41));
  EXPECT_EQ(at(f, 6, 7), test_dac_rgb(0x92));
  EXPECT_EQ(at(f, 4, 7), test_dac_rgb(0));
  EXPECT_EQ(at(f, 319, 199), test_dac_rgb(0xFE));
  m->out8(0x3C6, 0x0F);  // the pixel mask applies
  ASSERT_TRUE(render_display(*m, f));
  EXPECT_EQ(at(f, 5, 7), test_dac_rgb(0x01));
}

TEST(Render, Planar16ColoursThroughPaletteAndDac) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode12);
  load_test_dac(*m);
  m->in8(0x3DA);
  m->out8(0x3C0, 0x05);
  m->out8(0x3C0, 0x2D);  // colour 5 shows DAC entry 2Dh
  m->out8(0x3C0, 0x20);
  // Colour 5 at x 9 of line 3 through set/reset, as a plotting routine does.
  m->out16(0x3CE, 0x0F01);
  m->out16(0x3CE, 0x0500);
  m->out16(0x3CE, 0x4008);
  m->read8(0xA0000 + 3 * 80 + 1);
  m->write8(0xA0000 + 3 * 80 + 1, 0xFF);
  // Colour 12 over the whole last byte of the last line, through the map mask.
  m->out16(0x3CE, 0x0001);
  m->out16(0x3CE, 0xFF08);
  m->out16(0x3C4, 0x0C02);
  m->write8(0xA0000 + 479 * 80 + 79, 0xFF);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(at(f, 9, 3), test_dac_rgb(0x2D));
  EXPECT_EQ(at(f, 8, 3), test_dac_rgb(0));
  EXPECT_EQ(at(f, 10, 3), test_dac_rgb(0));
  EXPECT_EQ(at(f, 632, 479), test_dac_rgb(12));
  EXPECT_EQ(at(f, 639, 479), test_dac_rgb(12));
  EXPECT_EQ(at(f, 631, 479), test_dac_rgb(0));
  m->in8(0x3DA);
  m->out8(0x3C0, 0x11);
  m->out8(0x3C0, 0x07);
  m->out8(0x3C0, 0x00);  // palette address source off: the overscan colour fills the screen
  ASSERT_TRUE(render_display(*m, f));
  EXPECT_EQ(at(f, 9, 3), test_dac_rgb(7));
}

TEST(Render, EgaPaletteRegistersGiveEgaColours) {
  auto m = boot_card(DisplayCard::ega);
  program(*m, kEgaMode10);
  m->in8(0x3DA);
  m->out8(0x3C0, 0x03);
  m->out8(0x3C0, 0x2B);  // secondary red, primary green, both blues
  m->out8(0x3C0, 0x20);
  m->out16(0x3C4, 0x0302);
  m->write8(0xA0000 + 349 * 80, 0x80);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 350);
  EXPECT_EQ(at(f, 0, 349), 0x55AAFFu);
  EXPECT_EQ(at(f, 1, 349), 0x000000u);
}

TEST(Render, SixtyFourKilobyteEgaShowsOddAndEvenBytesOfThePlanePairs) {
  // 640x350 in four colours over planes chained in pairs: odd/even addressing, planes 0/1
  // carry colour bit 0 and planes 2/3 colour bit 2; only those two bits are enabled.
  VgaModeRegs regs = kEgaMode10;
  regs.seq[4] = 0x00;
  regs.gc[5] = 0x10;
  regs.gc[6] = 0x07;
  const uint8_t palette[16] = {0x00, 0x09, 0, 0, 0x24, 0x3F, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) regs.ac[i] = palette[i];
  regs.ac[0x12] = 0x05;
  auto m = boot_card(DisplayCard::ega64);
  program(*m, regs);
  const uint32_t line = 200 * 80;
  m->out16(0x3C4, 0x0302);               // colour bit 0: planes 0 and 1
  m->write8(0xA0000 + line + 10, 0xF0);  // even byte: plane 0
  m->write8(0xA0000 + line + 11, 0x0F);  // odd byte: plane 1
  m->write8(0xA0000 + 349 * 80 + 79, 0x81);  // last byte: odd, beyond 16 KB
  m->out16(0x3C4, 0x0C02);               // colour bit 2: planes 2 and 3
  m->write8(0xA0000 + line + 10, 0xCC);
  m->write8(0xA0000 + line + 11, 0x3C);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 350);
  auto colour = [&](int bit0, int bit2) { return ega_colour_rgb(palette[bit0 | bit2 << 2]); };
  const uint8_t low[2] = {0xF0, 0x0F}, high[2] = {0xCC, 0x3C};
  for (uint32_t x = 0; x < 16; ++x) {
    SCOPED_TRACE(x);
    int b = int(x / 8), bit = 7 - int(x % 8);
    EXPECT_EQ(at(f, 80 + x, 200), colour(low[b] >> bit & 1, high[b] >> bit & 1));
  }
  EXPECT_EQ(at(f, 632, 349), colour(1, 0));
  EXPECT_EQ(at(f, 633, 349), colour(0, 0));
  EXPECT_EQ(at(f, 639, 349), colour(1, 0));
  EXPECT_EQ(at(f, 96, 200), colour(0, 0));
}

TEST(Render, VgaTextUsesThePlane2FontNineDotCellsAndCursor) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode3);
  load_test_dac(*m);
  // A glyph of our own for character 41h: the top line full, then one dot at the left.
  m->out16(0x3C4, 0x0402);
  m->out16(0x3C4, 0x0604);
  m->out16(0x3CE, 0x0406);
  m->out16(0x3CE, 0x0005);
  m->write8(0xA0000 + 0x41 * 32, 0xFF);
  for (int l = 1; l < 16; ++l) m->write8(0xA0000 + 0x41 * 32 + uint32_t(l), 0x80);
  m->write8(0xA0000 + 0xC4 * 32 + 4, 0x01);  // a line-graphics character: 9th dot repeats
  program(*m, kMode3);
  m->write8(0xB8000 + (2 * 80 + 3) * 2, 0x41);
  m->write8(0xB8000 + (2 * 80 + 3) * 2 + 1, 0x1E);  // yellow-ish 0Eh on blue 1
  m->write8(0xB8000 + (2 * 80 + 4) * 2, 0xC4);
  m->write8(0xB8000 + (2 * 80 + 4) * 2 + 1, 0x07);
  m->write8(0xB8000 + (10 * 80 + 7) * 2 + 1, 0x07);
  m->out16(0x3D4, uint16_t(0x0E | ((10 * 80 + 7) >> 8) << 8));  // cursor at row 10 column 7
  m->out16(0x3D4, uint16_t(0x0F | ((10 * 80 + 7) & 0xFF) << 8));
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 400);
  uint32_t fg = test_dac_rgb(0x3E), bg = test_dac_rgb(0x01);  // palette 0Eh = 3Eh
  EXPECT_EQ(at(f, 3 * 9, 2 * 16), fg);
  EXPECT_EQ(at(f, 3 * 9 + 7, 2 * 16), fg);
  EXPECT_EQ(at(f, 3 * 9 + 8, 2 * 16), bg);  // the ninth dot of an ordinary character is blank
  EXPECT_EQ(at(f, 3 * 9 + 1, 2 * 16 + 1), bg);
  EXPECT_EQ(at(f, 4 * 9 + 8, 2 * 16 + 4), test_dac_rgb(7));
  EXPECT_EQ(at(f, 7 * 9 + 2, 10 * 16 + 13), test_dac_rgb(7));  // cursor lines 0Dh-0Eh
  EXPECT_EQ(at(f, 7 * 9 + 2, 10 * 16 + 12), test_dac_rgb(0));
  TextScreen t;
  ASSERT_TRUE(read_text_screen(*m, t));
  EXPECT_EQ(t.columns, 80);
  EXPECT_EQ(t.rows, 25);
  EXPECT_EQ(t.cells[2 * 80 + 3], 0x1E41);
  EXPECT_EQ(t.cursor_row, 10);
  EXPECT_EQ(t.cursor_column, 7);
  EXPECT_TRUE(t.cursor_visible);
  m->out16(0x3D4, 0x0709);  // 8-line characters: 50 rows
  ASSERT_TRUE(read_text_screen(*m, t));
  EXPECT_EQ(t.rows, 50);
}

TEST(Render, CgaFourColoursBothPalettesAndTwoColours) {
  auto m = boot_card(DisplayCard::cga);
  const uint8_t crtc[16] = {0x38, 0x28, 0x2D, 0x0A, 0x7F, 0x06, 0x64, 0x70, 0x02, 0x01, 0x06, 0x07, 0, 0, 0, 0};
  for (uint8_t r = 0; r < 16; ++r) {
    m->out8(kColourCrtcIndexPort, r);
    m->out8(kColourCrtcDataPort, crtc[r]);
  }
  m->out8(kCgaModePort, 0x0A);
  m->write8(0xB8000 + 0x2000 + 80, 0x1B);  // line 3: pixels 0, 1, 2, 3
  const uint32_t irgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
                             0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};
  const struct { uint8_t colour_select; uint32_t c0, c1, c2, c3; } cases[] = {
      {0x01, irgb[1], irgb[2], irgb[4], irgb[6]},
      {0x11, irgb[1], irgb[10], irgb[12], irgb[14]},
      {0x24, irgb[4], irgb[3], irgb[5], irgb[7]},
      {0x30, irgb[0], irgb[11], irgb[13], irgb[15]},
  };
  Frame f;
  for (auto& c : cases) {
    m->out8(kCgaColourPort, c.colour_select);
    ASSERT_TRUE(render_display(*m, f));
    ASSERT_EQ(f.width, 320);
    ASSERT_EQ(f.height, 200);
    EXPECT_EQ(at(f, 0, 3), c.c0);
    EXPECT_EQ(at(f, 1, 3), c.c1);
    EXPECT_EQ(at(f, 2, 3), c.c2);
    EXPECT_EQ(at(f, 3, 3), c.c3);
  }
  m->out8(kCgaModePort, 0x1E);  // 640x200, foreground from the colour select
  m->out8(kCgaColourPort, 0x0F);
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 640);
  EXPECT_EQ(at(f, 3, 3), irgb[15]);
  EXPECT_EQ(at(f, 2, 3), irgb[0]);
}

TEST(Render, HerculesGraphicsProgrammedByHandAndMdaText) {
  auto m = boot_card(DisplayCard::hercules);
  const uint8_t herc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  m->out8(kHerculesConfigPort, 0x01);
  m->out8(kMonoModePort, 0x02);
  for (uint8_t r = 0; r < 12; ++r) {
    m->out8(kMonoCrtcIndexPort, r);
    m->out8(kMonoCrtcDataPort, herc[r]);
  }
  m->out8(kMonoModePort, 0x0A);
  m->write8(0xB0000 + (5 >> 2) * 90 + (5 & 3) * 0x2000 + 1, 0x01);  // x 15 of line 5
  m->write8(0xB0000 + (347 >> 2) * 90 + (347 & 3) * 0x2000 + 89, 0x01);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 348);
  EXPECT_NE(at(f, 15, 5), 0u);
  EXPECT_EQ(at(f, 14, 5), 0u);
  EXPECT_EQ(at(f, 15, 4), 0u);
  EXPECT_NE(at(f, 719, 347), 0u);
  TextScreen t;
  EXPECT_FALSE(read_text_screen(*m, t));

  auto mda = boot_card(DisplayCard::mda);
  const uint8_t text[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
  for (uint8_t r = 0; r < 12; ++r) {
    mda->out8(kMonoCrtcIndexPort, r);
    mda->out8(kMonoCrtcDataPort, text[r]);
  }
  mda->out8(kMonoModePort, 0x29);
  mda->write8(0xB0000, ' ');
  mda->write8(0xB0001, 0x70);  // reverse video
  mda->write8(0xB0002, ' ');
  mda->write8(0xB0003, 0x01);  // underline
  ASSERT_TRUE(render_display(*mda, f));
  ASSERT_EQ(f.width, 720);
  ASSERT_EQ(f.height, 350);
  EXPECT_NE(at(f, 4, 4), 0u);
  EXPECT_EQ(at(f, 9 + 4, 4), 0u);
  EXPECT_NE(at(f, 9 + 4, 13), 0u);
  ASSERT_TRUE(read_text_screen(*mda, t));
  EXPECT_EQ(t.columns, 80);
  EXPECT_EQ(t.rows, 25);
  EXPECT_EQ(t.cells[0], 0x7020);
}

TEST(Render, BankedSuperVga640x480) {
  auto m = boot_card(DisplayCard::tseng);
  VgaModeRegs r = kMode13;
  r.misc = 0xE3;
  const uint8_t crtc[25] = {0xC3, 0x9F, 0xA1, 0x86, 0xA6, 0x00, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
                            0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x50, 0x40, 0xE7, 0x04, 0xA3, 0xFF};
  for (int i = 0; i < 25; ++i) r.crtc[i] = crtc[i];
  program(*m, r);
  load_test_dac(*m);
  m->out8(0x3CD, 0x00);
  m->write8(0xA0000 + 0xFF00 + 255, 0x31);  // line 102, x 255: end of bank 0
  m->out8(0x3CD, 0x11);
  m->write8(0xA0000 + 0, 0x32);             // line 102, x 256: start of bank 1
  m->out8(0x3CD, 0x44);
  m->write8(0xA0000 + (479 * 640 + 639) - 4 * 0x10000, 0x33);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 640);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(at(f, 255, 102), test_dac_rgb(0x31));
  EXPECT_EQ(at(f, 256, 102), test_dac_rgb(0x32));
  EXPECT_EQ(at(f, 639, 479), test_dac_rgb(0x33));
}

TEST(Render, Unchained360x480) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  load_test_dac(*m);
  m->out16(0x3C4, 0x0604);
  m->out16(0x3C4, 0x0100);
  m->out8(0x3C2, 0xE7);
  m->out16(0x3C4, 0x0300);
  m->out8(0x3D4, 0x11);
  m->out8(0x3D5, m->in8(0x3D5) & 0x7F);
  const uint16_t pairs[] = {0x6B00, 0x5901, 0x5A02, 0x8E03, 0x5E04, 0x8A05, 0x0D06, 0x3E07, 0x4009,
                            0xEA10, 0xAC11, 0xDF12, 0x2D13, 0x0014, 0xE715, 0x0616, 0xE317};
  for (uint16_t p : pairs) m->out16(0x3D4, p);
  for (uint32_t x : {5u, 6u, 359u}) {
    m->out16(0x3C4, uint16_t(0x02 | (1 << (x & 3)) << 8));
    m->write8(0xA0000 + 2 * 90 + x / 4, uint8_t(0x50 + x % 64));
  }
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  ASSERT_EQ(f.width, 360);
  ASSERT_EQ(f.height, 480);
  EXPECT_EQ(at(f, 5, 2), test_dac_rgb(0x50 + 5));
  EXPECT_EQ(at(f, 6, 2), test_dac_rgb(0x50 + 6));
  EXPECT_EQ(at(f, 359, 2), test_dac_rgb(0x50 + 359 % 64));
  EXPECT_EQ(at(f, 4, 2), test_dac_rgb(0));
}

// ---- panning, split screen and start address ----

void write_ac(Machine& m, uint8_t index, uint8_t value) {
  m.in8(0x3DA);
  m.out8(0x3C0, uint8_t(index | 0x20));
  m.out8(0x3C0, value);
}
void write_crtc(Machine& m, uint8_t index, uint8_t value) { m.out16(0x3D4, uint16_t(index | value << 8)); }
uint8_t read_crtc(Machine& m, uint8_t index) {
  m.out8(0x3D4, index);
  return m.in8(0x3D5);
}
void set_start(Machine& m, uint16_t start) {
  write_crtc(m, 0x0C, uint8_t(start >> 8));
  write_crtc(m, 0x0D, uint8_t(start));
}

// Our own copy of the four planes of a 16-colour mode, written through the map mask.
struct Planes {
  std::vector<uint8_t> plane[4];
  explicit Planes(Machine& m) {
    for (int k = 0; k < 4; ++k) {
      plane[k].resize(0x10000);
      m.out16(0x3C4, uint16_t(0x02 | (1 << k) << 8));
      for (uint32_t o = 0; o < 0x10000; ++o) {
        uint8_t v = uint8_t((o * 29 + uint32_t(k) * 71) ^ (o >> 7));
        plane[k][o] = v;
        m.write8(0xA0000 + o, v);
      }
    }
    m.out16(0x3C4, 0x0F02);
  }
  // Colour number of pixel x of the line that starts at plane offset `line`.
  uint8_t colour(uint32_t line, uint32_t x) const {
    uint32_t o = (line + x / 8) & 0xFFFF;
    int bit = 7 - int(x % 8);
    uint8_t v = 0;
    for (int k = 0; k < 4; ++k) v = uint8_t(v | (plane[k][o] >> bit & 1) << k);
    return v;
  }
};

// Where each frame line of a 640-pixel 16-colour mode should come from.
struct PlanarLayout {
  uint32_t start = 0;
  uint32_t split_y = 0xFFFF;  // first frame line from offset 0
  uint32_t pan_above = 0;
  uint32_t pan_below = 0;
};


// The frame of a 640-pixel 16-colour mode as the layout gives it.
void expect_planar(const Frame& f, const Planes& planes, const PlanarLayout& l, uint32_t lines,
                   uint32_t (*rgb)(int)) {
  ASSERT_EQ(f.width, 640);
  expect_frame(f, lines, [&](uint32_t x, uint32_t y) {
    bool above = y < l.split_y;
    uint32_t line = above ? l.start + y * 80 : (y - l.split_y) * 80;
    return rgb(planes.colour(line, x + (above ? l.pan_above : l.pan_below)));
  });
}

TEST(Render, PelPanningShiftsSixteenColourModesBy0To7Pixels) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode12);
  load_test_dac(*m);
  Planes planes(*m);
  Frame f;
  for (uint8_t pan = 0; pan < 8; ++pan) {
    SCOPED_TRACE(int(pan));
    write_ac(*m, 0x13, pan);
    ASSERT_TRUE(render_display(*m, f));
    PlanarLayout l;
    l.pan_above = l.pan_below = pan;
    expect_planar(f, planes, l, 480, test_dac_rgb);
  }
  // The EGA pans its 16-colour modes the same way, through its palette registers.
  auto ega = boot_card(DisplayCard::ega);
  program(*ega, kEgaMode10);
  Planes ega_planes(*ega);
  write_ac(*ega, 0x13, 5);
  ASSERT_TRUE(render_display(*ega, f));
  ASSERT_EQ(f.height, 350);
  PlanarLayout l;
  l.pan_above = l.pan_below = 5;
  expect_planar(f, ega_planes, l, 350, [](int c) { return ega_colour_rgb(kEgaMode10.ac[c]); });
}

TEST(Render, PelPanningShiftsTheTwoHundredFiftySixColourModeInHalfSteps) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  load_test_dac(*m);
  std::vector<uint8_t> mem(0x10000);
  for (uint32_t a = 0; a < mem.size(); ++a) {
    mem[a] = uint8_t(a * 13 + (a >> 8));
    m->write8(0xA0000 + a, mem[a]);
  }
  Frame f;
  const struct { uint8_t value; uint32_t pixels; } cases[] = {{0, 0}, {2, 1}, {4, 2}, {6, 3}};
  for (auto& c : cases) {
    SCOPED_TRACE(int(c.value));
    write_ac(*m, 0x13, c.value);
    ASSERT_TRUE(render_display(*m, f));
    ASSERT_EQ(f.width, 320);
    expect_frame(f, 200, [&](uint32_t x, uint32_t y) { return test_dac_rgb(mem[y * 320 + x + c.pixels]); });
  }
}

TEST(Render, PelPanningOfNineDotTextCountsEightAsNone) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode3);
  load_test_dac(*m);
  // Glyphs of our own for characters 41h-44h in plane 2.
  auto glyph = [](uint32_t ch, uint32_t line) { return uint8_t(ch * 37 + line * 11 + (line >> 2)); };
  m->out16(0x3C4, 0x0402);
  m->out16(0x3C4, 0x0604);
  m->out16(0x3CE, 0x0406);
  m->out16(0x3CE, 0x0005);
  for (uint32_t ch = 0x41; ch <= 0x44; ++ch)
    for (uint32_t l = 0; l < 16; ++l) m->write8(0xA0000 + ch * 32 + l, glyph(ch, l));
  program(*m, kMode3);
  write_crtc(*m, 0x0A, 0x20);  // no cursor
  // Characters and attributes (no blink, no underline) over the first four rows.
  auto cell = [](uint32_t i) { return uint16_t((0x41 + i % 4) | ((i * 5 % 8) << 4 | (2 + i % 6) | (i / 7 % 2) << 3) << 8); };
  for (uint32_t i = 0; i < 4 * 80; ++i) m->write16(0xB8000 + i * 2, cell(i));
  // The text mode's palette, and the pixel of a cell as the card shows it.
  auto dot = [&](uint32_t x, uint32_t y) {
    uint16_t c = cell(y / 16 * 80 + x / 9);
    uint8_t attr = uint8_t(c >> 8);
    bool on = x % 9 < 8 && (glyph(c & 0xFF, y % 16) << (x % 9) & 0x80);
    return test_dac_rgb(kMode3.ac[on ? attr & 0x0F : attr >> 4 & 7]);
  };
  Frame f;
  const struct { uint8_t value; uint32_t pixels; } cases[] = {{8, 0}, {0, 1}, {3, 4}, {7, 8}};
  for (auto& c : cases) {
    SCOPED_TRACE(int(c.value));
    write_ac(*m, 0x13, c.value);
    ASSERT_TRUE(render_display(*m, f));
    ASSERT_EQ(f.width, 720);
    expect_frame(f, 48, [&](uint32_t x, uint32_t y) { return dot(x + c.pixels, y); });
  }
}

TEST(Render, LineCompareStartsTheLinesBelowItAtAddressZero) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode12);
  load_test_dac(*m);
  Planes planes(*m);
  set_start(*m, 80 * 40);
  uint8_t overflow = read_crtc(*m, 0x07), max_scan = read_crtc(*m, 0x09);
  // The line compare value with its ninth and tenth bits, and the first frame line below it.
  const struct { uint8_t low, bit8, bit9; uint32_t split_y; } cases[] = {
      {99, 0, 0, 100}, {0x2C, 1, 0, 301}, {0xFF, 1, 1, 480}, {0, 0, 0, 1}};
  Frame f;
  for (auto& c : cases) {
    SCOPED_TRACE(c.split_y);
    write_crtc(*m, 0x18, c.low);
    write_crtc(*m, 0x07, uint8_t((overflow & ~0x10) | c.bit8 << 4));  // bit 4 passes the protection
    write_crtc(*m, 0x09, uint8_t((max_scan & ~0x40) | c.bit9 << 6));
    ASSERT_TRUE(render_display(*m, f));
    PlanarLayout l;
    l.start = 80 * 40;
    l.split_y = c.split_y;
    expect_planar(f, planes, l, 480, test_dac_rgb);
  }
  // Panning moves both parts, unless the panning compatibility bit stops it below the split.
  write_crtc(*m, 0x18, 199);
  write_crtc(*m, 0x07, overflow & ~0x10);
  write_crtc(*m, 0x09, max_scan & ~0x40);
  write_ac(*m, 0x13, 3);
  PlanarLayout l;
  l.start = 80 * 40;
  l.split_y = 200;
  l.pan_above = l.pan_below = 3;
  ASSERT_TRUE(render_display(*m, f));
  expect_planar(f, planes, l, 480, test_dac_rgb);
  write_ac(*m, 0x10, 0x21);
  l.pan_below = 0;
  ASSERT_TRUE(render_display(*m, f));
  expect_planar(f, planes, l, 480, test_dac_rgb);
}

TEST(Render, LineCompareCountsDisplayLinesAndTheEgaHasNoTenthBit) {
  // Mode 13h scans each line twice: the compare value counts the 400 display lines.
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  load_test_dac(*m);
  for (uint32_t a = 0; a < 0x10000; ++a) m->write8(0xA0000 + a, uint8_t(a / 320 + 1));
  write_crtc(*m, 0x11, 0x0E);  // unprotect 07h
  write_crtc(*m, 0x07, 0x0F);
  write_crtc(*m, 0x09, 0x01);
  write_crtc(*m, 0x18, 99);
  set_start(*m, 80 * 20);  // twenty lines down
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  EXPECT_EQ(at(f, 0, 0), test_dac_rgb(21));
  EXPECT_EQ(at(f, 319, 49), test_dac_rgb(70));
  EXPECT_EQ(at(f, 0, 50), test_dac_rgb(1));
  EXPECT_EQ(at(f, 319, 199), test_dac_rgb(150));

  // The 480-line EGA set-up on a multisync display: compare value 1FFh through the overflow
  // bit, no split.
  auto ega = boot_card(DisplayCard::ega_multisync);
  program(*ega, kEgaMode10);
  ega->out8(0x3C2, 0xAB);
  const uint8_t low[8] = {0x64, 0x4F, 0x53, 0x21, 0x53, 0x00, 0xF0, 0x1F};
  const uint8_t high[9] = {0xE0, 0x2C, 0xDF, 0x28, 0x0F, 0xE1, 0x0C, 0xE3, 0xFF};
  for (uint8_t i = 0; i < 8; ++i) write_crtc(*ega, i, low[i]);
  for (uint8_t i = 0; i < 9; ++i) write_crtc(*ega, uint8_t(0x10 + i), high[i]);
  Planes planes(*ega);
  auto colour = [](int c) { return ega_colour_rgb(kEgaMode10.ac[c]); };
  ASSERT_TRUE(render_display(*ega, f));
  ASSERT_EQ(f.height, 480);
  expect_planar(f, planes, PlanarLayout{}, 480, colour);
  // 12Ch through the ninth bit; 09h bit 6 is not part of the EGA's compare value.
  write_crtc(*ega, 0x18, 0x2C);
  write_crtc(*ega, 0x09, 0x40);
  ASSERT_TRUE(render_display(*ega, f));
  PlanarLayout l;
  l.split_y = 301;
  expect_planar(f, planes, l, 480, colour);
}

TEST(Render, StartAddressMovedByAProgramWrapsInThePlane) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode12);
  load_test_dac(*m);
  Planes planes(*m);
  Frame f;
  for (uint16_t start : {uint16_t(80 * 10 + 2), uint16_t(0xFFF0)}) {
    SCOPED_TRACE(start);
    set_start(*m, start);
    ASSERT_TRUE(render_display(*m, f));
    PlanarLayout l;
    l.start = start;
    expect_planar(f, planes, l, 480, test_dac_rgb);
  }
}

TEST(Render, NoAdapterShowsNothing) {
  auto m = boot_card(DisplayCard::none);
  Frame f;
  EXPECT_FALSE(render_display(*m, f));
  TextScreen t;
  EXPECT_FALSE(read_text_screen(*m, t));
}

}  // namespace
}  // namespace pc
