/*
 * Turns an adapter code and picture depth into a mode set-up, puts the card into that mode, then
 * writes the image's line table and loads the palette. mode_setup and line_table only compute;
 * set_display_mode runs them and drives the BIOS or the ports. It also records the adapter in
 * g_display, where select_bank finds which bank registers to use. Until a mode has been set,
 * select_bank notes the number but writes no port.
 */
#include "selfpic/display_modes.h"

#include "platform/machine/cpu.h"
#include "selfpic/options.h"

namespace vun {

namespace {

// Ports.
constexpr uint16_t kSequencerIndex = 0x3C4;
constexpr uint16_t kSequencerData = 0x3C5;
constexpr uint16_t kGraphicsIndex = 0x3CE;
constexpr uint16_t kGraphicsData = 0x3CF;
constexpr uint16_t kDacPixelMask = 0x3C6;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kMonoCrtcIndex = 0x3B4;
constexpr uint16_t kMonoCrtcData = 0x3B5;
constexpr uint16_t kMonoModeControl = 0x3B8;
constexpr uint16_t kHerculesConfig = 0x3BF;
constexpr uint16_t kCgaModeControl = 0x3D8;
constexpr uint16_t kTsengSegmentSelect = 0x3CD;

constexpr uint8_t kSeqMapMask = 0x02;
constexpr uint8_t kHerculesGraphicsAllowed = 0x01;
constexpr uint8_t kHerculesGraphicsPage0 = 0x02;
constexpr uint8_t kMonoDisplayOn = 0x08;
constexpr uint16_t kHerculesClearWords = 0x4000;
constexpr uint16_t kMonoSegment = 0xB000;
constexpr uint16_t kVideoRomSegment = 0xC000;
constexpr uint16_t kAtiPortInRom = 0x0010;

// The viewer's display variables.
struct DisplayState {
  uint16_t adapter = kAdapterNone;
  // Outside the range of a uint8_t bank, so the first select_bank is not skipped, even for bank 0.
  uint16_t current_bank = 0xFFFF;  // no bank selected yet
  uint16_t ati_port = 0;
};
DisplayState g_display;

void int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  pc::Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::intr(0x10, r);
}

Rgb8 palette_entry(uint16_t image_segment, uint16_t i) {
  const uint16_t at = uint16_t(kPicturePalette + i * 3);
  return {pc::peek8(image_segment, at), pc::peek8(image_segment, uint16_t(at + 1)),
          pc::peek8(image_segment, uint16_t(at + 2))};
}

// An EGA takes a 6-bit colour straight into each palette register (BL the register, BH the
// colour). Other cards get DAC entries of 6 bits per channel, hence the shift by 2: FFh becomes
// 3Fh.
void set_16_colour_palette(uint16_t adapter, uint16_t image_segment) {
  if (adapter == kAdapterEga) {
    for (uint16_t i = 0; i < 16; ++i)
      int10(0x1000, uint16_t(ega_colour(palette_entry(image_segment, i)) << 8 | i));
    return;
  }
  for (uint16_t i = 0; i < 16; ++i) {
    const Rgb8 c = palette_entry(image_segment, i);
    int10(0x1010, i, uint16_t((c.green >> 2) << 8 | (c.blue >> 2)), uint16_t((c.red >> 2) << 8));
  }
  // The BIOS default registers do not map straight to DAC entries 0 to 15, so pixel value i needs
  // register i pointed at entry i.
  for (uint16_t i = 0; i < 16; ++i) int10(0x1000, uint16_t(i << 8 | i));
}

void load_dac_palette(uint16_t image_segment) {
  pc::out8(kDacPixelMask, 0xFF);
  for (uint16_t i = 0; i < kPaletteEntries; ++i) {
    const Rgb8 c = palette_entry(image_segment, i);
    pc::out8(kDacWriteIndex, uint8_t(i));
    pc::out8(kDacData, uint8_t(c.red >> 2));
    pc::out8(kDacData, uint8_t(c.green >> 2));
    pc::out8(kDacData, uint8_t(c.blue >> 2));
  }
}

void write_line_table(const ModeSetup& setup, uint16_t image_segment) {
  const std::vector<LineEntry> entries = line_table(setup.layout, setup.geometry);
  const uint16_t size = line_entry_bytes(setup.layout);
  for (size_t y = 0; y < entries.size(); ++y) {
    const uint16_t at = uint16_t(kScreenLineTable + y * size);
    pc::poke16(image_segment, at, entries[y].offset);
    if (size == 4) {
      pc::poke8(image_segment, uint16_t(at + 2), entries[y].bank);
      pc::poke8(image_segment, uint16_t(at + 3), entries[y].crossing);
    }
  }
}

ScreenGeometry geometry(uint16_t width, uint16_t height, uint16_t bytes, uint16_t segment) {
  return {width, height, bytes, segment};
}

}  // namespace

std::optional<ModeSetup> mode_setup(uint16_t adapter, uint16_t depth) {
  ModeSetup s;
  const PaletteKind planar_palette = depth == 1 ? PaletteKind::none : PaletteKind::sixteen_colour;
  switch (adapter) {
    case kAdapterCga:
      if (depth != 1) return std::nullopt;
      s.bios_mode = 0x0006;
      s.geometry = geometry(640, 200, 80, 0xB800);
      s.layout = LineLayout::cga_interleaved;
      return s;
    case kAdapterEga:
      if (depth > 4) return std::nullopt;
      s.bios_mode = 0x0010;
      s.geometry = geometry(640, 350, 80, 0xA000);
      s.palette = planar_palette;
      return s;
    case kAdapterVga:
      if (depth <= 4) {
        s.bios_mode = 0x0012;
        s.geometry = geometry(640, 480, 80, 0xA000);
        s.palette = planar_palette;
      } else {
        s.bios_mode = 0x0013;
        s.geometry = geometry(320, 200, 320, 0xA000);
        s.palette = PaletteKind::dac;
      }
      return s;
    case kAdapterHercules:
      if (depth != 1) return std::nullopt;
      s.hercules_by_hand = true;
      s.geometry = geometry(720, 348, 90, kMonoSegment);
      s.layout = LineLayout::hercules_interleaved;
      return s;
    case kAdapterParadise:
    case kAdapterAti:
    case kAdapterTrident:
    case kAdapterTseng:
      // The codes of these four cards are themselves the BIOS mode numbers. Depth is not tested,
      // so each depth gets the 256-colour mode.
      s.bios_mode = adapter;
      s.geometry = geometry(640, 480, 640, 0xA000);
      s.layout = LineLayout::banked;
      s.palette = PaletteKind::dac;
      return s;
    default:
      return std::nullopt;
  }
}

std::vector<LineEntry> line_table(LineLayout layout, const ScreenGeometry& g) {
  std::vector<LineEntry> entries(std::min<uint16_t>(g.screen_height, kLineTableEntries));
  for (uint32_t y = 0; y < entries.size(); ++y) {
    LineEntry& e = entries[y];
    switch (layout) {
      case LineLayout::cga_interleaved: e.offset = uint16_t((y >> 1) * 80 + (y & 1) * 0x2000); break;
      case LineLayout::hercules_interleaved: e.offset = uint16_t((y >> 2) * 90 + (y & 3) * 0x2000); break;
      case LineLayout::linear: e.offset = uint16_t(y * g.screen_bytes_per_line); break;
      case LineLayout::banked: {
        const uint32_t address = uint32_t(g.screen_width) * y;
        e.offset = uint16_t(address);
        e.bank = uint8_t(address >> 16);
        e.crossing = e.offset >= kCrossingOffset ? 0xFF : 0;
        break;
      }
    }
  }
  return entries;
}

// Each bound belongs to the lower level. {34h, 78h, BCh} gives 20h for red, 02h for green and 09h
// for blue, together 2Bh.
uint8_t ega_colour(Rgb8 c) {
  // Two bits per channel: secondary (low intensity) and primary.
  auto bits = [](uint8_t v, uint8_t secondary, uint8_t primary) -> uint8_t {
    if (v <= 0x33) return 0;
    if (v <= 0x77) return secondary;
    if (v <= 0xBB) return primary;
    return uint8_t(secondary | primary);
  };
  return uint8_t(bits(c.red, 0x20, 0x04) | bits(c.green, 0x10, 0x02) | bits(c.blue, 0x08, 0x01));
}

bool set_display_mode(uint16_t adapter, uint16_t depth, uint16_t image_segment, ScreenGeometry& out) {
  const std::optional<ModeSetup> setup = mode_setup(adapter, depth);
  if (!setup) return false;
  g_display.adapter = adapter;
  if (setup->hercules_by_hand) {
    // Has to come first: until this port allows graphics, the card ignores the graphics bit in its
    // mode control port.
    pc::out8(kHerculesConfig, kHerculesGraphicsAllowed);
    program_mono_crtc(kHerculesGraphicsPage0, kHercGraphicsCrtcTable, 0x0000, kHerculesClearWords);
  } else {
    int10(setup->bios_mode);
  }
  if (adapter == kAdapterAti) g_display.ati_port = pc::peek16(kVideoRomSegment, kAtiPortInRom);
  out = setup->geometry;
  write_line_table(*setup, image_segment);
  // Palettes follow the mode set, because the BIOS loads its default colours with the mode.
  if (setup->palette == PaletteKind::sixteen_colour) set_16_colour_palette(adapter, image_segment);
  if (setup->palette == PaletteKind::dac) load_dac_palette(image_segment);
  return true;
}

void select_bank(uint8_t bank) {
  // draw_picture selects a bank for every line, and about 102 lines share one, so most calls end
  // here without port writes.
  if (bank == g_display.current_bank) return;
  g_display.current_bank = bank;
  switch (g_display.adapter) {
    case kAdapterParadise:
      pc::out8(kGraphicsIndex, 0x0F);
      pc::out8(kGraphicsData, 0x05);  // unlock the bank registers
      pc::out8(kGraphicsIndex, 0x09);
      // Bank 3 is written as 30h: 48 units of 4 KB make 192 KB.
      pc::out8(kGraphicsData, uint8_t(bank * 16));  // window position in 4 KB units
      break;
    case kAdapterAti: {
      const uint16_t port = g_display.ati_port;
      // An interrupt handler using the same index port between these steps would redirect the data
      // write.
      pc::cli();
      pc::out8(port, 0xB2);
      const uint8_t v = pc::in8(uint16_t(port + 1));
      // The low byte goes to the index port and the high byte to the data port after it. The bank
      // fills bits 1 to 4 and the mask keeps the others: with v = FFh, bank 3 writes E7h.
      pc::out16(port, uint16_t(uint8_t((v & 0xE1) | uint8_t(bank * 2)) << 8 | 0xB2));
      pc::sti();
      break;
    }
    case kAdapterTrident: {
      pc::cli();
      pc::out8(kGraphicsIndex, 0x06);
      const uint8_t misc = pc::in8(kGraphicsData);
      pc::out8(kGraphicsData, uint8_t(misc | 0x04));
      pc::out8(kSequencerIndex, 0x0B);
      (void)pc::in8(kSequencerData);  // selects the card's new register set
      pc::out8(kSequencerIndex, 0x0E);
      // The card takes bit 1 of the bank inverted: bank 0 is written as 02h, bank 3 as 01h.
      pc::out8(kSequencerData, uint8_t(bank ^ 0x02));
      pc::sti();
      break;
    }
    case kAdapterTseng:
      pc::out8(kHerculesConfig, 0x03);  // key for the extended registers
      pc::out8(kCgaModeControl, 0xA0);
      // Puts the bank in both nibbles, one for reads and one for writes: bank 3 becomes 33h.
      pc::out8(kTsengSegmentSelect, uint8_t((bank & 0x0F) * 0x11));
      break;
    default:
      break;
  }
}

uint16_t current_bank() { return g_display.current_bank; }

void set_map_mask(uint8_t mask) {
  pc::out8(kSequencerIndex, kSeqMapMask);
  pc::out8(kSequencerData, mask);
}

void program_mono_crtc(uint8_t mode_control, const std::array<uint8_t, 12>& crtc, uint16_t fill_word,
                       uint16_t word_count) {
  pc::out8(kMonoModeControl, mode_control);  // display off while it changes
  pc::cli();
  for (uint8_t r = 0; r < crtc.size(); ++r) {
    pc::out8(kMonoCrtcIndex, r);
    pc::out8(kMonoCrtcData, crtc[r]);
  }
  for (uint32_t i = 0; i < word_count; ++i) pc::poke16(kMonoSegment, uint16_t(i * 2), fill_word);
  // Display comes on only after the fill, so old memory contents are not shown. The addition
  // relies on the caller leaving bit 3 of mode_control clear: 02h becomes 0Ah.
  pc::out8(kMonoModeControl, uint8_t(mode_control + kMonoDisplayOn));
  pc::sti();
}

}  // namespace vun
