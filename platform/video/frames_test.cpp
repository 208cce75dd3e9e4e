// The frames of the adapters beyond CGA, EGA and VGA: each test sets a mode through the BIOS
// (or by hand, as the picture viewer's set-ups do), writes a pattern through the card's own
// addressing (bank registers, planes, interleaved banks of lines), and compares every pixel
// of the frame with the colour the test computes from its own copy of the palette.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "platform/dos/dos.h"
#include "platform/host/output.h"
#include "platform/host/testing.h"
#include "platform/video/bios_test_util.h"
#include "platform/video/cga.h"
#include "platform/video/display.h"
#include "platform/video/frame_test_util.h"
#include "platform/video/render.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

Frame render(Machine& m) {
  Frame f;
  EXPECT_TRUE(render_display(m, f));
  return f;
}

void expect_size(const Frame& f, uint32_t width, uint32_t height) {
  EXPECT_EQ(f.width, width);
  EXPECT_EQ(f.height, height);
}

// Colour numbers of a pattern; `bits` wide.
uint8_t pattern(uint32_t x, uint32_t y, uint32_t bits) {
  return uint8_t((x / 3 + y * 5 + (x >> 5) * (y >> 3)) & ((1u << bits) - 1));
}

// Line y of the four-bank layouts (8 KB apart, line y in bank y mod 4).
uint16_t quad_line(uint32_t y, uint32_t line_bytes) { return uint16_t((y & 3) * 0x2000 + (y >> 2) * line_bytes); }

// The pattern in `bits` a pixel, leftmost pixel in the top bits, line y in bank y mod `banks`
// (8 KB apart) of the CGA-style layouts at `segment`.
void draw_packed(uint16_t segment, uint32_t width, uint32_t height, uint32_t bits, uint32_t banks) {
  uint32_t line_bytes = width * bits / 8, per_byte = 8 / bits;
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; x += per_byte) {
      uint8_t b = 0;
      for (uint32_t i = 0; i < per_byte; ++i) b = uint8_t(b << bits | pattern(x + i, y, bits));
      poke8(segment, uint16_t((y % banks) * 0x2000 + (y / banks) * line_bytes + x / per_byte), b);
    }
}

// The attribute controller's palette registers 0-15 := 0-15, so that colour v shows DAC v.
void identity_attributes() {
  in8(0x3DA);
  for (uint8_t i = 0; i < 16; ++i) {
    out8(0x3C0, i);
    out8(0x3C0, i);
  }
  out8(0x3C0, 0x20);
}

// ---- PCjr, Tandy ----

TEST(Frames, PcjrAndTandySixteenColoursInFourBanks) {
  // Our own palette of colour numbers, loaded through the BIOS (AX=1002h), border last.
  uint8_t palette[17];
  for (int i = 0; i < 16; ++i) palette[i] = uint8_t((i * 7 + 3) & 15);
  palette[16] = 0;
  for (DisplayCard card : {DisplayCard::pcjr, DisplayCard::tandy}) {
    SCOPED_TRACE(card_name(card));
    auto m = boot_machine(card);
    int10(0x0009);
    EXPECT_EQ(peek8(0x40, 0x49), 9);
    m->write_block(linear(0x0800, 0), palette, sizeof palette);
    Regs r;
    r.ax = 0x1002, r.es = 0x0800, r.dx = 0;
    intr(0x10, r);
    // The PCjr's screen is its CPU page of system RAM (0040:008A bits 3-5, 16 KB pages).
    uint16_t segment = card == DisplayCard::pcjr ? uint16_t((peek8(0x40, 0x8A) & 0x38) * 0x80) : 0xB800;
    if (card == DisplayCard::pcjr) {
      EXPECT_EQ(segment, 0x1800);
    }
    draw_packed(segment, 320, 200, 4, 4);
    Frame f = render(*m);
    expect_size(f, 320, 200);
    expect_frame(f, 200, [&](uint32_t x, uint32_t y) { return irgb_rgb(palette[pattern(x, y, 4)]); });
    // One register through AX=1000h (BL register, BH colour number), the border through 1001h.
    palette[pattern(0, 0, 4)] = 0x0C;
    int10(0x1000, uint16_t(0x0C00 | pattern(0, 0, 4)));
    int10(0x1001, 0x0100);
    EXPECT_EQ(at(render(*m), 0, 0), irgb_rgb(0x0C));
    // The same bytes through the B800h window.
    EXPECT_EQ(peek8(0xB800, quad_line(199, 160) + 159), peek8(segment, quad_line(199, 160) + 159));
    poke8(0xB800, 0, 0x12);
    EXPECT_EQ(peek8(segment, 0), 0x12);
  }
}

TEST(Frames, PcjrCgaModesShowThroughItsPaletteRegisters) {
  auto m = boot_machine(DisplayCard::pcjr);
  int10(0x0004);
  draw_packed(0xB800, 320, 200, 2, 2);
  // The BIOS's colours of the CGA: background 0, then bright cyan, magenta and white; AH=0Bh
  // changes the background (BH=0) and the three colours (BH=1) in the palette registers.
  const struct {
    uint16_t bx;
    uint8_t colours[4];
  } cases[] = {{0xFFFF, {0, 11, 13, 15}}, {0x0100, {0, 10, 12, 14}}, {0x0001, {1, 10, 12, 14}}};
  for (auto c : cases) {
    SCOPED_TRACE(c.bx);
    if (c.bx != 0xFFFF) int10(0x0B00, c.bx);
    expect_frame(render(*m), 200, [&](uint32_t x, uint32_t y) { return irgb_rgb(c.colours[pattern(x, y, 2)]); });
  }
  // Text: each attribute nibble through the palette (here the identity the BIOS loads).
  int10(0x0003);
  poke16(0xB800, 0, 0x1E20);  // a blank on blue
  EXPECT_EQ(at(render(*m), 3, 3), irgb_rgb(1));
}

TEST(Frames, PcjrLeavesItsScreenOutOfTheMemoryItReports) {
  std::string dir = std::filesystem::temp_directory_path() / "vpc-pcjr-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  Profile profile;
  profile.window = false;
  profile.card = DisplayCard::pcjr;
  profile.memory_kb = 128;
  std::snprintf(profile.drive_c, sizeof profile.drive_c, "%s", dir.c_str());
  auto m = Machine::boot(profile);
  install_bios(*m);
  install_video(*m);
  install_dos(*m);
  std::string error;
  ASSERT_TRUE(start_dos_process(*m, "PROBE", "", error)) << error;
  Regs r;
  intr(0x12, r);
  EXPECT_EQ(r.ax, 96);
  // The program's memory, all DOS gives, ends where the display pages begin (96 KB, 1800h):
  // its PSP names the end, and its memory block reaches it.
  Regs p;
  p.ax = 0x6200;
  intr(0x21, p);
  EXPECT_EQ(peek16(p.bx, 2), 0x1800);
  EXPECT_EQ(p.bx + peek16(uint16_t(p.bx - 1), 3), 0x1800);
  EXPECT_EQ(peek8(uint16_t(p.bx - 1), 0), 'Z');  // the last block of the arena
  // Text mode: the 16 KB page below 128 KB, in the display and at B800h.
  EXPECT_EQ(peek8(0x40, 0x8A) & 0x3F, 7 << 3 | 7);
  poke8(0xB800, 0, 'J');
  EXPECT_EQ(peek8(0x1C00, 0), 'J');
  TextScreen t;
  ASSERT_TRUE(read_text_screen(*m, t));
  EXPECT_EQ(t.cells[0] & 0xFF, 'J');
  m.reset();
  std::filesystem::remove_all(dir);
}

// ---- the 32 KB CGA-compatible cards ----

TEST(Frames, PlantronicsTwoPlanesAndThe32KilobyteSetUp) {
  auto m = boot_machine(DisplayCard::plantronics);
  // 320x200 in 16 colours: mode 4, then 3DDh := 10h; plane 0 at B800h, plane 1 at BC00h,
  // each in the CGA layout, plane 0 giving colour bits 0-1.
  int10(0x0004);
  out8(0x3DD, 0x10);
  for (uint16_t plane = 0; plane < 2; ++plane)
    for (uint32_t y = 0; y < 200; ++y)
      for (uint32_t x = 0; x < 320; x += 4) {
        uint8_t b = 0;
        for (uint32_t i = 0; i < 4; ++i) b = uint8_t(b << 2 | (pattern(x + i, y, 4) >> (2 * plane) & 3));
        poke8(uint16_t(0xB800 + plane * 0x400), uint16_t((y & 1) * 0x2000 + (y >> 1) * 80 + x / 4), b);
      }
  Frame f = render(*m);
  expect_size(f, 320, 200);
  expect_frame(f, 200, [](uint32_t x, uint32_t y) { return irgb_rgb(pattern(x, y, 4)); });

  // The 32 KB set-up of the 16-colour mode by hand: mode 4, mode 9 in the BIOS data, mode
  // control 2Bh, the CRT controller from the BIOS parameter table's graphics values, doubled.
  out8(0x3DD, 0x00);
  int10(0x0004);
  poke8(0x40, 0x49, 0x09);
  out8(0x3D8, 0x2B);
  poke8(0x40, 0x65, 0x2B);
  FarPtr table = m->vector(0x1D);
  for (uint8_t reg = 0; reg < 16; ++reg) {
    uint8_t v = peek8(table.segment, uint16_t(table.offset + 32 + reg));
    switch (reg) {
      case 0: v = uint8_t(v * 2 + 1); break;
      case 1: v = uint8_t(v * 2); break;
      case 2: v = uint8_t(v * 2 - 1); break;
      case 3: v = uint8_t(v + 2); break;
      case 4: v = uint8_t(v / 2 + 1); break;
      case 6:
      case 7: v = uint8_t(v / 2); break;
      case 9: v = uint8_t(v + 2); break;
      default: break;
    }
    indexed_write(0x3D4, reg, v);
  }
  draw_packed(0xB800, 320, 200, 4, 4);
  f = render(*m);
  expect_size(f, 320, 200);
  expect_frame(f, 200, [](uint32_t x, uint32_t y) { return irgb_rgb(pattern(x, y, 4)); });
}

TEST(Frames, AttAndToshiba640x400InFourBanks) {
  const struct {
    DisplayCard card;
    uint8_t mode;
  } cases[] = {{DisplayCard::att, 0x40}, {DisplayCard::toshiba, 0x74}};
  for (auto c : cases) {
    SCOPED_TRACE(card_name(c.card));
    auto m = boot_machine(c.card);
    int10(c.mode);
    EXPECT_EQ(peek8(0x40, 0x49), c.mode);
    draw_packed(0xB800, 640, 400, 1, 4);
    Frame f = render(*m);
    expect_size(f, 640, 400);
    expect_frame(f, 400, [](uint32_t x, uint32_t y) { return pattern(x, y, 1) ? 0xFFFFFFu : 0u; });
    // A 16 KB card would show lines 2 and 3 of each row as lines 0 and 1: not these.
    auto cga = boot_machine(DisplayCard::cga);
    int10(c.mode);
    EXPECT_EQ(peek8(0x40, 0x49), 0x03);
  }
}

// ---- InColor ----

TEST(Frames, InColorPlanesAndPalette) {
  auto m = boot_machine(DisplayCard::incolor);
  // The Hercules graphics set-up by hand.
  out8(0x3BF, 0x01);
  out8(0x3B8, 0x02);
  const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  for (uint8_t r = 0; r < 12; ++r) indexed_write(0x3B4, r, crtc[r]);
  indexed_write(0x3B4, 0x18, 0x0F);
  for (uint16_t i = 0; i < 0x4000; ++i) poke16(0xB000, uint16_t(i * 2), 0);
  out8(0x3B8, 0x0A);
  // Each plane through the plane mask and read/write control, as the viewer selects it.
  for (uint8_t plane = 0; plane < 4; ++plane) {
    indexed_write(0x3B4, 0x18, uint8_t(0xFF & ~(0x10 << plane)));
    indexed_write(0x3B4, 0x19, uint8_t(0x4F & ~(1 << plane)));
    for (uint32_t y = 0; y < 348; ++y)
      for (uint32_t x = 0; x < 720; x += 8) {
        uint8_t b = 0;
        for (uint32_t i = 0; i < 8; ++i) b = uint8_t(b << 1 | (pattern(x + i, y, 4) >> plane & 1));
        poke8(0xB000, uint16_t(quad_line(y, 90) + x / 8), b);
      }
  }
  // A read gives back the selected plane's byte.
  for (uint8_t plane = 0; plane < 4; ++plane) {
    indexed_write(0x3B4, 0x18, uint8_t(0xFF & ~(0x10 << plane)));
    indexed_write(0x3B4, 0x19, uint8_t(0x4F & ~(1 << plane)));
    uint8_t b = 0;
    for (uint32_t i = 0; i < 8; ++i) b = uint8_t(b << 1 | (pattern(16 + i, 5, 4) >> plane & 1));
    EXPECT_EQ(peek8(0xB000, uint16_t(quad_line(5, 90) + 2)), b) << int(plane);
  }
  // The colour compare: all planes counted, 1Ah the colour; the polarity bit inverts.
  indexed_write(0x3B4, 0x19, 0x40);
  indexed_write(0x3B4, 0x1A, 0x05);
  uint8_t same = 0;
  for (uint32_t i = 0; i < 8; ++i) same = uint8_t(same << 1 | (pattern(16 + i, 5, 4) == 5));
  EXPECT_EQ(peek8(0xB000, uint16_t(quad_line(5, 90) + 2)), same);
  indexed_write(0x3B4, 0x19, 0x00);
  EXPECT_EQ(peek8(0xB000, uint16_t(quad_line(5, 90) + 2)), uint8_t(~same));
  indexed_write(0x3B4, 0x1A, 0x0F);
  // Without the palette each value shows as its IRGB colour; then our own palette.
  Frame f = render(*m);
  expect_size(f, 720, 348);
  expect_frame(f, 348, [](uint32_t x, uint32_t y) { return irgb_rgb(pattern(x, y, 4)); });
  uint8_t palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = uint8_t((i * 11 + 5) & 0x3F);
  cli();
  indexed_write(0x3B4, 0x17, 0x1F);
  out8(0x3B4, 0x1C);
  in8(0x3B5);  // starts the palette sequence at entry 0
  for (uint8_t v : palette) out8(0x3B5, v);
  sti();
  f = render(*m);
  expect_frame(f, 348, [&](uint32_t x, uint32_t y) { return ega_colour_rgb(palette[pattern(x, y, 4)]); });
  // Planes shown: 18h bits 0-3.
  indexed_write(0x3B4, 0x18, 0x03);
  f = render(*m);
  expect_frame(f, 348, [&](uint32_t x, uint32_t y) { return ega_colour_rgb(palette[pattern(x, y, 4) & 3]); });
  // Plain Hercules keeps the status bits 4-6 at 0; the InColor answers 50h there.
  EXPECT_EQ(in8(0x3BA) & 0x70, 0x50);
  auto herc = boot_machine(DisplayCard::hercules);
  EXPECT_EQ(in8(0x3BA) & 0x70, 0x00);
}

// ---- super-VGA frames ----

struct SvgaCase {
  DisplayCard card;
  uint16_t ax, bx;  // the mode set (BIOS or extension BIOS)
  uint32_t width, height, colours;
};

// The window of a line at linear address a of the frame (in each plane when planar): the
// bank and offset, in 4 KB units on Paradise when the frame is larger than 64 KB.
void window_of(DisplayCard card, uint32_t a, uint32_t frame_bytes, uint16_t& bank, uint16_t& offset) {
  bool paradise = card == DisplayCard::paradise || card == DisplayCard::paradise256;
  if (paradise && frame_bytes >= 0x10000) {
    bank = uint16_t(a >> 12), offset = uint16_t(a & 0xFFF);
  } else {
    bank = uint16_t(a >> 16), offset = uint16_t(a & 0xFFFF);
  }
}

// Writes a line of bytes through the window, switching the bank where it crosses one.
void put_line(DisplayCard card, uint32_t a, uint32_t frame_bytes, const uint8_t* bytes, uint32_t count,
              uint16_t& current_bank) {
  uint16_t bank = 0, offset = 0;
  window_of(card, a, frame_bytes, bank, offset);
  for (uint32_t i = 0; i < count; ++i) {
    if (bank != current_bank) {
      viewer_set_bank(card, bank);
      current_bank = bank;
    }
    poke8(0xA000, offset, bytes[i]);
    if (++offset == 0) ++bank;  // the rest of the line lies in the next 64 KB bank
  }
}

void draw_svga(const SvgaCase& c) {
  uint16_t bank = 0xFFFF;
  std::vector<uint8_t> line(c.width);
  if (c.colours == 256) {
    uint32_t frame = c.width * c.height;
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; ++x) line[x] = pattern(x, y, 8);
      put_line(c.card, y * c.width, frame, line.data(), c.width, bank);
    }
    return;
  }
  uint32_t bytes = c.width / 8, frame = bytes * c.height;
  uint32_t planes = c.colours == 16 ? 4 : 1;
  for (uint32_t p = 0; p < planes; ++p) {
    indexed_write(0x3C4, 0x02, uint8_t(1 << p));
    for (uint32_t y = 0; y < c.height; ++y) {
      for (uint32_t x = 0; x < c.width; x += 8) {
        uint8_t b = 0;
        for (uint32_t i = 0; i < 8; ++i) b = uint8_t(b << 1 | (pattern(x + i, y, 4) >> p & 1));
        line[x / 8] = b;
      }
      put_line(c.card, y * bytes, frame, line.data(), bytes, bank);
    }
  }
  indexed_write(0x3C4, 0x02, 0x0F);
}

TEST(Frames, SuperVgaPlanarAndBankedModes) {
  const DisplayCard orchid = DisplayCard::orchid, video7 = DisplayCard::video7, paradise = DisplayCard::paradise;
  const SvgaCase cases[] = {
      {orchid, 0x0029, 0, 800, 600, 16},          {orchid, 0x0037, 0, 1024, 768, 16},
      {video7, 0x6F05, 0x62, 800, 600, 16},       {video7, 0x6F05, 0x63, 1024, 768, 2},
      {video7, 0x6F05, 0x65, 1024, 768, 16},      {DisplayCard::v7chip, 0x0064, 0, 800, 600, 16},
      {paradise, 0x0058, 0, 800, 600, 16},        {paradise, 0x0059, 0, 800, 600, 2},
      {DisplayCard::paradise256, 0x0058, 0, 800, 600, 16},
      {orchid, 0x002D, 0, 640, 350, 256},         {orchid, 0x002E, 0, 640, 480, 256},
      {orchid, 0x0030, 0, 800, 600, 256},         {video7, 0x6F05, 0x66, 640, 400, 256},
      {video7, 0x6F05, 0x67, 640, 480, 256},      {video7, 0x6F05, 0x69, 800, 600, 256},
      {paradise, 0x005E, 0, 640, 400, 256},       {paradise, 0x005F, 0, 640, 480, 256},
      {DisplayCard::paradise256, 0x005E, 0, 640, 400, 256},
  };
  for (const SvgaCase& c : cases) {
    SCOPED_TRACE(std::string(card_name(c.card)) + " " + std::to_string(c.ax) + " " + std::to_string(c.bx));
    auto m = boot_machine(c.card);
    int10(c.ax, c.bx);
    load_test_dac(*m);
    identity_attributes();
    draw_svga(c);
    Frame f = render(*m);
    expect_size(f, c.width, c.height);
    if (c.colours == 256) {
      expect_frame(f, c.height, [](uint32_t x, uint32_t y) { return test_dac_rgb(pattern(x, y, 8)); });
    } else {
      uint8_t mask = c.colours == 16 ? 0x0F : 0x01;
      expect_frame(f, c.height, [&](uint32_t x, uint32_t y) { return test_dac_rgb(pattern(x, y, 4) & mask); });
    }
  }
}

// ---- MCGA, EGA displays, two cards ----

TEST(Frames, McgaCgaModesTakeTheirColoursFromItsCgaRegisters) {
  auto m = boot_machine(DisplayCard::mcga);
  int10(0x0004);
  // The mode's DAC: colour numbers 0-15 as the 16 standard colours.
  Regs cyan = int10(0x1015, 0x000B);
  EXPECT_EQ(widen6(cyan.dh(), cyan.ch(), cyan.cl()), irgb_rgb(11));
  load_test_dac(*m);
  draw_packed(0xB800, 320, 200, 2, 2);
  const struct {
    uint8_t mode_control, colour_select;
  } cases[] = {{0x2A, 0x30}, {0x2A, 0x21}, {0x2A, 0x05}, {0x2E, 0x1C}};
  for (auto c : cases) {
    SCOPED_TRACE(int(c.colour_select));
    out8(0x3D8, c.mode_control);
    out8(0x3D9, c.colour_select);
    uint8_t numbers[4];
    cga_four_colours(c.mode_control, c.colour_select, numbers);
    Frame f = render(*m);
    expect_size(f, 320, 200);
    expect_frame(f, 200, [&](uint32_t x, uint32_t y) { return test_dac_rgb(numbers[pattern(x, y, 2)]); });
  }
  // Text blinks by its mode control bit 5: with it off, attribute bit 7 gives bright backgrounds.
  int10(0x0003);
  load_test_dac(*m);
  poke16(0xB800, 0, 0x9F20);                           // a blank, background 9 with bit 7
  EXPECT_EQ(at(render(*m), 3, 3), test_dac_rgb(0x01));  // blinking: background 1
  out8(0x3D8, 0x09);
  EXPECT_EQ(at(render(*m), 3, 3), test_dac_rgb(0x39));  // bright background 9 (EGA colour 39h)
  int10(0x0006);
  load_test_dac(*m);
  poke8(0xB800, 0x2000 + 80, 0x80);  // line 3, x 0
  out8(0x3D9, 0x0B);
  Frame f = render(*m);
  expect_size(f, 640, 200);
  EXPECT_EQ(at(f, 0, 3), test_dac_rgb(11));
  EXPECT_EQ(at(f, 1, 3), test_dac_rgb(0));
}

TEST(Frames, The480LineEgaSetUpShowsOnAMultisyncDisplayOnly) {
  for (DisplayCard card : {DisplayCard::ega_multisync, DisplayCard::ega}) {
    SCOPED_TRACE(card_name(card));
    auto m = boot_machine(card);
    // Mode 10h reprogrammed to 480 lines, as the picture viewer does it by hand.
    int10(0x0010);
    cli();
    out8(0x3C2, 0xAB);
    const uint8_t low[8] = {0x64, 0x4F, 0x53, 0x21, 0x53, 0x00, 0xF0, 0x1F};
    const uint8_t high[9] = {0xE0, 0x2C, 0xDF, 0x28, 0x0F, 0xE1, 0x0C, 0xE3, 0xFF};
    for (uint8_t i = 0; i < 8; ++i) indexed_write(0x3D4, i, low[i]);
    for (uint8_t i = 0; i < 9; ++i) indexed_write(0x3D4, uint8_t(0x10 + i), high[i]);
    sti();
    poke8(0x40, 0x84, 0x21);
    in8(0x3DA);
    for (uint8_t i = 0; i < 16; ++i) {
      out8(0x3C0, i);
      out8(0x3C0, uint8_t(i * 4 + 1));
    }
    out8(0x3C0, 0x20);
    draw_svga({card, 0, 0, 640, 480, 16});
    Frame f = render(*m);
    expect_size(f, 640, 480);
    if (card == DisplayCard::ega_multisync) {
      expect_frame(f, 480, [](uint32_t x, uint32_t y) { return ega_colour_rgb(uint8_t(pattern(x, y, 4) * 4 + 1)); });
    } else {
      // The enhanced colour display cannot follow 480 lines: it stays dark.
      expect_frame(f, 480, [](uint32_t, uint32_t) { return 0u; });
      int10(0x0010);  // and shows the EGA's own timings
      poke8(0xA000, 0, 0xFF);
      EXPECT_NE(at(render(*m), 0, 0), 0u);
    }
  }
}

TEST(Frames, VgaAndHerculesTheEquipmentWordChoosesTheDisplay) {
  auto m = boot_machine(DisplayCard::vga, DisplayCard::hercules);
  Regs d = int10(0x1A00);
  EXPECT_EQ(d.bx, 0x0108);  // VGA with a colour display, a monochrome card beside it
  int10(0x0E41);           // "A" on the VGA's text screen
  expect_size(render(*m), 720, 400);
  auto equipment = [&](uint16_t video) { poke16(0x40, 0x10, uint16_t((peek16(0x40, 0x10) & ~0x30) | video)); };
  // Letter H after a colour mode: monochrome equipment, the Hercules set-up by hand.
  equipment(0x30);
  out8(0x3BF, 0x01);
  out8(0x3B8, 0x02);
  const uint8_t crtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
  for (uint8_t r = 0; r < 12; ++r) indexed_write(0x3B4, r, crtc[r]);
  for (uint16_t i = 0; i < 0x4000; ++i) poke16(0xB000, uint16_t(i * 2), 0);
  out8(0x3B8, 0x0A);
  poke8(0xB000, uint16_t(quad_line(347, 90) + 89), 0x01);
  Frame f = render(*m);
  expect_size(f, 720, 348);
  EXPECT_EQ(at(f, 719, 347), 0xFFFFFFu);
  EXPECT_EQ(at(f, 718, 347), 0u);
  EXPECT_EQ(peek8(0xB800, 0), 'A');  // the VGA's memory is its own
  // Letter 2: mode 7 through the BIOS, on the monochrome card.
  int10(0x0007);
  EXPECT_EQ(peek8(0x40, 0x49), 7);
  EXPECT_EQ(peek16(0x40, 0x63), 0x3B4);
  int10(0x0E4B);
  TextScreen t;
  ASSERT_TRUE(read_text_screen(*m, t));
  EXPECT_EQ(t.columns, 80);
  EXPECT_EQ(t.cells[0] & 0xFF, 'K');
  expect_size(render(*m), 720, 350);
  // Back to colour: the VGA again.
  equipment(0x20);
  int10(0x0003);
  EXPECT_EQ(peek16(0x40, 0x63), 0x3D4);
  int10(0x0E56);
  ASSERT_TRUE(read_text_screen(*m, t));
  EXPECT_EQ(t.cells[0] & 0xFF, 'V');
  expect_size(render(*m), 720, 400);
  int10(0x0007);  // the monochrome mode belongs to the other card
  EXPECT_EQ(peek8(0x40, 0x49), 3);
}

// ---- the BIOS data of every mode ----

TEST(Frames, BiosDataOfEveryModeSetIsTrueToTheFrame) {
  const DisplayCard cards[] = {
      DisplayCard::mda,      DisplayCard::hercules,   DisplayCard::incolor,     DisplayCard::cga,
      DisplayCard::plantronics, DisplayCard::att,     DisplayCard::toshiba,     DisplayCard::pcjr,
      DisplayCard::tandy,    DisplayCard::ega,        DisplayCard::ega64,       DisplayCard::ega_mono,
      DisplayCard::ega_multisync, DisplayCard::mcga,  DisplayCard::vga,         DisplayCard::paradise,
      DisplayCard::paradise256, DisplayCard::ati,     DisplayCard::trident,     DisplayCard::tseng,
      DisplayCard::video7,   DisplayCard::v7chip,     DisplayCard::orchid,
  };
  int checked = 0;
  for (DisplayCard card : cards) {
    auto m = boot_machine(card);
    bool ega_plus = !is_cga_family(card) && !is_mono_family(card);
    for (uint16_t mode = 0; mode < 0x80; ++mode) {
      SCOPED_TRACE(std::string(card_name(card)) + " mode " + std::to_string(mode));
      poke8(0x40, 0x49, 0xFF);
      if (card == DisplayCard::video7 && mode > 0x13) int10(0x6F05, mode);
      else int10(mode);
      if (peek8(0x40, 0x49) != mode) continue;
      ++checked;
      Frame f = render(*m);
      TextScreen t;
      uint16_t columns = peek16(0x40, 0x4A);
      uint32_t rows = ega_plus ? peek8(0x40, 0x84) + 1u : 25u;
      uint32_t char_height = peek16(0x40, 0x85);
      if (read_text_screen(*m, t)) {
        EXPECT_EQ(t.columns, columns);
        EXPECT_EQ(t.rows, rows);
      } else {
        EXPECT_EQ(f.width, columns * 8u);
        if (ega_plus) {
          EXPECT_EQ(f.height, rows * char_height);
        }
      }
    }
  }
  EXPECT_GT(checked, 150);
}

// The picture a shot writes is the frame: one super-VGA frame through the PNG.
TEST(Frames, AShotOfABankedFrameHoldsItsPixels) {
  auto m = boot_machine(DisplayCard::orchid);
  int10(0x0030);
  load_test_dac(*m);
  draw_svga({DisplayCard::orchid, 0, 0, 800, 600, 256});
  std::string dir = std::filesystem::temp_directory_path() / "vpc-shot-XXXXXX";
  ASSERT_NE(mkdtemp(dir.data()), nullptr);
  std::snprintf(m->core().profile.shots, sizeof m->core().profile.shots, "%s", dir.c_str());
  std::string error;
  ASSERT_TRUE(write_shot(*m, "orchid.png", error)) << error;
  testing::Image image;
  ASSERT_TRUE(testing::read_png(dir + "/orchid.png", image));
  ASSERT_EQ(image.width, 800);
  ASSERT_EQ(image.height, 600);
  // Line 81 crosses from bank 0 into bank 1 at x 736.
  for (uint32_t x : {0u, 735u, 736u, 799u}) EXPECT_EQ(image.at(int(x), 81), test_dac_rgb(pattern(x, 81, 8))) << x;
  EXPECT_EQ(image.at(799, 599), test_dac_rgb(pattern(799, 599, 8)));
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace pc
