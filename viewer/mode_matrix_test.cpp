// Every graphics letter on every profile that allows it: the mode is set and selected, a
// pattern of colours is written through the line address table, the banks and the plane
// stepping (top line, bottom line, a line that crosses a bank, the first and last columns),
// and the picture the adapter shows is compared with the colours the test's own palette
// gives those pixels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/video/display.h"
#include "platform/video/hardware.h"
#include "platform/video/render.h"
#include "viewer/draw_state.h"
#include "viewer/hardware.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::ViewerPc;

// The test's palette: 256 DAC colours, and 16 EgaColour values for the attribute registers.
uint8_t dac_component(int i, int k) { return uint8_t((i * (7 + 6 * k) + 11 * k) & 63); }
constexpr uint8_t kEgaColours[16] = {0x00, 0x3F, 0x24, 0x12, 0x09, 0x2D, 0x1B, 0x36,
                                     0x07, 0x38, 0x14, 0x0A, 0x31, 0x26, 0x13, 0x2A};

uint32_t widen6(uint8_t r, uint8_t g, uint8_t b) {
  auto w = [](uint8_t v) { return uint32_t(v * 4 + v / 16); };
  return w(r) << 16 | w(g) << 8 | w(b);
}

enum class Colours { dac, ega350, ega200, ega_mono, cga4, cga2, mono };

// Loads the test's palette into the adapter through its ports; returns how the display
// turns a pixel's colour into RGB.
Colours load_test_palette(pc::DisplayCard card, uint16_t letter) {
  const bool dac = card == pc::DisplayCard::vga || card == pc::DisplayCard::paradise || card == pc::DisplayCard::mcga;
  if (card == pc::DisplayCard::cga) {
    pc::out8(0x3D8, letter == 'A' ? 0x0A : 0x1A);  // graphics in colour (palette 0/1), or 640 dots
    pc::out8(0x3D9, letter == 'A' ? 0x31 : 0x0E);  // palette 1 bright on blue; yellow ink
    return letter == 'A' ? Colours::cga4 : Colours::cga2;
  }
  if (card == pc::DisplayCard::hercules) return Colours::mono;
  if (card != pc::DisplayCard::mcga) {
    pc::in8(0x3DA);
    pc::in8(0x3BA);
    for (uint8_t i = 0; i < 16; ++i) {
      pc::out8(0x3C0, i);
      pc::out8(0x3C0, dac ? i : kEgaColours[i]);
    }
    if (dac) {
      pc::out8(0x3C0, 0x14);  // colour select
      pc::out8(0x3C0, 0);
    }
    pc::out8(0x3C0, 0x20);
  }
  if (dac) {
    pc::out8(0x3C8, 0);
    for (int i = 0; i < 256; ++i)
      for (int k = 0; k < 3; ++k) pc::out8(0x3C9, dac_component(i, k));
    return Colours::dac;
  }
  if (card == pc::DisplayCard::ega_mono) return Colours::ega_mono;
  return std::string("ACDJ").find(char(letter)) != std::string::npos ? Colours::ega200 : Colours::ega350;
}

uint32_t expected_rgb(Colours colours, uint8_t c) {
  switch (colours) {
    case Colours::dac: return widen6(dac_component(c, 0), dac_component(c, 1), dac_component(c, 2));
    case Colours::ega350: return pc::ega_colour_rgb(kEgaColours[c & 15]);
    case Colours::ega200: {
      const uint8_t e = kEgaColours[c & 15];
      return pc::irgb_rgb(uint8_t((e & 7) | (e >> 1 & 8)));
    }
    case Colours::ega_mono: {
      static constexpr uint32_t kLevels[4] = {0x000000, 0xAAAAAA, 0x555555, 0xFFFFFF};
      const uint8_t e = kEgaColours[c & 15];
      return kLevels[(e >> 3 & 1) | (e >> 3 & 2)];
    }
    case Colours::cga4: {
      static constexpr uint8_t kColours[4] = {1, 11, 13, 15};
      return pc::irgb_rgb(kColours[c & 3]);
    }
    case Colours::cga2: return pc::irgb_rgb(c ? 14 : 0);
    case Colours::mono: return c ? 0xFFFFFF : 0;
  }
  return 0;
}

// The attribute index a pixel colour reaches: on a 64 KB EGA the plane pairs give colour
// bit 1 to plane 2.
uint8_t attribute_index(uint8_t c) {
  return plane_state().organisation == kEgaPlanePairs ? uint8_t((c & 1) | (c & 2) << 1) : c;
}

// Writes one byte of colour c (all its pixels) at byte column `column` of screen line y
// (counted from the bottom), through the line table, the bank and the plane stepping.
void put_byte(uint16_t y, uint32_t column, uint8_t c) {
  const CurrentMode& m = current_mode();
  const LineAddress a = line_address(y);
  uint16_t bank = a.bank;
  uint32_t offset = a.offset + column;
  if (!hardware_flags().paradise) {
    // A carry out of the 16-bit offset moves to the next 64 KB bank (Paradise lines never
    // reach the window's end).
    const uint32_t linear = uint32_t(a.bank) * 0x10000 + a.offset + column;
    bank = uint16_t(linear >> 16);
    offset = linear & 0xFFFF;
  }
  if (bank != current_bank()) set_bank(bank);
  if (m.interleave == kUnchainedInterleave) {
    // 360x480: the column is a pixel; its plane is the map mask, its byte a quarter of x.
    pc::out8(0x3C4, 2);
    pc::out8(0x3C5, uint8_t(1u << (column & 3)));
    pc::poke8(plane_state().video_segment, uint16_t(a.offset + column / 4), c);
    return;
  }
  unsigned colour = c;
  select_first_plane();
  do {
    const uint8_t bits = uint8_t(colour & m.pixel_mask);
    colour >>= m.mode_bits;
    uint8_t byte = 0;
    for (int i = 0; i < m.pixels_per_byte; ++i) byte = uint8_t(byte << m.mode_bits | bits);
    pc::poke8(plane_state().video_segment, uint16_t(offset), byte);
  } while (!select_next_plane());
}

struct Written {
  uint16_t y;       // from the bottom
  uint32_t column;  // byte column (W: pixel)
  uint8_t colour;
};

void check_letter(ViewerPc& pc, uint16_t letter) {
  set_video_mode_by_letter(letter);
  select_mode(letter);
  const pc::DisplayCard card = pc.m->profile().card;
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  const uint32_t width = d.scr_right + 1u, height = d.scr_top + 1u;
  const bool unchained = m.interleave == kUnchainedInterleave;
  const uint32_t line_bytes = unchained ? width : (width + m.ppb_mask) >> m.ppb_shift;
  const Colours colours = load_test_palette(card, letter);

  std::vector<uint16_t> lines = {uint16_t(height - 1), 0, uint16_t(height / 2)};
  if (!hardware_flags().paradise)
    for (uint16_t y = 0; y < height; ++y) {
      const LineAddress a = line_address(y);
      if (uint32_t(a.offset) + line_bytes > 0x10000) {
        lines.push_back(y);  // its bytes run into the next bank
        break;
      }
    }
  std::vector<Written> written;
  int n = 0;
  for (uint16_t y : lines) {
    std::vector<uint32_t> columns = {0, 1, line_bytes / 2, line_bytes - 1};
    const uint32_t to_bank_end = 0x10000u - line_address(y).offset;
    if (!hardware_flags().paradise && to_bank_end < line_bytes) {
      columns.push_back(to_bank_end - 1);  // the last byte in this bank and the first in the next
      columns.push_back(to_bank_end);
    }
    for (uint32_t column : columns) {
      if (column >= line_bytes) continue;
      const uint8_t c = uint8_t((n++ * 5 + 1) % (m.colour_mask + 1u));
      put_byte(y, column, c == 0 ? 1 : c);
      written.push_back({y, column, uint8_t(c == 0 ? 1 : c)});
    }
  }

  pc::Frame frame;
  ASSERT_TRUE(pc::render_display(*pc.m, frame));
  ASSERT_EQ(frame.width, width);
  ASSERT_EQ(frame.height, height);
  const uint32_t pixels = unchained ? 1 : m.pixels_per_byte;
  for (const Written& w : written) {
    const uint32_t row = height - 1 - w.y;
    for (uint32_t i = 0; i < pixels; ++i) {
      const uint32_t x = unchained ? w.column : w.column * pixels + i;
      ASSERT_EQ(frame.pixels[row * width + x], expected_rgb(colours, attribute_index(w.colour)))
          << "line " << w.y << " column " << w.column << " pixel " << x << " colour " << int(w.colour);
    }
  }
}

TEST(ModeMatrix, EveryUsableGraphicsLetterShowsThePattern) {
  struct Profile {
    const char* machine;
    const char* letters;  // those its set-up can show here (K needs an AT&T or Toshiba BIOS)
  } profiles[] = {
      {"vga", "ACDEFGJLMOW"}, {"paradise", "ACDEFGJLMOPQRSW"}, {"mcga", "L"}, {"ega", "ACDEFGJ"},
      {"ega64", "ACDEFJ"},    {"ega-mono", "E"},               {"cga", "AC"}, {"hercules", "H"},
  };
  for (const Profile& p : profiles) {
    for (const char* l = p.letters; *l; ++l) {
      SCOPED_TRACE(std::string(p.machine) + " " + *l);
      ViewerPc pc({.machine = p.machine});
      ASSERT_EQ(check_mode_requirements(uint8_t(*l)), 0);
      check_letter(pc, uint8_t(*l));
    }
  }
}

}  // namespace
}  // namespace vumex
