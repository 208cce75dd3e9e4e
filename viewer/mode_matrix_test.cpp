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
#include "platform/video/cga.h"
#include "platform/video/render.h"
#include "platform/video/vga_test_util.h"
#include "viewer/draw_state.h"
#include "viewer/hardware.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::ViewerPc;

// The test's own palettes: the DAC colours of the display tests, 16 EgaColour values for
// the EGA's attribute registers, 16 colour numbers for the PCjr and Tandy, and the InColor's.
constexpr uint8_t kEgaColours[16] = {0x00, 0x3F, 0x24, 0x12, 0x09, 0x2D, 0x1B, 0x36,
                                     0x07, 0x38, 0x14, 0x0A, 0x31, 0x26, 0x13, 0x2A};
constexpr uint8_t kColourNumbers[17] = {0, 9, 10, 11, 12, 13, 14, 15, 1, 2, 3, 4, 5, 6, 7, 8, 0};

enum class Colours { dac, mcga_two_colours, mcga_cga, ega350, ega200, ega_mono, cga, irgb, pcjr, incolor, mono };

bool has_dac(pc::DisplayCard card) {
  using pc::DisplayCard;
  return pc::is_ega_vga_family(card) && card != DisplayCard::ega && card != DisplayCard::ega64 &&
         card != DisplayCard::ega_mono && card != DisplayCard::ega_multisync;
}

constexpr uint8_t kMcgaMode4 = 0x2A;
constexpr uint8_t kMcgaMode6 = 0x1E;

void set_attributes(const uint8_t* values) {
  pc::in8(0x3DA);
  pc::in8(0x3BA);
  for (uint8_t i = 0; i < 16; ++i) {
    pc::out8(0x3C0, i);
    pc::out8(0x3C0, values[i]);
  }
  pc::out8(0x3C0, 0x14);  // colour select (a VGA's; an EGA has no such register)
  pc::out8(0x3C0, 0);
  pc::out8(0x3C0, 0x20);
}

// Loads the test's palette into the adapter; returns how the display turns a pixel's
// colour into RGB. The CGA's colour registers get known values too.
Colours load_test_palette(ViewerPc& pc, uint16_t letter) {
  using pc::DisplayCard;
  DisplayCard card = pc.m->profile().card;
  // With the monochrome equipment chosen, a Hercules card shows (also the one beside a VGA).
  if (hardware_flags().mono_equipment && hardware_flags().hercules && card != DisplayCard::incolor)
    card = DisplayCard::hercules;
  const bool cga_mode = letter == 'A' || letter == 'C';
  switch (card) {
    case DisplayCard::hercules: return Colours::mono;
    case DisplayCard::incolor: {
      if (letter == 'H') return Colours::mono;
      pc::cli();
      pc::out8(0x3B4, 0x17);
      pc::out8(0x3B5, 0x1F);
      pc::out8(0x3B4, 0x1C);
      pc::in8(0x3B5);
      for (uint8_t v : kEgaColours) pc::out8(0x3B5, v);
      pc::sti();
      return Colours::incolor;
    }
    case DisplayCard::tandy:
      if (cga_mode) break;  // the Tandy's CGA modes take the CGA's colour registers
      [[fallthrough]];
    case DisplayCard::pcjr: {
      const uint16_t buffer = near_alloc_or_die(17);
      std::memcpy(near_bytes(buffer, 17), kColourNumbers, 17);
      pc::Regs r;
      r.ax = 0x1002;
      r.es = data_segment();
      r.dx = buffer;
      pc::intr(0x10, r);
      return Colours::pcjr;
    }
    case DisplayCard::mcga:
      // No attribute controller to load: the DAC, and in the CGA modes the CGA's registers.
      pc::testing_video::load_test_dac(*pc.m);
      if (letter == 'O') return Colours::mcga_two_colours;
      if (!cga_mode) return Colours::dac;
      pc::out8(0x3D8, letter == 'A' ? kMcgaMode4 : kMcgaMode6);
      pc::out8(0x3D9, letter == 'A' ? 0x31 : 0x0E);
      return Colours::mcga_cga;
    default: break;
  }
  if (has_dac(card)) {
    static constexpr uint8_t kIdentity[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};
    set_attributes(kIdentity);
    pc::testing_video::load_test_dac(*pc.m);
    return Colours::dac;
  }
  if (pc::is_ega_vga_family(card)) {
    set_attributes(kEgaColours);
    if (card == DisplayCard::ega_mono) return Colours::ega_mono;
    return std::string("ACDJ").find(char(letter)) != std::string::npos ? Colours::ega200 : Colours::ega350;
  }
  // The CGA and its 32 KB relatives.
  if (cga_mode) {
    pc::out8(0x3D8, letter == 'A' ? 0x0A : 0x1A);  // graphics in colour (palette 0/1), or 640 dots
    pc::out8(0x3D9, letter == 'A' ? 0x31 : 0x0E);  // palette 1 bright on blue; yellow ink
    return Colours::cga;
  }
  return letter == 'K' ? Colours::mono : Colours::irgb;
}

uint32_t expected_rgb(Colours colours, uint8_t c) {
  uint8_t numbers[4] = {};
  switch (colours) {
    case Colours::dac: return pc::testing_video::test_dac_rgb(c);
    case Colours::mcga_two_colours: return pc::testing_video::test_dac_rgb(c ? 0x3F : 0);  // the BIOS's registers
    case Colours::mcga_cga:
      if (current_mode().mode_bits == 1) return pc::testing_video::test_dac_rgb(c ? 0x0E : 0);
      pc::cga_four_colours(kMcgaMode4, 0x31, numbers);
      return pc::testing_video::test_dac_rgb(numbers[c & 3]);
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
    case Colours::cga:
      // Mode 4: background 1, bright cyan, magenta, white; mode 6: the ink on black.
      if (current_mode().mode_bits == 2) {
        static constexpr uint8_t kFour[4] = {1, 11, 13, 15};
        return pc::irgb_rgb(kFour[c & 3]);
      }
      return pc::irgb_rgb(c ? 14 : 0);
    case Colours::irgb: return pc::irgb_rgb(c);
    case Colours::pcjr: return pc::irgb_rgb(kColourNumbers[c & 15]);
    case Colours::incolor: return pc::ega_colour_rgb(kEgaColours[c & 15]);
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
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  const uint32_t width = d.scr_right + 1u, height = d.scr_top + 1u;
  const bool unchained = m.interleave == kUnchainedInterleave;
  const uint32_t line_bytes = unchained ? width : (width + m.ppb_mask) >> m.ppb_shift;
  const Colours colours = load_test_palette(pc, letter);

  std::vector<uint16_t> lines = {uint16_t(height - 1), 0, uint16_t(height / 2)};
  bool crossing = false;
  if (!hardware_flags().paradise)
    for (uint16_t y = 0; y < height && !crossing; ++y) {
      const LineAddress a = line_address(y);
      if (uint32_t(a.offset) + line_bytes > 0x10000) {
        lines.push_back(y);  // its bytes run into the next bank
        crossing = true;
      }
    }
  // A frame over 64 KB in 64 KB banks has such a line (unless its lines divide the bank).
  if (m.screen_bytes == 0 && !hardware_flags().paradise && 0x10000 % line_bytes != 0) {
    EXPECT_TRUE(crossing);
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

struct MatrixProfile {
  const char* machine;
  // The usable letters, but for those whose mode the card's BIOS does not have (the
  // requirements cannot tell a CGA-compatible card's modes apart): K needs an AT&T or
  // Toshiba BIOS, I a Plantronics card, M and O by hand a multisync display.
  const char* letters;
};

class ModeMatrix : public ::testing::TestWithParam<MatrixProfile> {};

TEST_P(ModeMatrix, EveryUsableGraphicsLetterShowsThePattern) {
  const MatrixProfile& p = GetParam();
  for (const char* l = p.letters; *l; ++l) {
    SCOPED_TRACE(std::string(p.machine) + " " + *l);
    const uint16_t kb = std::string(p.machine) == "pcjr" ? 128 : 640;
    ViewerPc pc({.machine = p.machine, .memory_kb = kb});
    ASSERT_EQ(check_mode_requirements(uint8_t(*l)), 0);
    check_letter(pc, uint8_t(*l));
  }
}

INSTANTIATE_TEST_SUITE_P(Profiles, ModeMatrix,
                         ::testing::Values(MatrixProfile{"vga", "ACDEFGJLMOW"}, MatrixProfile{"mcga", "ACLO"},
                                           MatrixProfile{"ega", "ACDEFGJ"}, MatrixProfile{"ega64", "ACDEFJ"},
                                           MatrixProfile{"ega-mono", "E"}, MatrixProfile{"ega-multisync", "ACDEFGJMO"},
                                           MatrixProfile{"cga", "AC"}, MatrixProfile{"hercules", "H"},
                                           MatrixProfile{"incolor", "HN"}, MatrixProfile{"pcjr", "ABC"},
                                           MatrixProfile{"tandy", "ABC"}, MatrixProfile{"plantronics", "ABCI"},
                                           MatrixProfile{"att", "ACK"}, MatrixProfile{"toshiba", "ACK"},
                                           MatrixProfile{"paradise", "ACDEFGJLMOPQRSW"},
                                           MatrixProfile{"paradise256", "ACDEFGJLMOPQRW"},
                                           MatrixProfile{"video7", "ACDEFGJLMOPQRSTUVW"},
                                           MatrixProfile{"v7chip", "ACDEFGJLMOPQW"},
                                           MatrixProfile{"orchid", "ACDEFGJLMOPQRSTUVW"},
                                           MatrixProfile{"vga-hercules", "ACDEFGHJLMOW"}),
                         [](const ::testing::TestParamInfo<MatrixProfile>& profile) {
                           std::string name = profile.param.machine;
                           for (char& c : name)
                             if (c == '-') c = '_';
                           return name;
                         });

}  // namespace
}  // namespace vumex
