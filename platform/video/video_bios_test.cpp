// The video BIOS on every machine profile: its functionality and display information, the
// state a mode set leaves in the BIOS data area and the registers, teletype output and
// scrolling, and the row counts of the text fonts. (What detection code finds on each
// profile: detection_test.cpp.)
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "platform/bios/fonts.h"
#include "platform/video/bios_test_util.h"
#include "platform/video/display.h"

namespace pc {
namespace {

using namespace testing_video;

std::unique_ptr<Machine> boot(DisplayCard card) { return boot_machine(card); }

TEST(VideoBiosDetection, VgaFunctionalityTableListsItsModes) {
  auto m = boot(DisplayCard::vga);
  Regs r;
  r.ax = 0x1B00, r.es = 0x0050, r.di = 0x0010;
  intr(0x10, r);
  ASSERT_EQ(r.al(), 0x1B);
  FarPtr table{peek16(0x0050, 0x10), peek16(0x0050, 0x12)};
  EXPECT_EQ(table.segment, 0xC000);
  EXPECT_EQ(peek8(table), 0xFF);                   // modes 0-7
  EXPECT_EQ(peek8(table + 1), 0xE0);               // 0Dh-0Fh
  EXPECT_EQ(peek8(table + 2), 0x0F);               // 10h-13h, 11h among them
  EXPECT_EQ(peek8(0x0050, 0x10 + 0x04), 0x03);     // current mode
  EXPECT_EQ(peek16(0x0050, 0x10 + 0x05), 80);      // columns
  EXPECT_EQ(peek8(0x0050, 0x10 + 0x22), 25);       // rows
  EXPECT_EQ(peek8(0x0050, 0x10 + 0x25), 0x08);     // VGA with an analog colour display
  EXPECT_EQ(peek16(0x0050, 0x10 + 0x27), 16);      // colours
  EXPECT_EQ(peek8(0x0050, 0x10 + 0x2A), 2);        // 400 scan lines
  EXPECT_EQ(peek8(0x0050, 0x10 + 0x31), 3);        // 256 KB
}

TEST(VideoBiosDetection, EgaInformationAndDisplayCombination) {
  struct Case {
    DisplayCard card;
    uint16_t bx_10h, cx_10h;  // AH=12h BL=10h: BH mono, BL memory; CH feature, CL switches
    uint16_t ax_1ah, bx_1ah;  // AX=1A00h
  };
  const Case cases[] = {
      {DisplayCard::ega, 0x0003, 0x0F09, 0x1A00, 0x0000},
      {DisplayCard::ega64, 0x0000, 0x0F09, 0x1A00, 0x0000},
      {DisplayCard::ega_mono, 0x0103, 0x0F0B, 0x1A00, 0x0000},
      {DisplayCard::vga, 0x0003, 0x0F09, 0x1A1A, 0x0008},
      {DisplayCard::mcga, 0x0010, 0x0000, 0x1A1A, 0x000C},
      {DisplayCard::cga, 0x0010, 0x0000, 0x1A00, 0x0000},
      {DisplayCard::hercules, 0x0010, 0x0000, 0x1A00, 0x0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(card_name(c.card));
    auto m = boot(c.card);
    Regs e = int10(0x1200, 0x0010);
    EXPECT_EQ(e.bx, c.bx_10h);
    EXPECT_EQ(e.cx, c.cx_10h);
    Regs d = int10(0x1A00);
    EXPECT_EQ(d.ax, c.ax_1ah);
    EXPECT_EQ(d.bx, c.bx_1ah);
  }
}

TEST(VideoBiosDetection, NoAdapterLeavesInt10ABareReturn) {
  auto m = boot(DisplayCard::none);
  Regs r = int10(0x0F00, 0x1234, 0x5678, 0x9ABC);
  EXPECT_EQ(r.ax, 0x0F00);
  EXPECT_EQ(r.bx, 0x1234);
  EXPECT_EQ(r.cx, 0x5678);
  EXPECT_EQ(r.dx, 0x9ABC);
  EXPECT_EQ(peek16(0xC000, 0), 0xFFFF);
  EXPECT_EQ(peek16(0xB800, 0), 0xFFFF);  // nothing answers in the video window
}

// ---- the video ROM ----

TEST(VideoRom, SignaturesAndChecksum) {
  struct Case {
    DisplayCard card;
    bool rom;
  };
  const Case cases[] = {{DisplayCard::vga, true},   {DisplayCard::ega, true},     {DisplayCard::ati, true},
                        {DisplayCard::paradise, true}, {DisplayCard::cga, false}, {DisplayCard::mda, false},
                        {DisplayCard::hercules, false}, {DisplayCard::mcga, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(card_name(c.card));
    auto m = boot(c.card);
    if (!c.rom) {
      EXPECT_EQ(peek16(0xC000, 0), 0xFFFF);
      continue;
    }
    EXPECT_EQ(peek16(0xC000, 0), 0xAA55);
    uint32_t size = peek8(0xC000, 2) * 512u;
    uint8_t sum = 0;
    for (uint32_t i = 0; i < size; ++i) sum = uint8_t(sum + m->read8(0xC0000 + i));
    EXPECT_EQ(sum, 0);
    EXPECT_EQ(peek16(0xC000, 0x1E), 0x4249);  // "IB"
    FarPtr save{peek16(0x0040, 0xA8), peek16(0x0040, 0xAA)};
    EXPECT_EQ(save.segment, 0xC000);
    EXPECT_EQ(peek16(save.segment, uint16_t(save.offset + 4)), 0);  // no dynamic save area
  }
  auto ati = boot(DisplayCard::ati);
  EXPECT_EQ(peek16(0xC000, 0x10), 0x01CE);
  auto paradise = boot(DisplayCard::paradise);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(paradise->memory() + 0xC007D), 4), "VGA=");
}

// ---- mode sets ----

struct VgaModeCase {
  uint8_t mode;
  uint8_t misc, seq4, gc5, gc6, crtc9, crtc13, attr10;
  uint8_t columns, rows_minus_1, char_height;
  uint16_t page_bytes, crtc_port;
};

uint8_t attr_read(uint8_t index, uint16_t status_port = 0x3DA) {
  in8(status_port);
  out8(0x3C0, index);
  uint8_t v = in8(0x3C1);
  in8(status_port);
  out8(0x3C0, 0x20);
  return v;
}

TEST(VideoBiosModes, VgaModeSetLeavesRegistersAndBiosData) {
  const VgaModeCase cases[] = {
      {0x00, 0x67, 0x02, 0x10, 0x0E, 0x4F, 0x14, 0x0C, 40, 24, 16, 0x0800, 0x3D4},
      {0x03, 0x67, 0x02, 0x10, 0x0E, 0x4F, 0x28, 0x0C, 80, 24, 16, 0x1000, 0x3D4},
      {0x04, 0x63, 0x02, 0x30, 0x0F, 0xC1, 0x14, 0x01, 40, 24, 8, 0x4000, 0x3D4},
      {0x06, 0x63, 0x06, 0x00, 0x0D, 0xC1, 0x28, 0x01, 80, 24, 8, 0x4000, 0x3D4},
      {0x07, 0x66, 0x02, 0x10, 0x0A, 0x4F, 0x28, 0x0E, 80, 24, 16, 0x1000, 0x3B4},
      {0x0D, 0x63, 0x06, 0x00, 0x05, 0xC0, 0x14, 0x01, 40, 24, 8, 0x2000, 0x3D4},
      {0x0E, 0x63, 0x06, 0x00, 0x05, 0xC0, 0x28, 0x01, 80, 24, 8, 0x4000, 0x3D4},
      {0x0F, 0xA2, 0x06, 0x00, 0x05, 0x40, 0x28, 0x0B, 80, 24, 14, 0x8000, 0x3B4},
      {0x10, 0xA3, 0x06, 0x00, 0x05, 0x40, 0x28, 0x01, 80, 24, 14, 0x8000, 0x3D4},
      {0x11, 0xE3, 0x06, 0x00, 0x05, 0x40, 0x28, 0x01, 80, 29, 16, 0xA000, 0x3D4},
      {0x12, 0xE3, 0x06, 0x00, 0x05, 0x40, 0x28, 0x01, 80, 29, 16, 0xA000, 0x3D4},
      {0x13, 0x63, 0x0E, 0x40, 0x05, 0x41, 0x28, 0x41, 40, 24, 8, 0xFA00, 0x3D4},
  };
  auto m = boot(DisplayCard::vga);
  for (const VgaModeCase& c : cases) {
    SCOPED_TRACE(c.mode);
    int10(c.mode);
    EXPECT_EQ(in8(0x3CC), c.misc);
    EXPECT_EQ(indexed_read(0x3C4, 0x04), c.seq4);
    EXPECT_EQ(indexed_read(0x3CE, 0x05), c.gc5);
    EXPECT_EQ(indexed_read(0x3CE, 0x06), c.gc6);
    EXPECT_EQ(indexed_read(c.crtc_port, 0x09), c.crtc9);
    EXPECT_EQ(indexed_read(c.crtc_port, 0x13), c.crtc13);
    EXPECT_EQ(attr_read(0x10, uint16_t(c.crtc_port + 6)), c.attr10);
    EXPECT_EQ(peek8(0x40, 0x49), c.mode);
    EXPECT_EQ(peek16(0x40, 0x4A), c.columns);
    EXPECT_EQ(peek16(0x40, 0x4C), c.page_bytes);
    EXPECT_EQ(peek8(0x40, 0x84), c.rows_minus_1);
    EXPECT_EQ(peek16(0x40, 0x85), c.char_height);
    EXPECT_EQ(peek16(0x40, 0x63), c.crtc_port);
    Regs q = int10(0x0F00);
    EXPECT_EQ(q.al(), c.mode);
    EXPECT_EQ(q.ah(), c.columns);
    EXPECT_EQ(q.bh(), 0);
  }
}

TEST(VideoBiosModes, KeepMemoryBitAndClearing) {
  auto m = boot(DisplayCard::vga);
  int10(0x0013);
  poke8(0xA000, 100, 0x5A);
  int10(0x0093);  // bit 7: memory kept
  EXPECT_EQ(peek8(0xA000, 100), 0x5A);
  EXPECT_EQ(int10(0x0F00).al(), 0x93);
  EXPECT_EQ(peek8(0x40, 0x87) & 0x80, 0x80);
  int10(0x0013);
  EXPECT_EQ(peek8(0xA000, 100), 0x00);
  EXPECT_EQ(int10(0x0F00).al(), 0x13);
  int10(0x0003);
  EXPECT_EQ(peek16(0xB800, 0), 0x0720);
  EXPECT_EQ(peek16(0xB800, 3998), 0x0720);
}

TEST(VideoBiosModes, SixEightFortyFiveCards) {
  {
    auto m = boot(DisplayCard::cga);
    EXPECT_EQ(peek8(0x40, 0x49), 3);
    EXPECT_EQ(peek8(0x40, 0x65), 0x29);
    int10(0x0004);
    EXPECT_EQ(peek8(0x40, 0x49), 4);
    EXPECT_EQ(peek16(0x40, 0x4A), 40);
    EXPECT_EQ(peek8(0x40, 0x65), 0x2A);
    EXPECT_EQ(peek8(0x40, 0x66), 0x30);
    EXPECT_EQ(peek8(0x40, 0x84), 0);  // a CGA BIOS keeps no row count
    int10(0x0006);
    EXPECT_EQ(peek8(0x40, 0x65), 0x1E);
    EXPECT_EQ(peek8(0x40, 0x66), 0x3F);
    int10(0x0007);                     // no monochrome mode on a CGA: nothing changes
    EXPECT_EQ(peek8(0x40, 0x49), 6);
  }
  {
    auto m = boot(DisplayCard::hercules);
    EXPECT_EQ(peek8(0x40, 0x49), 7);
    EXPECT_EQ(peek16(0x40, 0x63), 0x3B4);
    EXPECT_EQ(peek16(0x40, 0x60), 0x0B0C);
    EXPECT_EQ(peek16(0xB000, 0), 0x0720);
    int10(0x0003);                     // a monochrome card always gets mode 7
    EXPECT_EQ(int10(0x0F00).ax, 0x5007);
  }
}

TEST(VideoBiosModes, SuperVgaModesStartAtBankZero) {
  struct Case {
    DisplayCard card;
    uint8_t mode;
  };
  const Case cases[] = {{DisplayCard::paradise, 0x5F}, {DisplayCard::ati, 0x62}, {DisplayCard::trident, 0x5D},
                        {DisplayCard::tseng, 0x2E}};
  for (const Case& c : cases) {
    SCOPED_TRACE(card_name(c.card));
    auto m = boot(c.card);
    int10(c.mode);
    EXPECT_EQ(peek8(0x40, 0x49), c.mode);
    EXPECT_EQ(indexed_read(0x3C4, 0x04), 0x0E);
    EXPECT_EQ(indexed_read(0x3CE, 0x05), 0x40);
    // A pixel in line 103 lies in bank 1; the BIOS reads it back through the same bank.
    int10(0x0C2A, 0, 5, 103);
    EXPECT_EQ(int10(0x0D00, 0, 5, 103).al(), 0x2A);
    EXPECT_EQ(int10(0x0D00, 0, 5, 102).al(), 0x00);
    if (c.card == DisplayCard::paradise) {
      // The program moves the window back to bank 0 itself; the BIOS still finds the pixel.
      EXPECT_EQ(int10(0x0D00, 0, 5, 103).al(), 0x2A);
      indexed_write(0x3CE, 0x0F, 0x05);
      indexed_write(0x3CE, 0x09, 0x00);
      EXPECT_EQ(int10(0x0D00, 0, 5, 103).al(), 0x2A);
    }
    // Another card's mode number is not a mode here.
    uint8_t other = c.mode == 0x5F ? 0x62 : 0x5F;
    int10(other);
    EXPECT_EQ(peek8(0x40, 0x49), c.mode);
  }
  auto m = boot(DisplayCard::vga);
  int10(0x005F);
  EXPECT_EQ(peek8(0x40, 0x49), 0x03);
}

TEST(VideoBiosModes, PixelsOnTheSmallEga) {
  // 64 KB: mode 10h chains the planes in pairs (even bytes planes 0/2, odd bytes 1/3), four colours.
  auto m = boot(DisplayCard::ega64);
  int10(0x0010);
  for (uint16_t x : {13, 21}) {
    SCOPED_TRACE(x);
    int10(0x0C05, 0, x, 7);
    EXPECT_EQ(int10(0x0D00, 0, x, 7).al(), 0x05);
    EXPECT_EQ(int10(0x0D00, 0, uint16_t(x + 1), 7).al(), 0);
  }
  // The display shows both: x 13 lies in an odd byte (planes 1/3), x 21 in an even one.
  // Colour 5 is palette register 5, which the mode loads with 07h (grey).
  Frame frame;
  ASSERT_TRUE(render_display(*m, frame));
  ASSERT_EQ(frame.width, 640);
  for (uint32_t x : {13u, 21u}) {
    SCOPED_TRACE(x);
    EXPECT_EQ(frame.pixels[7 * 640 + x], 0xAAAAAAu);
    EXPECT_EQ(frame.pixels[7 * 640 + x + 1], 0x000000u);
  }
}

TEST(VideoBiosModes, PixelsInEveryGraphicsMode) {
  struct Case {
    uint8_t mode;
    uint8_t colour, expect;
  };
  const Case cases[] = {{0x04, 0x03, 0x03}, {0x05, 0x02, 0x02}, {0x06, 0x01, 0x01}, {0x0D, 0x0C, 0x0C},
                        {0x0E, 0x09, 0x09}, {0x0F, 0x05, 0x05}, {0x10, 0x0E, 0x0E}, {0x11, 0x01, 0x01},
                        {0x12, 0x0B, 0x0B}, {0x13, 0xC7, 0xC7}};
  auto m = boot(DisplayCard::vga);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    int10(c.mode);
    int10(uint16_t(0x0C00 | c.colour), 0, 13, 7);
    EXPECT_EQ(int10(0x0D00, 0, 13, 7).al(), c.expect);
    EXPECT_EQ(int10(0x0D00, 0, 12, 7).al(), 0);
    EXPECT_EQ(int10(0x0D00, 0, 14, 7).al(), 0);
    if (c.mode != 0x13) {
      int10(uint16_t(0x0C80 | c.colour), 0, 13, 7);  // bit 7: exclusive or
      EXPECT_EQ(int10(0x0D00, 0, 13, 7).al(), 0);
    }
  }
}

TEST(VideoBiosModes, TheDisplayShowsTheModeSet) {
  struct Case {
    DisplayCard card;
    uint16_t ax;          // mode set (or font load after mode 3)
    bool text;
    uint16_t width, height;  // pixels, or text columns and rows
  };
  const Case cases[] = {
      {DisplayCard::vga, 0x0000, true, 40, 25},     {DisplayCard::vga, 0x0003, true, 80, 25},
      {DisplayCard::vga, 0x0007, true, 80, 25},     {DisplayCard::vga, 0x1112, true, 80, 50},
      {DisplayCard::vga, 0x0004, false, 320, 200},  {DisplayCard::vga, 0x0006, false, 640, 200},
      {DisplayCard::vga, 0x000D, false, 320, 200},  {DisplayCard::vga, 0x000E, false, 640, 200},
      {DisplayCard::vga, 0x000F, false, 640, 350},  {DisplayCard::vga, 0x0010, false, 640, 350},
      {DisplayCard::vga, 0x0011, false, 640, 480},  {DisplayCard::vga, 0x0012, false, 640, 480},
      {DisplayCard::vga, 0x0013, false, 320, 200},  {DisplayCard::ega, 0x0003, true, 80, 25},
      {DisplayCard::ega, 0x1112, true, 80, 43},     {DisplayCard::ega, 0x0010, false, 640, 350},
      {DisplayCard::ega, 0x000E, false, 640, 200},  {DisplayCard::ega, 0x0004, false, 320, 200},
      {DisplayCard::ega64, 0x0010, false, 640, 350}, {DisplayCard::ega_mono, 0x0007, true, 80, 25},
      {DisplayCard::ega_mono, 0x000F, false, 640, 350}, {DisplayCard::mcga, 0x0003, true, 80, 25},
      {DisplayCard::mcga, 0x0011, false, 640, 480}, {DisplayCard::mcga, 0x0013, false, 320, 200},
      {DisplayCard::cga, 0x0001, true, 40, 25},     {DisplayCard::cga, 0x0003, true, 80, 25},
      {DisplayCard::cga, 0x0004, false, 320, 200},  {DisplayCard::cga, 0x0006, false, 640, 200},
      {DisplayCard::hercules, 0x0007, true, 80, 25}, {DisplayCard::mda, 0x0007, true, 80, 25},
      {DisplayCard::paradise, 0x005F, false, 640, 480}, {DisplayCard::ati, 0x0062, false, 640, 480},
      {DisplayCard::trident, 0x005D, false, 640, 480}, {DisplayCard::tseng, 0x002E, false, 640, 480},
      {DisplayCard::paradise, 0x005E, false, 640, 400}, {DisplayCard::paradise, 0x0058, false, 800, 600},
      {DisplayCard::paradise, 0x0059, false, 800, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(card_name(c.card)) + " " + std::to_string(c.ax));
    auto m = boot(c.card);
    if (c.ax >> 8 == 0x11) int10(0x0003);
    int10(c.ax, 0x0000);
    if (c.text) {
      int10(0x0200, 0, 0, uint16_t((c.height - 1) << 8 | 2));
      int10(0x0E4B);
      TextScreen screen;
      ASSERT_TRUE(read_text_screen(*m, screen));
      EXPECT_EQ(screen.columns, c.width);
      EXPECT_EQ(screen.rows, c.height);
      if (screen.columns == c.width && screen.rows == c.height) {
        EXPECT_EQ(screen.cells[size_t(c.height - 1) * c.width + 2] & 0xFF, 'K');
      }
      EXPECT_EQ(screen.cursor_row, c.height - 1);
      EXPECT_EQ(screen.cursor_column, 3);
    } else {
      Frame frame;
      ASSERT_TRUE(render_display(*m, frame));
      EXPECT_EQ(frame.width, c.width);
      EXPECT_EQ(frame.height, c.height);
    }
  }
}

// The picture shows a pixel the BIOS wrote in the colour its palette gives.
TEST(VideoBiosModes, PixelsReachThePicture) {
  struct Case {
    DisplayCard card;
    uint8_t mode, colour;
    uint16_t x, y;
  };
  const Case cases[] = {{DisplayCard::vga, 0x13, 0x04, 5, 7},      {DisplayCard::vga, 0x12, 0x09, 13, 7},
                        {DisplayCard::vga, 0x13, 0x2A, 319, 199},  {DisplayCard::mcga, 0x13, 0x37, 2, 3},
                        {DisplayCard::paradise, 0x5F, 0x2A, 5, 103}, {DisplayCard::ati, 0x62, 0x11, 639, 204},
                        {DisplayCard::trident, 0x5D, 0x66, 100, 307}, {DisplayCard::tseng, 0x2E, 0x9C, 7, 479},
                        {DisplayCard::paradise, 0x5E, 0x71, 600, 399}, {DisplayCard::paradise, 0x58, 0x0C, 799, 599}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(card_name(c.card)) + " " + std::to_string(c.mode));
    auto m = boot(c.card);
    int10(c.mode);
    int10(uint16_t(0x0C00 | c.colour), 0, c.x, c.y);
    // The DAC entry that shows this colour: palette register first in the 16-colour modes.
    uint8_t index = c.colour;
    if (c.mode == 0x12 || c.mode == 0x58) index = int10(0x1007, c.colour).bh();
    Regs dac = int10(0x1015, index);
    auto wide = [](uint8_t v) { return uint32_t(v << 2 | v >> 4); };
    uint32_t expect = wide(dac.dh()) << 16 | wide(dac.ch()) << 8 | wide(dac.cl());
    Frame frame;
    ASSERT_TRUE(render_display(*m, frame));
    ASSERT_GT(frame.width, c.x);
    ASSERT_GT(frame.height, c.y);
    EXPECT_EQ(frame.pixels[size_t(c.y) * frame.width + c.x], expect);
    EXPECT_NE(expect, 0u);
    EXPECT_EQ(frame.pixels[size_t(c.y) * frame.width + (c.x ^ 1)], 0u);
  }
}

// ---- text ----

TEST(VideoBiosText, TeletypeScrollsAtTheBottom) {
  auto m = boot(DisplayCard::vga);
  int10(0x0600, 0x1E00, 0x0000, 0x184F);  // clear the screen in yellow on blue
  int10(0x0200, 0, 0, 0x0000);
  for (int line = 0; line < 25; ++line) {
    int10(uint16_t(0x0E00 | ('A' + line)));
    int10(0x0E0D);
    int10(0x0E0A);
  }
  // 25 lines and a line feed on the last: the first line has moved off the screen.
  EXPECT_EQ(peek8(0xB800, 0), 'B');
  EXPECT_EQ(peek8(0xB800, 23 * 160), 'Y');
  EXPECT_EQ(peek16(0xB800, 24 * 160), 0x1E20);  // the new line takes the attribute there
  EXPECT_EQ(int10(0x0300).dx, 0x1800);
  // Backspace, carriage return, bell: the cursor moves as they say; BEL writes nothing.
  int10(0x0E58);
  int10(0x0E08);
  EXPECT_EQ(int10(0x0300).dx, 0x1800);
  int10(0x0E07);
  EXPECT_EQ(int10(0x0300).dx, 0x1800);
  EXPECT_EQ(peek8(0xB800, 24 * 160), 'X');
  // A line wraps at column 80.
  int10(0x0200, 0, 0, 0x054F);
  int10(0x0E31);
  EXPECT_EQ(int10(0x0300).dx, 0x0600);
}

TEST(VideoBiosText, WriteCharactersScrollWindowsAndPages) {
  auto m = boot(DisplayCard::vga);
  int10(0x0200, 0, 0, 0x0205);
  int10(0x0941, 0x0017, 3);  // three "A" in white on blue
  EXPECT_EQ(peek16(0xB800, 2 * 160 + 10), 0x1741);
  EXPECT_EQ(peek16(0xB800, 2 * 160 + 14), 0x1741);
  EXPECT_EQ(peek16(0xB800, 2 * 160 + 16), 0x0720);
  int10(0x0A42, 0x0000, 1);  // character only
  EXPECT_EQ(peek16(0xB800, 2 * 160 + 10), 0x1742);
  EXPECT_EQ(int10(0x0800).ax, 0x1742);
  int10(0x0701, 0x0700, 0x0205, 0x0407);  // one line down inside a window
  EXPECT_EQ(peek16(0xB800, 3 * 160 + 10), 0x1742);
  EXPECT_EQ(peek16(0xB800, 2 * 160 + 10), 0x0720);
  EXPECT_EQ(peek16(0xB800, 2 * 160 + 16), 0x0720);
  int10(0x0501);  // page 1
  EXPECT_EQ(peek8(0x40, 0x62), 1);
  EXPECT_EQ(peek16(0x40, 0x4E), 0x1000);
  EXPECT_EQ(indexed_read(0x3D4, 0x0C) << 8 | indexed_read(0x3D4, 0x0D), 0x0800);
  int10(0x0E5A);
  EXPECT_EQ(peek8(0xB800, 0x1000), 'Z');
}

TEST(VideoBiosText, TeletypeInGraphicsModes) {
  auto m = boot(DisplayCard::vga);
  int10(0x0013);
  int10(0x0E41, 0x000E);  // "A" in colour 14
  // The glyph's dots in colour 14 on 0, from the ROM font.
  uint8_t glyph_row = kFont8x8['A' * 8 + 2];
  for (int x = 0; x < 8; ++x) EXPECT_EQ(peek8(0xA000, uint16_t(2 * 320 + x)), (glyph_row & (0x80 >> x)) ? 14 : 0);
  EXPECT_EQ(int10(0x0300).dx, 0x0001);
  int10(0x0200, 0, 0, 0x0000);
  EXPECT_EQ(int10(0x0800).al(), 'A');
  // Scrolling moves pixel lines: the row of the "A" leaves the top after 25 line feeds.
  for (int i = 0; i < 25; ++i) int10(0x0E0A);
  for (int x = 0; x < 8; ++x) EXPECT_EQ(peek8(0xA000, uint16_t(2 * 320 + x)), 0);
  int10(0x0012);
  int10(0x0200, 0, 0, 0x0101);
  int10(0x0943, 0x0009, 1);
  EXPECT_EQ(int10(0x0800).al(), 'C');
}

TEST(VideoBiosText, CursorShapeAndEmulation) {
  auto m = boot(DisplayCard::vga);
  int10(0x0100, 0, 0x0607);
  EXPECT_EQ(peek16(0x40, 0x60), 0x0607);
  EXPECT_EQ(indexed_read(0x3D4, 0x0A), 14);  // moved into the 16-line cell
  EXPECT_EQ(indexed_read(0x3D4, 0x0B), 15);
  m->write8(0x487, uint8_t(m->read8(0x487) | 1));  // emulation off
  int10(0x0100, 0, 0x0607);
  EXPECT_EQ(indexed_read(0x3D4, 0x0A), 6);
  int10(0x0200, 0, 0, 0x0A14);  // row 10, column 20
  EXPECT_EQ(indexed_read(0x3D4, 0x0E) << 8 | indexed_read(0x3D4, 0x0F), 10 * 80 + 20);
}

// ---- fonts ----

TEST(VideoBiosFonts, RowCountsOfTheRomFonts) {
  struct Case {
    DisplayCard card;
    uint16_t ax;
    uint8_t rows, height;
  };
  const Case cases[] = {
      {DisplayCard::vga, 0x1112, 50, 8},  {DisplayCard::vga, 0x1111, 28, 14}, {DisplayCard::vga, 0x1114, 25, 16},
      {DisplayCard::ega, 0x1112, 43, 8},  {DisplayCard::ega, 0x1111, 25, 14}, {DisplayCard::ega64, 0x1112, 43, 8},
      {DisplayCard::mcga, 0x1114, 25, 16},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(card_name(c.card)) + " " + std::to_string(c.ax));
    auto m = boot(c.card);
    int10(0x0003);
    int10(c.ax, 0x0000);
    EXPECT_EQ(peek8(0x40, 0x84), c.rows - 1);
    EXPECT_EQ(peek16(0x40, 0x85), c.height);
    Regs info = int10(0x1130, 0x0000);
    EXPECT_EQ(info.dl(), c.rows - 1);
    EXPECT_EQ(info.cx, c.height);
    // The last text row is usable: teletype scrolls only below it.
    int10(0x0200, 0, 0, uint16_t((c.rows - 1) << 8));
    int10(0x0E51);
    EXPECT_EQ(peek8(0xB800, uint16_t((c.rows - 1) * 160)), 'Q');
  }
}

// A TAB byte shows as its glyph, the ring (and 0Ah as the inverse ring), in the 8x8 font as
// in the others: on a CGA's text screen, and in the 43 rows of an EGA, whose 344 display
// lines are followed by the border to the display's 350-line raster.
TEST(VideoBiosFonts, TheRingGlyphsAndThe43RowScreenOnItsRaster) {
  const uint8_t* fonts[] = {kFont8x8, kFont8x14, kFont8x16};
  const int heights[] = {8, 14, 16};
  for (int f = 0; f < 3; ++f) {
    SCOPED_TRACE(heights[f]);
    const uint8_t* ring = fonts[f] + 0x09 * heights[f];
    const uint8_t* inverse = fonts[f] + 0x0A * heights[f];
    int dots = 0, middle = heights[f] / 2;
    for (int y = 0; y < heights[f]; ++y) {
      EXPECT_EQ(uint8_t(~ring[y]), inverse[y]) << "line " << y;
      dots += __builtin_popcount(ring[y]);
    }
    EXPECT_EQ(dots, 8);                            // a small ring,
    EXPECT_EQ(ring[middle] & 0x18, 0);             // hollow in the middle
    EXPECT_EQ(ring[middle] & 0x24, 0x24);
  }
  auto expect_glyph = [](const Frame& frame, int x0, int y0, int cell_height, const uint8_t* glyph,
                         uint32_t fg, uint32_t bg) {
    for (int y = 0; y < cell_height; ++y)
      for (int x = 0; x < 8; ++x)
        ASSERT_EQ(frame.pixels[size_t(y0 + y) * frame.width + size_t(x0 + x)], (glyph[y] << x & 0x80) ? fg : bg)
            << x << "," << y;
  };
  auto cga = boot(DisplayCard::cga);
  int10(0x0003);
  int10(0x0909, 0x0007, 1);  // TAB, grey on black
  int10(0x0200, 0, 0, 0x0105);  // the cursor elsewhere
  Frame frame;
  ASSERT_TRUE(render_display(*cga, frame));
  expect_glyph(frame, 0, 0, 8, kFont8x8 + 0x09 * 8, 0xAAAAAA, 0);

  auto ega = boot(DisplayCard::ega);
  int10(0x0003);
  int10(0x1112);             // the 8x8 font: 43 rows
  int10(0x1001, 0x0100);     // border colour 1
  int10(0x0200, 0, 0, 42 << 8);
  int10(0x090A, 0x0007, 1);  // the inverse ring on the last row
  int10(0x0200, 0, 0, 0x0105);
  ASSERT_TRUE(render_display(*ega, frame));
  ASSERT_EQ(frame.width, 640);
  ASSERT_EQ(frame.height, 350);
  expect_glyph(frame, 0, 42 * 8, 8, kFont8x8 + 0x0A * 8, 0xAAAAAA, 0);
  for (int y = 344; y < 350; ++y)
    for (int x = 0; x < 640; x += 37) ASSERT_EQ(frame.pixels[size_t(y) * 640 + size_t(x)], 0x0000AAu) << x << "," << y;
  TextScreen screen;
  ASSERT_TRUE(read_text_screen(*ega, screen));
  EXPECT_EQ(screen.rows, 43);
}

TEST(VideoBiosFonts, FontInformationPointsIntoTheRom) {
  auto m = boot(DisplayCard::vga);
  struct Case {
    uint8_t bh;
    const uint8_t* font;
    uint32_t bytes;
  };
  const Case cases[] = {{2, kFont8x14, sizeof kFont8x14}, {3, kFont8x8, 1024}, {4, kFont8x8 + 1024, 1024},
                        {6, kFont8x16, sizeof kFont8x16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.bh);
    Regs r;
    r.ax = 0x1130, r.bx = uint16_t(c.bh << 8);
    intr(0x10, r);
    EXPECT_EQ(r.es, 0xC000);
    EXPECT_EQ(std::memcmp(m->memory() + linear(r.es, r.bp), c.font, c.bytes), 0);
  }
  auto mcga = boot(DisplayCard::mcga);
  Regs r;
  r.ax = 0x1130, r.bx = 0x0600;
  intr(0x10, r);
  EXPECT_EQ(std::memcmp(mcga->memory() + linear(r.es, r.bp), kFont8x16, sizeof kFont8x16), 0);
}

TEST(VideoBiosFonts, UserFontGoesToPlaneTwo) {
  auto m = boot(DisplayCard::vga);
  uint8_t glyph[16];
  for (int i = 0; i < 16; ++i) glyph[i] = uint8_t(0x11 * (i & 0x0F));
  m->write_block(linear(0x2000, 0), glyph, 16);
  Regs r;
  r.ax = 0x1100, r.bx = 0x1000, r.cx = 1, r.dx = 0x41, r.es = 0x2000, r.bp = 0;
  intr(0x10, r);
  // Read plane 2 back through the graphics controller.
  indexed_write(0x3C4, 0x04, 0x07);
  indexed_write(0x3CE, 0x04, 0x02);
  indexed_write(0x3CE, 0x05, 0x00);
  indexed_write(0x3CE, 0x06, 0x04);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(peek8(0xA000, uint16_t(0x41 * 32 + i)), glyph[i]);
  EXPECT_EQ(peek8(0xA000, uint16_t(0x42 * 32 + 3)), kFont8x16[0x42 * 16 + 3]);
}

// ---- palettes ----

TEST(VideoBiosPalette, RegistersAndDac) {
  auto m = boot(DisplayCard::vga);
  int10(0x1000, 0x2A05);  // palette register 5 := 2Ah
  EXPECT_EQ(int10(0x1007, 0x0005).bh(), 0x2A);
  int10(0x1001, 0x0900);  // overscan
  EXPECT_EQ(int10(0x1008).bh(), 0x09);
  int10(0x1010, 0x0021, 0x1122, 0x3300);  // DAC 21h := 33h, 11h, 22h
  Regs d = int10(0x1015, 0x0021);
  EXPECT_EQ(d.dh(), 0x33);
  EXPECT_EQ(d.ch(), 0x11);
  EXPECT_EQ(d.cl(), 0x22);
  uint8_t block[6] = {1, 2, 3, 4, 5, 6};
  m->write_block(linear(0x2000, 0), block, 6);
  Regs w;
  w.ax = 0x1012, w.bx = 0x40, w.cx = 2, w.es = 0x2000, w.dx = 0;
  intr(0x10, w);
  Regs rd;
  rd.ax = 0x1017, rd.bx = 0x40, rd.cx = 2, rd.es = 0x2000, rd.dx = 0x10;
  intr(0x10, rd);
  EXPECT_EQ(std::memcmp(m->memory() + 0x20010, block, 6), 0);
  int10(0x1003, 0x0000);  // bright backgrounds
  EXPECT_EQ(attr_read(0x10) & 0x08, 0);
  int10(0x1003, 0x0001);
  EXPECT_EQ(attr_read(0x10) & 0x08, 0x08);
  // Mode 13h loads the standard colours into DAC 0-15.
  int10(0x0013);
  Regs brown = int10(0x1015, 0x0006);
  EXPECT_EQ(brown.dh(), 42);
  EXPECT_EQ(brown.ch(), 21);
  EXPECT_EQ(brown.cl(), 0);
}

TEST(VideoBiosPalette, CgaPaletteAndBackground) {
  {
    auto m = boot(DisplayCard::vga);
    int10(0x0004);
    int10(0x0B00, 0x0001);  // background blue
    int10(0x0B00, 0x0101);  // palette 1: cyan, magenta, white
    EXPECT_EQ(peek8(0x40, 0x66), 0x21);
    EXPECT_EQ(int10(0x1007, 0x0000).bh(), 0x01);
    EXPECT_EQ(int10(0x1007, 0x0001).bh(), 0x03);
    EXPECT_EQ(int10(0x1007, 0x0003).bh(), 0x07);
    int10(0x0B00, 0x0100);  // palette 0: green, red, brown
    EXPECT_EQ(int10(0x1007, 0x0002).bh(), 0x04);
  }
  {
    auto m = boot(DisplayCard::cga);
    int10(0x0004);
    int10(0x0B00, 0x0014);  // bright red background
    EXPECT_EQ(peek8(0x40, 0x66), 0x34);
  }
}

TEST(VideoBiosPalette, ScanLinesForTheNextTextMode) {
  auto m = boot(DisplayCard::vga);
  EXPECT_EQ(int10(0x1201, 0x0030).al(), 0x12);  // 350 lines
  int10(0x0003);
  EXPECT_EQ(peek16(0x40, 0x85), 14);
  EXPECT_EQ(indexed_read(0x3D4, 0x12), 0x5D);
  int10(0x1200, 0x0030);  // 200 lines
  int10(0x0003);
  EXPECT_EQ(peek16(0x40, 0x85), 8);
  int10(0x1202, 0x0030);
  int10(0x0003);
  EXPECT_EQ(peek16(0x40, 0x85), 16);
}

TEST(VideoBiosExtensions, ParadiseAnswersOnlyOnParadise) {
  auto p = boot(DisplayCard::paradise);
  Regs r = int10(0x007F, 0x0200);
  EXPECT_EQ(r.bx, 0x7F00);
  EXPECT_GT(r.ch(), 4);
  EXPECT_EQ(peek8(0x40, 0x49), 3);  // a query, not a mode set
  int10(0x007E, 800, 600, 16);      // a mode by its size
  EXPECT_EQ(peek8(0x40, 0x49), 0x58);
  auto v = boot(DisplayCard::vga);
  r = int10(0x007F, 0x0200);
  EXPECT_EQ(r.bx, 0x0200);
  EXPECT_EQ(int10(0x6F00, 0).bx, 0);  // no Video 7 extension on any of the cards
}

}  // namespace
}  // namespace pc
