/*
 * Carries out the INT 10h video services: int10 dispatches on AH, and the handlers drive the
 * emulated ports and keep the BIOS data area in step. A mode set turns a ModeInfo into register
 * writes, data area fields, cleared memory, fonts and a cursor, in that order. Later calls rebuild
 * the ModeInfo through current_mode from the mode number and flags in the data area, so those
 * fields must be right before a helper relies on them. Attribute controller access depends on
 * resetting its flip-flop first, and super-VGA bank changes go through a cached bank number.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/bios/fonts.h"
#include "platform/video/attribute_controller.h"
#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"
#include "platform/video/cga.h"
#include "platform/video/graphics_controller.h"
#include "platform/video/hardware.h"
#include "platform/video/incolor.h"
#include "platform/video/pcjr.h"
#include "platform/video/rom.h"
#include "platform/video/sequencer.h"
#include "platform/video/svga.h"
#include "platform/video/vga_crtc.h"

namespace pc::vbios {

namespace {

constexpr uint8_t kSeqScreenOff = 0x20;
constexpr uint8_t kCrtcProtect = 0x80;
constexpr uint8_t kAttrBlink = 0x08;
constexpr uint16_t kBlankCell = 0x0720;
constexpr uint32_t kFontGlyphBytes = 32;   // each glyph's slot in plane 2
constexpr uint32_t kBankBytes = 0x10000;

bool has_dac(Machine& m) { return family(m) == Family::vga || family(m) == Family::mcga; }

// Gives the scan-line choice that find_mode takes: 0 for the 200-line flag, 2 for the 400-line
// flag, 1 when neither is set. The 400-line flag is tested first and so wins over the other.
// Families other than VGA have no such choice and get 2.
uint8_t scan_select(Machine& m) {
  if (family(m) != Family::vga) return 2;
  uint8_t flags = m.read8(bda::kVgaFlags);
  if (flags & kVgaFlag400Lines) return 2;
  return (flags & kVgaFlag200Lines) ? 0 : 1;
}

// Input status 1 lies six ports above the CRT controller index: 3D4h gives 3DAh, 3B4h gives 3BAh.
// Reading it resets the attribute flip-flop.
uint16_t status_port(Machine& m) { return uint16_t(crtc_port(m) + 6); }

// ---- DAC ----

void dac_write(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  m.out8(kDacWriteIndexPort, index);
  m.out8(kDacDataPort, r);
  m.out8(kDacDataPort, g);
  m.out8(kDacDataPort, b);
}

// The weights add up to 100, so 6-bit inputs give a 6-bit result, and the 50 rounds to nearest.
// Pure green at 42 gives (2478 + 50) / 100 = 25.
uint8_t grey_of(uint8_t r, uint8_t g, uint8_t b) {
  // The weights of the luminance that grey summing shows (30 % red, 59 % green, 11 % blue).
  return uint8_t((r * 30 + g * 59 + b * 11 + 50) / 100);
}

// Applies grey summing when the data area asks for it, then cuts each part to the DAC's six bits.
// Callers that already hold a finished grey use dac_write directly.
void dac_write_checked(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  if (m.read8(bda::kVgaFlags) & kVgaFlagGreySumming) r = g = b = grey_of(r, g, b);
  dac_write(m, index, r & 0x3F, g & 0x3F, b & 0x3F);
}

// Bits 2, 1 and 0 of the colour number add 42 to red, green and blue, and bit 3 adds 21 to all
// three. Colour 12 becomes 63, 21, 21. Colour 6 would come out as dark yellow, so its green is
// halved.
void standard_colour(uint8_t c, uint8_t& r, uint8_t& g, uint8_t& b) {
  uint8_t i = (c & 8) ? 21 : 0;
  r = uint8_t(((c & 4) ? 42 : 0) + i);
  g = uint8_t(((c & 2) ? 42 : 0) + i);
  b = uint8_t(((c & 1) ? 42 : 0) + i);
  if (c == 6) g = 21;  // brown
}

// Fills the DAC for the mode just programmed. The pixel mask is opened before the flag test, so it
// is reset even when the program has asked to keep its own palette. The 256-colour layouts fill
// all 256 entries, the others the first 64.
void load_default_dac(Machine& m, const ModeInfo& info) {
  m.out8(kDacMaskPort, 0xFF);
  if (m.read8(bda::kVgaFlags) & kVgaFlagNoDefaultPalette) return;
  uint8_t r = 0, g = 0, b = 0;
  if (info.layout == Layout::linear256 || info.layout == Layout::banked256) {
    for (int i = 0; i < 16; ++i) {
      standard_colour(uint8_t(i), r, g, b);
      dac_write_checked(m, uint8_t(i), r, g, b);
    }
    for (int i = 0; i < 16; ++i) {
      // Sixteen even grey steps, rounded: i = 1 gives 70 / 15 = 4, i = 8 gives 511 / 15 = 34, and
      // i = 15 gives the full 63.
      uint8_t v = uint8_t((i * 63 + 7) / 15);
      dac_write_checked(m, uint8_t(16 + i), v, v, v);
    }
    // A colour wheel of 24 hues at three brightnesses and three saturations.
    const uint8_t high[3] = {63, 28, 16};
    int index = 32;
    for (int level = 0; level < 3; ++level) {
      for (int sat = 0; sat < 3; ++sat) {
        int h = high[level];
        // The floor of the weakest component sets the saturation: for a brightness of 63 it is 0,
        // 31 or 47, and the higher the floor, the paler the hue.
        int low = sat == 0 ? 0 : sat == 1 ? h / 2 : h * 3 / 4;
        for (int hue = 0; hue < 24; ++hue) {
          int side = hue / 4, step = hue % 4;
          // Each of the six sides has four steps, and step stops at 3 because the next side starts
          // with the end value. With h = 63 and low = 0, step 1 gives up = 15 and down = 48.
          int up = low + (h - low) * step / 4, down = h - (h - low) * step / 4;
          int rr = 0, gg = 0, bb = 0;
          switch (side) {
            case 0: rr = up, gg = low, bb = h; break;     // blue to magenta
            case 1: rr = h, gg = low, bb = down; break;   // magenta to red
            case 2: rr = h, gg = up, bb = low; break;     // red to yellow
            case 3: rr = down, gg = h, bb = low; break;   // yellow to green
            case 4: rr = low, gg = h, bb = up; break;     // green to cyan
            default: rr = low, gg = down, bb = h; break;  // cyan to blue
          }
          dac_write_checked(m, uint8_t(index++), uint8_t(rr), uint8_t(gg), uint8_t(bb));
        }
      }
    }
    // The wheel takes 3 x 3 x 24 = 216 entries from 32 on, so this blacks out entries 248 to 255.
    for (; index < 256; ++index) dac_write_checked(m, uint8_t(index), 0, 0, 0);
    return;
  }
  bool mcga_cga = family(m) == Family::mcga && (info.layout == Layout::cga4 || info.layout == Layout::cga2);
  for (int i = 0; i < 64; ++i) {
    if (mcga_cga && i < 16) {
      // The MCGA's CGA modes show colour numbers 0-15 through the first 16 entries.
      standard_colour(uint8_t(i), r, g, b);
      dac_write_checked(m, uint8_t(i), r, g, b);
    } else if (info.mono) {
      // Only two attribute bits matter on a monochrome display: 08h gives 42, 10h gives 21, and
      // 18h gives 63.
      uint8_t v = uint8_t(((i & 0x08) ? 42 : 0) + ((i & 0x10) ? 21 : 0));
      dac_write_checked(m, uint8_t(i), v, v, v);
    } else if (info.scan_lines == 0) {
      // 200-line modes: the palette registers hold CGA colours, bit 4 the intensity.
      standard_colour(uint8_t((i & 7) | ((i & 0x10) ? 8 : 0)), r, g, b);
      dac_write_checked(m, uint8_t(i), r, g, b);
    } else {
      // Six-bit EGA colour: bits 0-2 carry the strong blue, green and red parts, bits 3-5 the weak
      // ones. Value 14h has strong red and weak green, giving 42, 21, 0, which is brown.
      r = uint8_t(((i & 4) ? 42 : 0) + ((i & 0x20) ? 21 : 0));
      g = uint8_t(((i & 2) ? 42 : 0) + ((i & 0x10) ? 21 : 0));
      b = uint8_t(((i & 1) ? 42 : 0) + ((i & 0x08) ? 21 : 0));
      dac_write_checked(m, uint8_t(i), r, g, b);
    }
  }
}

// ---- mode set ----

void clear_memory(Machine& m, const ModeInfo& info) {
  // Clears the frame through the CPU window, so the mode's registers must already be programmed.
  // Text is filled with blanks in attribute 07h, since zero bytes would leave black on black; the
  // fill is 4 KB on monochrome cards, 16 KB on the CGA family and 32 KB on the rest.
  uint32_t base = uint32_t(info.segment) << 4;
  Family f = family(m);
  switch (info.layout) {
    case Layout::text: {
      uint32_t words = f == Family::mono ? 0x800 : f == Family::cga ? 0x2000 : 0x4000;
      std::vector<uint8_t> blank(words * 2);
      for (uint32_t i = 0; i < words; ++i) {
        blank[i * 2] = uint8_t(kBlankCell);
        blank[i * 2 + 1] = uint8_t(kBlankCell >> 8);
      }
      m.write_span(base, blank.data(), words * 2, SpanTiming::as_bytes);
      break;
    }
    case Layout::cga4:
    case Layout::cga2:
    case Layout::cga16:
      m.fill_span(base, 0, info.banks * kCgaBankBytes, SpanTiming::as_bytes);
      break;
    case Layout::planar:
    case Layout::linear256:
    case Layout::banked256: {
      // Every 64 KB bank of the frame (of each plane, through the map mask, when planar).
      uint32_t bytes = line_bytes(info) * info.height;
      // A frame reachable without bank switching is cleared in one pass. Otherwise the byte count
      // is rounded up to whole banks: 640 bytes by 480 lines is 307200 bytes, which needs five
      // banks.
      uint32_t banks = info.layout == Layout::linear256 || (info.layout == Layout::planar && !info.banked)
                           ? 1
                           : (bytes + kBankBytes - 1) / kBankBytes;
      for (uint32_t bank = 0; bank < banks; ++bank) {
        if (banks > 1) select_svga_bank(m, uint8_t(bank));
        m.fill_span(base, 0, kBankBytes, SpanTiming::as_bytes);
      }
      // Puts the window back at the start of the frame, where a program expects it after a mode
      // set.
      if (banks > 1) select_svga_bank(m, 0);
      break;
    }
  }
}

// A register of the PCjr's gate array (address and data through 3DAh, after a read of 3DAh
// puts its flip-flop to "address") or of the Tandy's video array (address 3DAh, data 3DEh).
void array_write(Machine& m, uint8_t index, uint8_t value) {
  bool pcjr = active_card(m) == DisplayCard::pcjr;
  m.in8(kColourStatusPort);
  m.out8(kColourStatusPort, index);
  m.out8(pcjr ? kColourStatusPort : kTandyArrayDataPort, value);
}

// The PCjr's gate array and the Tandy's video array: the mode's control bits, palette mask,
// border and palette (the colours of the CGA mode; the identity in text and 16 colours).
void program_array(Machine& m, const ModeInfo& info, bool video_on) {
  bool pcjr = active_card(m) == DisplayCard::pcjr;
  uint8_t regs[kArrayRegisters] = {};
  uint8_t mc = info.mode_control;
  bool sixteen = info.layout == Layout::cga16;
  bool two = info.layout == Layout::cga2;
  // The PCjr masks the pixel value to the bits the mode uses, two for four colours and one for two
  // colours. The Tandy keeps all four bits in every mode.
  regs[kArrayPaletteMask] = info.layout == Layout::cga4 && pcjr ? 0x03 : two && pcjr ? 0x01 : 0x0F;
  for (uint8_t i = 0; i < 16; ++i) regs[kArrayPalette + i] = i;
  if (pcjr) {
    // video_on matters only on this PCjr path. program_6845 passes false to keep the picture dark,
    // and set_mode passes true once memory and cursor are ready.
    regs[kArrayModeControl1] = uint8_t((mc & (kCgaMode80Columns | kCgaModeGraphics | kCgaModeMonochrome)) |
                                       (video_on ? kPcjrVideoOn : 0) | (sixteen ? kPcjr16Colours : 0) |
                                       (two ? kPcjrHighBandwidth : 0));
    regs[kArrayModeControl2] = uint8_t(((mc & kCgaModeBlink) ? kPcjrBlink : 0) | (two ? kPcjrTwoColours : 0));
    if (info.layout == Layout::cga4) cga_four_colours(mc, info.colour_select, regs + kArrayPalette);
    // In the two-colour mode a set pixel looks up entry 1, so the foreground colour goes there
    // while entry 0 stays black from the identity table.
    if (two) regs[kArrayPalette + 1] = info.colour_select & kCgaColourBackground;
  } else {
    regs[kArrayModeControl2] = sixteen ? kTandy16Colours : 0;
  }
  // Writes the leading control registers and the palette block, stepping over the indexes between
  // them, which have no value in regs.
  for (uint8_t i = 0; i < kArrayRegisters; ++i)
    if (i <= kArrayModeControl2 || i >= kArrayPalette) array_write(m, i, regs[i]);
}

// The PCjr's display and CPU pages: the top 16 KB below the display pages' end, or the whole
// 32 KB in the four-bank mode, with the BIOS's copy in 0040:008A.
void program_pcjr_pages(Machine& m, const ModeInfo& info) {
  // Counts two pages on top of the reported memory. With 96 KB reported and 16 KB pages, top_page
  // is 6 + 2 = 8, so the two-bank and text modes use page 7 and the four-bank mode starts at page
  // 6.
  uint32_t top_page = (reported_memory_kb(m.profile()) * 1024u + 2 * kPcjrPageBytes) / kPcjrPageBytes;
  uint8_t address_mode = info.layout == Layout::text ? kPcjrText : info.banks == 4 ? kPcjrFourBanks : kPcjrTwoBanks;
  uint8_t page = uint8_t(info.banks == 4 ? top_page - 2 : top_page - 1);
  // The same page number goes into the CPU field and the display field, so what a program writes
  // to the window is what is shown. The register's value is also stored in the data area.
  uint8_t value = uint8_t(address_mode << kPcjrAddressModeShift | page << kPcjrCpuPageShift | page);
  m.out8(kPcjrPagePort, value);
  m.write8(bda::kPcjrPages, value);
}

// Programs the 6845 cards with the picture off. The video bit is cleared first, or the PCjr's gate
// array is loaded with video off, so that half-set timings are not displayed; set_mode switches
// the picture on at the end.
void program_6845(Machine& m, const ModeInfo& info) {
  DisplayCard card = active_card(m);
  uint16_t index_port = info.mono ? kMonoCrtcIndexPort : kColourCrtcIndexPort;
  uint16_t mode_port = info.mono ? kMonoModePort : kCgaModePort;
  if (card == DisplayCard::pcjr) {
    program_array(m, info, false);
    program_pcjr_pages(m, info);
  } else {
    m.out8(mode_port, uint8_t(info.mode_control & ~kCgaModeVideoOn));
  }
  for (uint8_t i = 0; i < 16; ++i) {
    m.out8(index_port, i);
    m.out8(uint16_t(index_port + 1), info.crtc6845[i]);
  }
  if (!info.mono && card != DisplayCard::pcjr) m.out8(kCgaColourPort, info.colour_select);
  if (card == DisplayCard::tandy) program_array(m, info, true);
  if (card == DisplayCard::incolor) {
    // The InColor's extension registers at their reset values: plain memory, no palette.
    InColorRegs reset;
    for (uint8_t i = kInColorFirstIndex; i < kInColorPalette; ++i) {
      m.out8(kMonoCrtcIndexPort, i);
      m.out8(kMonoCrtcDataPort, reset.reg[i - kInColorFirstIndex]);
    }
  }
}

void program_vga(Machine& m, const ModeInfo& info) {
  const VgaParams& p = info.vga;
  // Every family here but the EGA counts as VGA, the MCGA included. This decides on the screen-off
  // bit and the colour select register, which the EGA path leaves alone.
  bool vga = family(m) != Family::ega;
  // Screen off and sequencer in reset while the clocks change.
  seq_write(m, kSeqReset, 0x01);
  seq_write(m, kSeqClocking, uint8_t(p.seq[0] | (vga ? kSeqScreenOff : 0)));
  m.out8(kMiscWritePort, p.misc);
  // The table has no entry for the reset register, so p.seq[i] belongs to sequencer register i +
  // 1. That is why load_text_font finds the memory mode value, register 4, in seq[3].
  for (uint8_t i = 1; i < 4; ++i) seq_write(m, uint8_t(i + 1), p.seq[i]);
  seq_write(m, kSeqReset, 0x03);
  // Bit 0 of the miscellaneous output register moves the CRT controller between the colour and
  // monochrome ports. The choice goes into the data area at once because crtc_port, and through it
  // the attribute helpers, reads it from there.
  uint16_t port = (p.misc & 1) ? kColourCrtcIndexPort : kMonoCrtcIndexPort;
  m.write16(bda::kCrtcPort, port);
  // Registers 0-7 are write-protected until bit 7 of register 11h is cleared.
  m.out8(port, kCrtcRetraceEnd);
  m.out8(uint16_t(port + 1), uint8_t(p.crtc[kCrtcRetraceEnd] & ~kCrtcProtect));
  // Register 11h comes round again at i = 17 with its table value, so the protect bit is put back
  // after registers 0-7 have been written.
  for (uint8_t i = 0; i < 25; ++i) {
    m.out8(port, i);
    m.out8(uint16_t(port + 1), p.crtc[i]);
  }
  m.in8(uint16_t(port + 6));  // attribute flip-flop to index
  // These index writes have bit 5 clear, which gives the CPU access to the palette and blanks the
  // picture. It stays blank until kAcPaletteSource is written below.
  for (uint8_t i = 0; i < 20; ++i) {
    m.out8(kAttributePort, i);
    m.out8(kAttributePort, p.attr[i]);
  }
  if (vga) {
    m.out8(kAttributePort, kAcColourSelect);
    m.out8(kAttributePort, 0x00);
  }
  for (uint8_t i = 0; i < 9; ++i) gc_write(m, i, p.gc[i]);
  if (has_dac(m)) load_default_dac(m, info);
  // Forces the flip-flop back to index so that the next byte is taken as the palette source bit
  // and not as data for a register.
  m.in8(uint16_t(port + 6));
  m.out8(kAttributePort, kAcPaletteSource);
  // The screen comes back on last, when timings, palette and DAC are complete.
  if (vga) seq_write(m, kSeqClocking, p.seq[0]);
}

// A super-VGA card's extension registers after a mode set; the card's own modes start with
// the window at bank 0.
void prepare_svga_registers(Machine& m, const ModeInfo& info) {
  const SvgaBios* bios = svga_bios(active_card(m));
  if (!bios) return;
  bios->prepare(m, info.card_mode);
  if (!info.card_mode) return;
  // FFFFh cannot equal an 8-bit bank number, so the call below cannot take the early return in
  // select_svga_bank and really writes the register.
  state(m).svga_bank = 0xFFFF;
  select_svga_bank(m, 0);
}

// Points INT 43h at the ROM font that graphics modes draw from, falling back to the 8-line font
// when the ROM has none of the mode's height. Text modes leave the vector alone, and so does a
// card whose ROM holds no tables.
void set_font_vectors(Machine& m, const ModeInfo& info) {
  if (info.layout == Layout::text) return;
  FarPtr font = rom_font(m, info.char_height);
  if (font.is_null()) font = rom_font(m, 8);
  if (!font.is_null()) m.set_vector(0x43, font);
}

// Records the mode for later calls: geometry, page 0 at offset 0, all eight cursors at the top
// left, and copies of the control registers. Helpers that go through current_mode see the new mode
// only after this has run.
void write_mode_bda(Machine& m, const ModeInfo& info) {
  Family f = family(m);
  m.write8(bda::kMode, info.mode);
  m.write16(bda::kColumns, info.columns);
  m.write16(bda::kPageBytes, info.page_bytes);
  m.write16(bda::kPageStart, 0);
  for (uint32_t i = 0; i < 8; ++i) m.write16(bda::kCursor + i * 2, 0);
  m.write16(bda::kCursorShape, info.mono ? 0x0B0C : 0x0607);
  m.write8(bda::kPage, 0);
  // The EGA and later families had their port stored by program_vga, from the miscellaneous output
  // value.
  if (f == Family::mono || f == Family::cga) m.write16(bda::kCrtcPort, info.mono ? kMonoCrtcIndexPort : kColourCrtcIndexPort);
  m.write8(bda::kModeControl, info.mode_control);
  m.write8(bda::kPalette, info.colour_select);
  if (is_ega_plus(m)) {
    m.write8(bda::kRowsMinus1, uint8_t(info.rows - 1));
    m.write16(bda::kCharHeight, info.char_height);
  }
  if (f == Family::vga) {
    uint8_t flags = m.read8(bda::kVgaFlags);
    flags = uint8_t(info.mono ? flags | kVgaFlagMonoDisplay : flags & ~kVgaFlagMonoDisplay);
    m.write8(bda::kVgaFlags, flags);
  }
}

// The MCGA's CGA-compatible registers: the mode's values in the CGA modes, no graphics bit in
// its own modes.
void program_mcga_cga_registers(Machine& m, const ModeInfo& info) {
  bool cga_mode = info.mode <= 6;
  m.out8(kCgaModePort, cga_mode ? info.mode_control : uint8_t(info.mode_control & ~kCgaModeGraphics));
  m.out8(kCgaColourPort, info.colour_select);
}

}  // namespace

VideoBiosState& state(Machine& m) { return m.record<VideoBiosState>("video.bios"); }

DisplayCard active_card(Machine& m) { return displayed_card(m); }

Family family(Machine& m) { return family_of(active_card(m)); }

bool is_ega_plus(Machine& m) {
  Family f = family(m);
  return f == Family::ega || f == Family::vga || f == Family::mcga;
}

// Any value other than the monochrome port counts as colour, so a stray word in the data area
// cannot send CRT controller writes to an unrelated port.
uint16_t crtc_port(Machine& m) {
  uint16_t port = m.read16(bda::kCrtcPort);
  return port == kMonoCrtcIndexPort ? kMonoCrtcIndexPort : kColourCrtcIndexPort;
}

void seq_write(Machine& m, uint8_t index, uint8_t value) {
  m.out8(kSeqIndexPort, index);
  m.out8(kSeqDataPort, value);
}

void gc_write(Machine& m, uint8_t index, uint8_t value) {
  m.out8(kGcIndexPort, index);
  m.out8(kGcDataPort, value);
}

void crtc_write(Machine& m, uint8_t index, uint8_t value) {
  uint16_t port = crtc_port(m);
  m.out8(port, index);
  m.out8(uint16_t(port + 1), value);
}

uint8_t crtc_read(Machine& m, uint8_t index) {
  uint16_t port = crtc_port(m);
  m.out8(port, index);
  return m.in8(uint16_t(port + 1));
}

// The status read makes the next write an index. That index has bit 5 clear and blanks the
// picture, so the closing write turns the palette source on again. It leaves the flip-flop
// expecting data, which is why each access must begin with its own status read.
void attr_write(Machine& m, uint8_t index, uint8_t value) {
  m.in8(status_port(m));
  m.out8(kAttributePort, index);
  m.out8(kAttributePort, value);
  m.out8(kAttributePort, kAcPaletteSource);
}

// Reading the data port does not turn the flip-flop, which still expects data after the index
// write. Without the second status read, the closing 20h would be stored in the register just
// read.
uint8_t attr_read(Machine& m, uint8_t index) {
  m.in8(status_port(m));
  m.out8(kAttributePort, index);
  uint8_t value = m.in8(kAttributeReadPort);
  m.in8(status_port(m));
  m.out8(kAttributePort, kAcPaletteSource);
  return value;
}

// Skips the port write when the cached number says the bank is already in place. The cache cannot
// see a program's own bank switches, so int10 invalidates it at the start of a call on a super-VGA
// card.
void select_svga_bank(Machine& m, uint8_t bank) {
  VideoBiosState& s = state(m);
  if (s.svga_bank == bank) return;
  s.svga_bank = bank;
  if (const SvgaBios* bios = svga_bios(active_card(m))) bios->select_bank(m, bank);
}

// Returns a null pointer when the card has no font tables or lacks the height: the MCGA has no
// 14-line font and the EGA no 16-line one. Callers must test for null before using the result.
FarPtr rom_font(Machine& m, uint8_t height) {
  DisplayCard card = m.profile().card;  // the fonts of the machine's video ROM
  uint16_t seg = tables_segment(card);
  if (seg == 0) return {};
  Family f = family_of(card);
  if (height == 8) return {kRomFont8x8Offset, seg};
  if (height == 14 && f != Family::mcga) return {kRomFont8x14Offset, seg};
  if (height == 16 && f != Family::ega) return {kRomFont8x16Offset, seg};
  return {};
}

// Copies glyphs into a font block of plane 2 and then restores the text layout. The source must
// hold height bytes for each glyph loaded, packed without gaps. The mode is looked up in the data
// area, so during a mode set this has to follow write_mode_bda.
void load_text_font(Machine& m, const uint8_t* glyphs, uint8_t height, uint16_t first, uint16_t count,
                    uint8_t block) {
  ModeInfo info;
  bool have_mode = current_mode(m, info);
  // Plane 2 alone, addressed sequentially at A000h.
  seq_write(m, kSeqMapMask, 0x04);
  seq_write(m, kSeqMemoryMode, 0x07);
  gc_write(m, kGcReadMap, 0x02);
  gc_write(m, kGcMode, 0x00);
  gc_write(m, kGcMisc, 0x04);
  // The EGA has four blocks 16 KB apart. Elsewhere bit 2 selects four more in the 8 KB gaps: block
  // 5 lies at 4000h + 2000h = 6000h.
  uint32_t block_offset = family(m) == Family::ega ? uint32_t(block & 3) * 0x4000
                                                   : uint32_t(block & 3) * 0x4000 + uint32_t((block >> 2) & 1) * 0x2000;
  uint32_t base = linear(0xA000, 0) + block_offset;
  // Cuts the load at character 255 so it cannot spill into the next block: first = 200 with count
  // = 100 loads 56 glyphs, and first = 256 or more loads none.
  const uint32_t glyphs_loaded = std::min<uint32_t>(count, first < 256 ? 256 - first : 0);
  std::vector<uint8_t> slots(glyphs_loaded * kFontGlyphBytes, 0);
  // Spreads the packed glyphs over their 32-byte slots and leaves the rows below the glyph's
  // height at zero. With 16-line glyphs, glyph 2 moves from source offset 32 to slot offset 64.
  for (uint32_t c = 0; c < glyphs_loaded; ++c)
    for (uint32_t row = 0; row < kFontGlyphBytes && row < height; ++row)
      slots[c * kFontGlyphBytes + row] = glyphs[c * height + row];
  m.write_span(base + first * kFontGlyphBytes, slots.data(), uint32_t(slots.size()), SpanTiming::as_bytes);
  // Back to the text layout: planes 0 and 1, odd/even, at B800h (B000h in mode 7).
  seq_write(m, kSeqMapMask, 0x03);
  // Outside a known text mode there is no table value to restore, so fixed ones are used here and
  // for the miscellaneous register below.
  seq_write(m, kSeqMemoryMode, have_mode && info.layout == Layout::text ? info.vga.seq[3] : 0x03);
  gc_write(m, kGcReadMap, 0x00);
  gc_write(m, kGcMode, 0x10);
  gc_write(m, kGcMisc, have_mode && info.layout == Layout::text ? info.vga.gc[6] : 0x0E);
}

// The contents of info may be used only when this returns true.
bool current_mode(Machine& m, ModeInfo& info) {
  return find_mode(active_card(m), m.read8(bda::kMode), scan_select(m), info);
}

// Sets a mode and returns false, before touching a register, when the card does not have it. Bit 7
// of AL asks to keep the display memory and is not part of the mode number.
bool set_mode(Machine& m, uint8_t al) {
  DisplayCard card = active_card(m);
  Family f = family_of(card);
  uint8_t mode = al & 0x7F;
  // A monochrome card has mode 7 only; the BIOS sets it whatever was asked.
  if (f == Family::mono) mode = 7;
  // Beside a monochrome card the colour card leaves it the monochrome mode and ports.
  if (mode == 7 && f != Family::mono && m.profile().second_card != DisplayCard::none) return false;
  ModeInfo info;
  if (!find_mode(card, mode, scan_select(m), info)) return false;
  // Monochrome and CGA cards ignore the keep request and are cleared on each mode set.
  bool keep = (al & 0x80) && f != Family::mono && f != Family::cga;
  if (is_ega_plus(m)) {
    uint8_t ega = m.read8(bda::kEgaInfo);
    // The request is remembered here because AH=0Fh later merges this bit into the mode number it
    // reports.
    m.write8(bda::kEgaInfo, uint8_t(keep ? ega | kEgaInfoKeepMemory : ega & ~kEgaInfoKeepMemory));
  }
  if (f == Family::mono || f == Family::cga) {
    program_6845(m, info);
  } else {
    program_vga(m, info);
    if (f == Family::mcga) program_mcga_cga_registers(m, info);
    prepare_svga_registers(m, info);
  }
  // Must come before the font load and the cursor calls below, which take the mode and the cursor
  // shape from the data area.
  write_mode_bda(m, info);
  if (!keep) clear_memory(m, info);
  if (info.layout == Layout::text && is_ega_plus(m)) {
    const uint8_t* font = info.char_height == 8 ? kFont8x8 : info.char_height == 14 ? kFont8x14 : kFont8x16;
    load_text_font(m, font, info.char_height, 0, 256, 0);
  }
  set_font_vectors(m, info);
  // The 6845 cards were left dark by program_6845 and are lit only now that memory is cleared. The
  // other families already had their picture enabled at the end of program_vga.
  if (card == DisplayCard::pcjr) {
    program_array(m, info, true);
  } else if (f == Family::mono || f == Family::cga) {
    m.out8(info.mono ? kMonoModePort : kCgaModePort, info.mode_control);
  }
  // Cursor at the top left of page 0 in the mode's shape.
  set_cursor_shape(m, m.read16(bda::kCursorShape));
  set_cursor_position(m, 0, 0, 0);
  return true;
}

namespace {

// ---- AH=10h: palette registers and DAC ----

// The palette registers of the PCjr and the Tandy 1000: AL=00h one register, 01h the
// border, 02h all sixteen and the border from ES:DX.
void array_palette_function(Machine& m, Regs& r) {
  switch (r.al()) {
    case 0x00:
      if (r.bl() < 16) array_write(m, uint8_t(kArrayPalette + r.bl()), r.bh());
      break;
    case 0x01:
      array_write(m, kArrayBorder, r.bh());
      break;
    case 0x02:
      // The table at ES:DX is 17 bytes long, sixteen palette values and then the border. Offsets
      // wrap within the segment, as they do for a real-mode program.
      for (uint8_t i = 0; i < 16; ++i) array_write(m, uint8_t(kArrayPalette + i), m.read8(linear(r.es, uint16_t(r.dx + i))));
      array_write(m, kArrayBorder, m.read8(linear(r.es, uint16_t(r.dx + 16))));
      break;
    default:
      break;
  }
}

// Each subfunction checks for the hardware it needs, an attribute controller, a VGA or a DAC. On a
// card without it the call returns with the registers and the screen unchanged.
void palette_function(Machine& m, Regs& r) {
  Family f = family(m);
  bool vga = f == Family::vga;
  bool attr = f == Family::ega || vga;
  DisplayCard card = active_card(m);
  if (card == DisplayCard::pcjr || card == DisplayCard::tandy) return array_palette_function(m, r);
  switch (r.al()) {
    case 0x00:
      if (attr && r.bl() < 16) attr_write(m, r.bl(), r.bh());
      break;
    case 0x01:
      if (attr) attr_write(m, kAcOverscan, r.bh());
      break;
    case 0x02:
      if (attr) {
        for (uint8_t i = 0; i < 16; ++i) attr_write(m, i, m.read8(linear(r.es, uint16_t(r.dx + i))));
        attr_write(m, kAcOverscan, m.read8(linear(r.es, uint16_t(r.dx + 16))));
      }
      break;
    case 0x03: {
      // BL=0: bright backgrounds; BL=1: blinking.
      if (!attr) break;
      bool blink = r.bl() != 0;
      ModeInfo info;
      // The EGA's attribute registers cannot be read back, so the starting value comes from the
      // mode table, or is 08h when the mode is unknown.
      uint8_t control = vga ? attr_read(m, kAcModeControl) : current_mode(m, info) ? info.vga.attr[0x10] : 0x08;
      attr_write(m, kAcModeControl, uint8_t(blink ? control | kAttrBlink : control & ~kAttrBlink));
      uint8_t copy = m.read8(bda::kModeControl);
      m.write8(bda::kModeControl, uint8_t(blink ? copy | kCgaModeBlink : copy & ~kCgaModeBlink));
      break;
    }
    case 0x07:
      if (vga && r.bl() < 0x15) r.set_bh(attr_read(m, r.bl()));
      break;
    case 0x08:
      if (vga) r.set_bh(attr_read(m, kAcOverscan));
      break;
    case 0x09:
      if (vga) {
        for (uint8_t i = 0; i < 16; ++i) m.write8(linear(r.es, uint16_t(r.dx + i)), attr_read(m, i));
        m.write8(linear(r.es, uint16_t(r.dx + 16)), attr_read(m, kAcOverscan));
      }
      break;
    case 0x10:
      if (has_dac(m)) dac_write_checked(m, r.bl(), r.dh(), r.ch(), r.cl());
      break;
    case 0x12:
      if (has_dac(m)) {
        // Stops at entry 255 rather than wrapping to 0: BX = 250 with CX = 10 sets six entries.
        // The other block functions use the same limit.
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i) {
          uint32_t at = linear(r.es, uint16_t(r.dx + i * 3));
          dac_write_checked(m, uint8_t(r.bx + i), m.read8(at), m.read8(at + 1), m.read8(at + 2));
        }
      }
      break;
    case 0x13:
      if (vga) {
        uint8_t control = attr_read(m, kAcModeControl);
        // BL=0 chooses how the DAC is split, bit 7 set meaning 16 pages of 16 colours and clear
        // meaning 4 pages of 64. Any other BL selects a page in that split. Page 2 of 4 is stored
        // as 08h, which dac_index turns into a DAC base of 80h.
        if (r.bl() == 0) {
          attr_write(m, kAcModeControl, uint8_t(r.bh() ? control | 0x80 : control & 0x7F));
        } else {
          attr_write(m, kAcColourSelect, (control & 0x80) ? uint8_t(r.bh() & 0x0F) : uint8_t((r.bh() & 3) << 2));
        }
      }
      break;
    case 0x15:
      if (has_dac(m)) {
        m.out8(kDacReadIndexPort, r.bl());
        r.set_dh(m.in8(kDacDataPort));
        r.set_ch(m.in8(kDacDataPort));
        r.set_cl(m.in8(kDacDataPort));
      }
      break;
    case 0x17:
      if (has_dac(m)) {
        m.out8(kDacReadIndexPort, r.bl());
        // The index is set once, as the DAC moves to the next entry by itself after every third
        // byte.
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
          for (uint32_t c = 0; c < 3; ++c) m.write8(linear(r.es, uint16_t(r.dx + i * 3 + c)), m.in8(kDacDataPort));
      }
      break;
    case 0x1A:
      if (vga) {
        uint8_t control = attr_read(m, kAcModeControl);
        // Undoes the packing of AL=13h: BL returns the split and BH the page number, so a stored
        // 08h in the four-page split reads as page 2.
        r.set_bl(control >> 7);
        uint8_t select = attr_read(m, kAcColourSelect);
        r.set_bh((control & 0x80) ? uint8_t(select & 0x0F) : uint8_t((select >> 2) & 3));
      }
      break;
    case 0x1B:
      if (has_dac(m)) {
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i) {
          // The index is set afresh for each entry because the dac_write at the end of the loop
          // moves the DAC's address.
          m.out8(kDacReadIndexPort, uint8_t(r.bx + i));
          uint8_t cr = m.in8(kDacDataPort), cg = m.in8(kDacDataPort), cb = m.in8(kDacDataPort);
          uint8_t v = grey_of(cr, cg, cb);
          dac_write(m, uint8_t(r.bx + i), v, v, v);
        }
      }
      break;
    default:
      break;
  }
}

// ---- AH=11h: fonts ----

uint16_t scan_lines_of_mode(const ModeInfo& info) {
  uint16_t lines = uint16_t(info.rows * info.char_height);
  return lines;
}

// After a text font load with recalculation: rows from the mode's scan lines, the CRT
// controller's cell height, cursor and display end, and the BIOS data area.
void recalculate_text(Machine& m, uint8_t height) {
  // Refits the text screen to a new cell height while the number of scan lines stays the same. On
  // a 400-line mode, height 8 gives 50 rows and height 14 gives 28, with the odd lines at the
  // bottom unused. Outside text modes nothing changes.
  ModeInfo info;
  if (!current_mode(m, info) || info.layout != Layout::text || height == 0) return;
  uint16_t lines = scan_lines_of_mode(info);
  uint8_t rows = uint8_t(lines / height);
  bool vga = family(m) != Family::ega;
  // Only the low five bits hold the cell height. The upper three come from the mode table on the
  // EGA, whose register cannot be read, and from the live register elsewhere.
  uint8_t max_scan = uint8_t((info.vga.crtc[kCrtcMaxScanLine] & 0xE0) | ((height - 1) & 0x1F));
  if (vga) max_scan = uint8_t((crtc_read(m, kCrtcMaxScanLine) & 0xE0) | ((height - 1) & 0x1F));
  crtc_write(m, kCrtcMaxScanLine, max_scan);
  uint16_t double_scan = (max_scan & 0x80) ? 2 : 1;
  uint16_t display_end = uint16_t(rows * height * double_scan - 1);
  crtc_write(m, kCrtcDisplayEnd, uint8_t(display_end));
  if (vga) {
    uint8_t overflow = crtc_read(m, kCrtcOverflow);
    // Bits 8 and 9 of the display end live in bits 1 and 6 of the overflow register. For 50 rows
    // of 8 lines the end is 399 = 18Fh, so 8Fh goes to the register itself and bit 1 is set here.
    overflow = uint8_t((overflow & ~0x42) | ((display_end & 0x100) ? 0x02 : 0) | ((display_end & 0x200) ? 0x40 : 0));
    uint8_t protect = crtc_read(m, kCrtcRetraceEnd);
    // The overflow register is index 7 and so write-protected. The lock is lifted for this one
    // write and then restored as it was found.
    crtc_write(m, kCrtcRetraceEnd, uint8_t(protect & ~kCrtcProtect));
    crtc_write(m, kCrtcOverflow, overflow);
    crtc_write(m, kCrtcRetraceEnd, protect);
  }
  if (info.mono) crtc_write(m, kCrtcUnderline, uint8_t(height - 1));
  crtc_write(m, kCrtcCursorStart, uint8_t(height - 2));
  crtc_write(m, kCrtcCursorEnd, uint8_t(height - 1));
  m.write8(bda::kRowsMinus1, uint8_t(rows - 1));
  m.write16(bda::kCharHeight, height);
  uint32_t bytes = uint32_t(rows) * m.read16(bda::kColumns) * 2;
  // Page size is rounded up to a multiple of 256: 50 rows of 80 columns take 8000 bytes and are
  // stored as 8192.
  m.write16(bda::kPageBytes, uint16_t((bytes + 0xFF) & ~0xFFu));
}

// Changes only the vector and the data area, since graphics text is drawn from the font in memory.
// A rows_code of 0 takes the count from rows_dl, 1 and 2 mean 14 and 25 rows, and other codes mean
// 43. A count of zero becomes 25.
void set_graphics_font(Machine& m, FarPtr font, uint8_t height, uint8_t rows_code, uint8_t rows_dl) {
  m.set_vector(0x43, font);
  uint8_t rows = rows_code == 0 ? rows_dl : rows_code == 1 ? 14 : rows_code == 2 ? 25 : 43;
  if (rows == 0) rows = 25;
  m.write8(bda::kRowsMinus1, uint8_t(rows - 1));
  m.write16(bda::kCharHeight, height);
}

void font_function(Machine& m, Regs& r) {
  Family f = family(m);
  if (f != Family::ega && f != Family::vga && f != Family::mcga) return;
  uint8_t al = r.al();
  uint8_t sub = al & 0x0F;
  // Subfunctions 00h-04h load a font and leave the screen geometry alone; 10h-14h do the same load
  // and then recalculate the rows.
  bool recalc = (al & 0xF0) == 0x10;
  if ((al & 0xF0) == 0x00 || recalc) {
    uint8_t height = 0;
    switch (sub) {
      case 0x00: {
        height = r.bh();
        // A glyph slot in plane 2 is 32 bytes, so no taller font can be stored.
        if (height == 0 || height > 32) return;
        uint16_t count = r.cx;
        // CX comes from the program and may be as large as 65535, so the copy is limited to the
        // 256 glyphs a block can hold.
        std::vector<uint8_t> glyphs(size_t(std::min<uint32_t>(count, 256)) * height);
        for (size_t i = 0; i < glyphs.size(); ++i) glyphs[i] = m.read8(linear(r.es, uint16_t(r.bp + i)));
        load_text_font(m, glyphs.data(), height, r.dx, uint16_t(glyphs.size() / height), r.bl());
        break;
      }
      case 0x01:
        if (f == Family::mcga) return;
        height = 14;
        load_text_font(m, kFont8x14, 14, 0, 256, r.bl());
        break;
      case 0x02:
        height = 8;
        load_text_font(m, kFont8x8, 8, 0, 256, r.bl());
        break;
      case 0x03:
        if (!recalc) seq_write(m, kSeqCharMap, r.bl());
        return;
      case 0x04:
        if (f == Family::ega) return;
        height = 16;
        load_text_font(m, kFont8x16, 16, 0, 256, r.bl());
        break;
      default:
        return;
    }
    if (recalc) recalculate_text(m, height);
    return;
  }
  switch (al) {
    case 0x20:
      m.set_vector(0x1F, FarPtr{r.bp, r.es});
      break;
    case 0x21:
      set_graphics_font(m, FarPtr{r.bp, r.es}, uint8_t(r.cx), r.bl(), r.dl());
      break;
    case 0x22:
    case 0x23:
    case 0x24: {
      uint8_t height = al == 0x22 ? 14 : al == 0x23 ? 8 : 16;
      FarPtr font = rom_font(m, height);
      if (!font.is_null()) set_graphics_font(m, font, height, r.bl(), r.dl());
      break;
    }
    case 0x30: {
      // Stays null when BH names no font or the ROM lacks it, and then ES:BP return zero. CX and
      // DL are filled in for every value of BH.
      FarPtr p;
      uint16_t seg = tables_segment(m.profile().card);
      switch (r.bh()) {
        case 0: p = m.vector(0x1F); break;
        case 1: p = m.vector(0x43); break;
        case 2: p = rom_font(m, 14); break;
        case 3: p = rom_font(m, 8); break;
        // Points at the upper half of the 8-line font, characters 128-255, which begins 128 x 8 =
        // 1024 bytes in.
        case 4: p = rom_font(m, 8); if (!p.is_null()) p.offset = uint16_t(p.offset + 128 * 8); break;
        case 5: p = {kRomAlternate9x14Offset, seg}; break;
        case 6: p = rom_font(m, 16); break;
        case 7: p = {kRomAlternate9x16Offset, seg}; break;
        default: break;
      }
      r.es = p.segment;
      r.bp = p.offset;
      r.cx = m.read16(bda::kCharHeight);
      r.set_dl(m.read8(bda::kRowsMinus1));
      break;
    }
    default:
      break;
  }
}

// ---- AH=12h: alternate select ----

void alternate_select(Machine& m, Regs& r) {
  // A VGA subfunction reports success by returning AL=12h. With an AL out of range or on an EGA it
  // leaves the registers as they were, which is how a program tells that the call is not
  // supported.
  Family f = family(m);
  if (f != Family::ega && f != Family::vga) return;
  bool vga = f == Family::vga;
  switch (r.bl()) {
    case 0x10: {
      uint8_t info = m.read8(bda::kEgaInfo);
      uint8_t switches = m.read8(bda::kEgaSwitches);
      r.set_bh((info & kEgaInfoMonochrome) ? 1 : 0);
      r.set_bl(uint8_t((info >> 5) & 3));
      r.set_ch(uint8_t(switches >> 4));
      r.set_cl(uint8_t(switches & 0x0F));
      break;
    }
    case 0x20:
      // Alternate print-screen routine: this BIOS's print screen already handles every mode.
      if (vga) r.set_al(0x12);
      break;
    case 0x30: {
      if (!vga || r.al() > 2) break;
      // Both flags are cleared first, so AL=1 ends with neither set and scan_select answers 1. The
      // registers are not touched here; set_mode picks the new choice up on its next run.
      uint8_t flags = uint8_t(m.read8(bda::kVgaFlags) & ~(kVgaFlag200Lines | kVgaFlag400Lines));
      if (r.al() == 0) flags |= kVgaFlag200Lines;
      if (r.al() == 2) flags |= kVgaFlag400Lines;
      m.write8(bda::kVgaFlags, flags);
      r.set_al(0x12);
      break;
    }
    case 0x31:
    case 0x33: {
      if (!vga || r.al() > 1) break;
      uint8_t bit = r.bl() == 0x31 ? kVgaFlagNoDefaultPalette : kVgaFlagGreySumming;
      // 31h: AL=0 enables default palette loading; 33h: AL=0 enables grey summing.
      bool set = r.bl() == 0x31 ? r.al() == 1 : r.al() == 0;
      uint8_t flags = m.read8(bda::kVgaFlags);
      m.write8(bda::kVgaFlags, uint8_t(set ? flags | bit : flags & ~bit));
      r.set_al(0x12);
      break;
    }
    case 0x34: {
      if (!vga || r.al() > 1) break;
      uint8_t info = m.read8(bda::kEgaInfo);
      m.write8(bda::kEgaInfo, uint8_t(r.al() == 1 ? info | kEgaInfoNoCursorEmulation : info & ~kEgaInfoNoCursorEmulation));
      r.set_al(0x12);
      break;
    }
    case 0x36: {
      if (!vga || r.al() > 1) break;
      // Reads the clocking register back so that only the screen-off bit changes and the dot clock
      // bits survive.
      m.out8(kSeqIndexPort, kSeqClocking);
      uint8_t clocking = m.in8(kSeqDataPort);
      seq_write(m, kSeqClocking, uint8_t(r.al() == 1 ? clocking | kSeqScreenOff : clocking & ~kSeqScreenOff));
      r.set_al(0x12);
      break;
    }
    default:
      break;
  }
}

// ---- AH=13h: write string ----

void write_string(Machine& m, Regs& r) {
  // Bit 0 of AL leaves the cursor after the text, bit 1 says that each character is followed by
  // its attribute. CX counts characters, not bytes: with bit 1 set, CX = 5 reads ten bytes.
  uint8_t mode = r.al();
  if (mode > 3) return;
  uint8_t page = r.bh();
  uint16_t saved = m.read16(bda::kCursor + (page & 7) * 2u);
  set_cursor_position(m, page, r.dh(), r.dl());
  uint8_t attr = r.bl();
  uint32_t at = linear(r.es, r.bp);
  for (uint16_t i = 0; i < r.cx; ++i) {
    uint8_t ch = m.read8(at++);
    if (mode & 2) attr = m.read8(at++);
    // Bell, backspace, line feed and carriage return act as controls instead of being drawn, and
    // do not go through advance_cursor.
    if (ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D) {
      teletype(m, ch, attr);
      continue;
    }
    write_char(m, ch, page, attr, 1, true);
    advance_cursor(m);
  }
  if (!(mode & 1)) set_cursor_position(m, page, uint8_t(saved >> 8), uint8_t(saved));
}

}  // namespace

// Entry point of the video interrupt: r holds the caller's registers on entry and the results on
// return. An unknown AH, or a machine without a display card, leaves r unchanged.
void int10(Machine& m, Regs& r) {
  Family f = family(m);
  if (f == Family::none) return;
  const SvgaBios* svga = svga_bios(active_card(m));
  // A program may have moved the window since the last call: the first access of this call
  // programs the bank register again.
  if (svga) state(m).svga_bank = 0xFFFF;
  // The card's own calls (Paradise AX=007Eh and 007Fh, the Video 7 extension AH=6Fh).
  if (svga && svga->extension && svga->extension(m, r)) return;
  switch (r.ah()) {
    case 0x00:
      set_mode(m, r.al());
      break;
    case 0x01:
      set_cursor_shape(m, r.cx);
      break;
    case 0x02:
      set_cursor_position(m, r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
      // The data area has cursor slots for eight pages, so the page number is masked to stay
      // inside them. The word read has the row in its high byte and the column in its low one,
      // which matches DH and DL.
      uint8_t page = r.bh() & 7;
      r.dx = m.read16(bda::kCursor + page * 2u);
      r.cx = m.read16(bda::kCursorShape);
      break;
    }
    case 0x04:
      r.set_ah(0);  // no light pen triggered
      break;
    case 0x05:
      set_active_page(m, r.al());
      break;
    case 0x06:
    case 0x07:
      scroll(m, r.ah() == 0x06, r.al(), r.bh(), r.ch(), r.cl(), r.dh(), r.dl());
      break;
    case 0x08:
      r.ax = read_char_attr(m, r.bh());
      break;
    case 0x09:
    case 0x0A:
      write_char(m, r.al(), r.bh(), r.bl(), r.cx, r.ah() == 0x09);
      break;
    case 0x0B: {
      ModeInfo info;
      bool known = current_mode(m, info);
      uint8_t select = m.read8(bda::kPalette);
      if (r.bh() == 0) {
        // BH=0 replaces the five low bits, colour and intensity, and BH=1 replaces only the
        // palette bit. The other setting is taken from the stored copy, so the two calls can be
        // made in either order.
        select = uint8_t((select & 0xE0) | (r.bl() & 0x1F));
      } else if (r.bh() == 1) {
        select = uint8_t((select & ~0x20) | ((r.bl() & 1) ? 0x20 : 0));
      }
      m.write8(bda::kPalette, select);
      if (f == Family::cga || f == Family::mcga) m.out8(kCgaColourPort, select);
      if (active_card(m) == DisplayCard::pcjr && known) {
        // The PCjr has no colour select: its palette registers take the colours, the
        // background (the foreground in 640x200) for BH=0, the three colours for BH=1.
        uint8_t colours[4];
        cga_four_colours(m.read8(bda::kModeControl), select, colours);
        if (r.bh() == 0) array_write(m, kArrayBorder, colours[0]);
        if (r.bh() == 0 && info.layout == Layout::cga4) array_write(m, kArrayPalette, colours[0]);
        if (r.bh() == 0 && info.layout == Layout::cga2) array_write(m, kArrayPalette + 1, colours[0]);
        if (r.bh() == 1 && info.layout == Layout::cga4)
          for (uint8_t i = 1; i < 4; ++i) array_write(m, uint8_t(kArrayPalette + i), colours[i]);
      }
      if (is_ega_plus(m) && known) {
        // Palette registers as the CGA colour select would show them.
        uint8_t bg = uint8_t((select & 7) | ((select & 0x10) ? 0x10 : 0));
        if (info.layout == Layout::text) {
          attr_write(m, kAcOverscan, bg);
        } else {
          attr_write(m, 0, bg);
          attr_write(m, kAcOverscan, bg);
          if (info.layout == Layout::cga4) {
            // Rebuilds the CGA palettes in the palette registers: base 3 gives 3, 5, 7 (cyan,
            // magenta, white) and base 2 gives 2, 4, 6 (green, red, brown). Intensity sets bit 4,
            // making the first set 13h, 15h, 17h.
            uint8_t base = (select & 0x20) ? 3 : 2, intensity = (select & 0x10) ? 0x10 : 0;
            for (uint8_t i = 1; i < 4; ++i) attr_write(m, i, uint8_t((base + (i - 1) * 2) | intensity));
          }
        }
      }
      break;
    }
    case 0x0C:
      write_pixel(m, r.cx, r.dx, r.al(), r.bh());
      break;
    case 0x0D:
      r.set_al(read_pixel(m, r.cx, r.dx, r.bh()));
      break;
    case 0x0E:
      teletype(m, r.al(), r.bl());
      break;
    case 0x0F: {
      uint8_t mode = m.read8(bda::kMode);
      // Adds the keep-memory bit that set_mode stored, so the program gets back the mode number as
      // it asked for it.
      if (is_ega_plus(m)) mode = uint8_t(mode | (m.read8(bda::kEgaInfo) & kEgaInfoKeepMemory));
      r.set_al(mode);
      r.set_ah(uint8_t(m.read16(bda::kColumns)));
      r.set_bh(m.read8(bda::kPage));
      break;
    }
    case 0x10:
      palette_function(m, r);
      break;
    case 0x11:
      font_function(m, r);
      break;
    case 0x12:
      alternate_select(m, r);
      break;
    case 0x13:
      write_string(m, r);
      break;
    case 0x1A:
      display_combination(m, r);
      break;
    case 0x1B:
      functionality_state(m, r);
      break;
    default:
      break;
  }
}

}  // namespace pc::vbios
