#include <cstring>
#include <vector>

#include "platform/bios/fonts.h"
#include "platform/video/attribute_controller.h"
#include "platform/video/bios_int10.h"
#include "platform/video/cga.h"
#include "platform/video/graphics_controller.h"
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

uint8_t scan_select(Machine& m) {
  if (family(m) != Family::vga) return 2;
  uint8_t flags = m.read8(bda::kVgaFlags);
  if (flags & kVgaFlag400Lines) return 2;
  return (flags & kVgaFlag200Lines) ? 0 : 1;
}

uint16_t status_port(Machine& m) { return uint16_t(crtc_port(m) + 6); }

// ---- DAC ----

void dac_write(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  m.out8(kDacWriteIndexPort, index);
  m.out8(kDacDataPort, r);
  m.out8(kDacDataPort, g);
  m.out8(kDacDataPort, b);
}

uint8_t grey_of(uint8_t r, uint8_t g, uint8_t b) {
  // The weights of the luminance that grey summing shows (30 % red, 59 % green, 11 % blue).
  return uint8_t((r * 30 + g * 59 + b * 11 + 50) / 100);
}

void dac_write_checked(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  if (m.read8(bda::kVgaFlags) & kVgaFlagGreySumming) r = g = b = grey_of(r, g, b);
  dac_write(m, index, r & 0x3F, g & 0x3F, b & 0x3F);
}

void standard_colour(uint8_t c, uint8_t& r, uint8_t& g, uint8_t& b) {
  uint8_t i = (c & 8) ? 21 : 0;
  r = uint8_t(((c & 4) ? 42 : 0) + i);
  g = uint8_t(((c & 2) ? 42 : 0) + i);
  b = uint8_t(((c & 1) ? 42 : 0) + i);
  if (c == 6) g = 21;  // brown
}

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
      uint8_t v = uint8_t((i * 63 + 7) / 15);
      dac_write_checked(m, uint8_t(16 + i), v, v, v);
    }
    // A colour wheel of 24 hues at three brightnesses and three saturations.
    const uint8_t high[3] = {63, 28, 16};
    int index = 32;
    for (int level = 0; level < 3; ++level) {
      for (int sat = 0; sat < 3; ++sat) {
        int h = high[level];
        int low = sat == 0 ? 0 : sat == 1 ? h / 2 : h * 3 / 4;
        for (int hue = 0; hue < 24; ++hue) {
          int side = hue / 4, step = hue % 4;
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
    for (; index < 256; ++index) dac_write_checked(m, uint8_t(index), 0, 0, 0);
    return;
  }
  for (int i = 0; i < 64; ++i) {
    if (info.mono) {
      uint8_t v = uint8_t(((i & 0x08) ? 42 : 0) + ((i & 0x10) ? 21 : 0));
      dac_write_checked(m, uint8_t(i), v, v, v);
    } else if (info.scan_lines == 0) {
      // 200-line modes: the palette registers hold CGA colours, bit 4 the intensity.
      standard_colour(uint8_t((i & 7) | ((i & 0x10) ? 8 : 0)), r, g, b);
      dac_write_checked(m, uint8_t(i), r, g, b);
    } else {
      r = uint8_t(((i & 4) ? 42 : 0) + ((i & 0x20) ? 21 : 0));
      g = uint8_t(((i & 2) ? 42 : 0) + ((i & 0x10) ? 21 : 0));
      b = uint8_t(((i & 1) ? 42 : 0) + ((i & 0x08) ? 21 : 0));
      dac_write_checked(m, uint8_t(i), r, g, b);
    }
  }
}

// ---- mode set ----

void clear_memory(Machine& m, const ModeInfo& info) {
  uint32_t base = uint32_t(info.segment) << 4;
  Family f = family(m);
  switch (info.layout) {
    case Layout::text: {
      uint32_t words = f == Family::mono ? 0x800 : f == Family::cga ? 0x2000 : 0x4000;
      for (uint32_t i = 0; i < words; ++i) m.write16(base + i * 2, kBlankCell);
      break;
    }
    case Layout::cga4:
    case Layout::cga2:
      for (uint32_t i = 0; i < 0x4000; ++i) m.write8(base + i, 0);
      break;
    case Layout::planar:
    case Layout::linear256:
      for (uint32_t i = 0; i < kBankBytes; ++i) m.write8(base + i, 0);
      break;
    case Layout::banked256: {
      uint32_t banks = (uint32_t(info.width) * info.height + kBankBytes - 1) / kBankBytes;
      for (uint32_t bank = 0; bank < banks; ++bank) {
        select_svga_bank(m, uint8_t(bank));
        for (uint32_t i = 0; i < kBankBytes; ++i) m.write8(base + i, 0);
      }
      select_svga_bank(m, 0);
      break;
    }
  }
}

void program_6845(Machine& m, const ModeInfo& info) {
  uint16_t index_port = info.mono ? kMonoCrtcIndexPort : kColourCrtcIndexPort;
  uint16_t mode_port = info.mono ? kMonoModePort : kCgaModePort;
  m.out8(mode_port, uint8_t(info.mode_control & ~kCgaModeVideoOn));
  for (uint8_t i = 0; i < 16; ++i) {
    m.out8(index_port, i);
    m.out8(uint16_t(index_port + 1), info.crtc6845[i]);
  }
  if (!info.mono) m.out8(kCgaColourPort, info.colour_select);
}

void program_vga(Machine& m, const ModeInfo& info) {
  const VgaParams& p = info.vga;
  bool vga = family(m) != Family::ega;
  // Screen off and sequencer in reset while the clocks change.
  seq_write(m, kSeqReset, 0x01);
  seq_write(m, kSeqClocking, uint8_t(p.seq[0] | (vga ? kSeqScreenOff : 0)));
  m.out8(kMiscWritePort, p.misc);
  for (uint8_t i = 1; i < 4; ++i) seq_write(m, uint8_t(i + 1), p.seq[i]);
  seq_write(m, kSeqReset, 0x03);
  uint16_t port = (p.misc & 1) ? kColourCrtcIndexPort : kMonoCrtcIndexPort;
  m.write16(bda::kCrtcPort, port);
  // Registers 0-7 are write-protected until bit 7 of register 11h is cleared.
  m.out8(port, kCrtcRetraceEnd);
  m.out8(uint16_t(port + 1), uint8_t(p.crtc[kCrtcRetraceEnd] & ~kCrtcProtect));
  for (uint8_t i = 0; i < 25; ++i) {
    m.out8(port, i);
    m.out8(uint16_t(port + 1), p.crtc[i]);
  }
  m.in8(uint16_t(port + 6));  // attribute flip-flop to index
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
  m.in8(uint16_t(port + 6));
  m.out8(kAttributePort, kAcPaletteSource);
  if (vga) seq_write(m, kSeqClocking, p.seq[0]);
}

// The card's own registers for its banked mode: window at bank 0.
void reset_svga_registers(Machine& m) {
  switch (m.profile().card) {
    case DisplayCard::paradise:
      gc_write(m, kParadiseLockIndex, kParadiseUnlocked);
      gc_write(m, kParadiseBankIndex, 0);
      gc_write(m, kParadiseBank2Index, 0);
      break;
    case DisplayCard::trident:
      // Reading sequencer index 0Bh selects the chip's new mode registers.
      m.out8(kSeqIndexPort, kTridentVersionIndex);
      m.in8(kSeqDataPort);
      break;
    default:
      break;
  }
  state(m).svga_bank = 0xFFFF;
  select_svga_bank(m, 0);
}

void set_font_vectors(Machine& m, const ModeInfo& info) {
  if (info.layout == Layout::text) return;
  FarPtr font = rom_font(m, info.char_height);
  if (font.is_null()) font = rom_font(m, 8);
  if (!font.is_null()) m.set_vector(0x43, font);
}

void write_mode_bda(Machine& m, const ModeInfo& info) {
  Family f = family(m);
  m.write8(bda::kMode, info.mode);
  m.write16(bda::kColumns, info.columns);
  m.write16(bda::kPageBytes, info.page_bytes);
  m.write16(bda::kPageStart, 0);
  for (uint32_t i = 0; i < 8; ++i) m.write16(bda::kCursor + i * 2, 0);
  m.write16(bda::kCursorShape, info.mono ? 0x0B0C : 0x0607);
  m.write8(bda::kPage, 0);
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

}  // namespace

VideoBiosState& state(Machine& m) { return m.record<VideoBiosState>("video.bios"); }

Family family(Machine& m) { return family_of(m.profile().card); }

bool is_ega_plus(Machine& m) {
  Family f = family(m);
  return f == Family::ega || f == Family::vga || f == Family::mcga;
}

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

void attr_write(Machine& m, uint8_t index, uint8_t value) {
  m.in8(status_port(m));
  m.out8(kAttributePort, index);
  m.out8(kAttributePort, value);
  m.out8(kAttributePort, kAcPaletteSource);
}

uint8_t attr_read(Machine& m, uint8_t index) {
  m.in8(status_port(m));
  m.out8(kAttributePort, index);
  uint8_t value = m.in8(kAttributeReadPort);
  m.in8(status_port(m));
  m.out8(kAttributePort, kAcPaletteSource);
  return value;
}

void select_svga_bank(Machine& m, uint8_t bank) {
  VideoBiosState& s = state(m);
  if (s.svga_bank == bank) return;
  s.svga_bank = bank;
  switch (m.profile().card) {
    case DisplayCard::paradise:
      gc_write(m, kParadiseLockIndex, kParadiseUnlocked);
      gc_write(m, kParadiseBankIndex, uint8_t(bank << 4));  // 4 KB units
      break;
    case DisplayCard::ati: {
      uint16_t port = m.read16(linear(kVideoRomSegment, kRomAtiPortOffset));
      m.out8(port, kAtiBankIndex);
      uint8_t v = m.in8(uint16_t(port + 1));
      m.out16(port, uint16_t(kAtiBankIndex | uint16_t((v & 0xE1) | ((bank << 1) & 0x1E)) << 8));
      break;
    }
    case DisplayCard::trident:
      seq_write(m, kTridentBankIndex, uint8_t(bank ^ kTridentBankXor));
      break;
    case DisplayCard::tseng:
      m.out8(kHerculesConfigPort, 0x03);  // the key that opens the extended registers
      m.out8(kCgaModePort, 0xA0);
      m.out8(kTsengSegmentPort, uint8_t((bank & 0x0F) * 0x11));
      break;
    default:
      break;
  }
}

FarPtr rom_font(Machine& m, uint8_t height) {
  DisplayCard card = m.profile().card;
  uint16_t seg = tables_segment(card);
  if (seg == 0) return {};
  Family f = family_of(card);
  if (height == 8) return {kRomFont8x8Offset, seg};
  if (height == 14 && f != Family::mcga) return {kRomFont8x14Offset, seg};
  if (height == 16 && f != Family::ega) return {kRomFont8x16Offset, seg};
  return {};
}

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
  uint32_t block_offset = family(m) == Family::ega ? uint32_t(block & 3) * 0x4000
                                                   : uint32_t(block & 3) * 0x4000 + uint32_t((block >> 2) & 1) * 0x2000;
  uint32_t base = linear(0xA000, 0) + block_offset;
  for (uint32_t c = 0; c < count && first + c < 256; ++c) {
    uint32_t slot = base + (first + c) * kFontGlyphBytes;
    for (uint32_t row = 0; row < kFontGlyphBytes; ++row)
      m.write8(slot + row, row < height ? glyphs[c * height + row] : 0);
  }
  // Back to the text layout: planes 0 and 1, odd/even, at B800h (B000h in mode 7).
  seq_write(m, kSeqMapMask, 0x03);
  seq_write(m, kSeqMemoryMode, have_mode && info.layout == Layout::text ? info.vga.seq[3] : 0x03);
  gc_write(m, kGcReadMap, 0x00);
  gc_write(m, kGcMode, 0x10);
  gc_write(m, kGcMisc, have_mode && info.layout == Layout::text ? info.vga.gc[6] : 0x0E);
}

bool current_mode(Machine& m, ModeInfo& info) {
  return find_mode(m.profile().card, m.read8(bda::kMode), scan_select(m), info);
}

bool set_mode(Machine& m, uint8_t al) {
  DisplayCard card = m.profile().card;
  Family f = family_of(card);
  uint8_t mode = al & 0x7F;
  // A monochrome card has mode 7 only; the BIOS sets it whatever was asked.
  if (f == Family::mono) mode = 7;
  ModeInfo info;
  if (!find_mode(card, mode, scan_select(m), info)) return false;
  bool keep = (al & 0x80) && f != Family::mono && f != Family::cga;
  if (is_ega_plus(m)) {
    uint8_t ega = m.read8(bda::kEgaInfo);
    m.write8(bda::kEgaInfo, uint8_t(keep ? ega | kEgaInfoKeepMemory : ega & ~kEgaInfoKeepMemory));
  }
  if (f == Family::mono || f == Family::cga) {
    program_6845(m, info);
  } else {
    program_vga(m, info);
    if (info.layout == Layout::banked256) reset_svga_registers(m);
  }
  write_mode_bda(m, info);
  if (!keep) clear_memory(m, info);
  if (info.layout == Layout::text && is_ega_plus(m)) {
    const uint8_t* font = info.char_height == 8 ? kFont8x8 : info.char_height == 14 ? kFont8x14 : kFont8x16;
    load_text_font(m, font, info.char_height, 0, 256, 0);
  }
  set_font_vectors(m, info);
  if (f == Family::mono || f == Family::cga) {
    m.out8(info.mono ? kMonoModePort : kCgaModePort, info.mode_control);
  }
  // Cursor at the top left of page 0 in the mode's shape.
  set_cursor_shape(m, m.read16(bda::kCursorShape));
  set_cursor_position(m, 0, 0, 0);
  return true;
}

namespace {

// ---- AH=10h: palette registers and DAC ----

void palette_function(Machine& m, Regs& r) {
  Family f = family(m);
  bool vga = f == Family::vga;
  bool attr = f == Family::ega || vga;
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
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i) {
          uint32_t at = linear(r.es, uint16_t(r.dx + i * 3));
          dac_write_checked(m, uint8_t(r.bx + i), m.read8(at), m.read8(at + 1), m.read8(at + 2));
        }
      }
      break;
    case 0x13:
      if (vga) {
        uint8_t control = attr_read(m, kAcModeControl);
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
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i)
          for (uint32_t c = 0; c < 3; ++c) m.write8(linear(r.es, uint16_t(r.dx + i * 3 + c)), m.in8(kDacDataPort));
      }
      break;
    case 0x1A:
      if (vga) {
        uint8_t control = attr_read(m, kAcModeControl);
        r.set_bl(control >> 7);
        uint8_t select = attr_read(m, kAcColourSelect);
        r.set_bh((control & 0x80) ? uint8_t(select & 0x0F) : uint8_t((select >> 2) & 3));
      }
      break;
    case 0x1B:
      if (has_dac(m)) {
        for (uint32_t i = 0; i < r.cx && r.bx + i < 256; ++i) {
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
  ModeInfo info;
  if (!current_mode(m, info) || info.layout != Layout::text || height == 0) return;
  uint16_t lines = scan_lines_of_mode(info);
  uint8_t rows = uint8_t(lines / height);
  bool vga = family(m) != Family::ega;
  uint8_t max_scan = uint8_t((info.vga.crtc[kCrtcMaxScanLine] & 0xE0) | ((height - 1) & 0x1F));
  if (vga) max_scan = uint8_t((crtc_read(m, kCrtcMaxScanLine) & 0xE0) | ((height - 1) & 0x1F));
  crtc_write(m, kCrtcMaxScanLine, max_scan);
  uint16_t double_scan = (max_scan & 0x80) ? 2 : 1;
  uint16_t display_end = uint16_t(rows * height * double_scan - 1);
  crtc_write(m, kCrtcDisplayEnd, uint8_t(display_end));
  if (vga) {
    uint8_t overflow = crtc_read(m, kCrtcOverflow);
    overflow = uint8_t((overflow & ~0x42) | ((display_end & 0x100) ? 0x02 : 0) | ((display_end & 0x200) ? 0x40 : 0));
    uint8_t protect = crtc_read(m, kCrtcRetraceEnd);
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
  m.write16(bda::kPageBytes, uint16_t((bytes + 0xFF) & ~0xFFu));
}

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
  bool recalc = (al & 0xF0) == 0x10;
  if ((al & 0xF0) == 0x00 || recalc) {
    uint8_t height = 0;
    switch (sub) {
      case 0x00: {
        height = r.bh();
        if (height == 0 || height > 32) return;
        uint16_t count = r.cx;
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
      FarPtr p;
      uint16_t seg = tables_segment(m.profile().card);
      switch (r.bh()) {
        case 0: p = m.vector(0x1F); break;
        case 1: p = m.vector(0x43); break;
        case 2: p = rom_font(m, 14); break;
        case 3: p = rom_font(m, 8); break;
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
    if (ch == 0x07 || ch == 0x08 || ch == 0x0A || ch == 0x0D) {
      teletype(m, ch, attr);
      continue;
    }
    write_char(m, ch, page, attr, 1, true);
    advance_cursor(m);
  }
  if (!(mode & 1)) set_cursor_position(m, page, uint8_t(saved >> 8), uint8_t(saved));
}

// ---- super-VGA BIOS extensions ----

// Paradise: AX=007Fh, BH=02h asks for the card's state; AX=007Eh sets a mode by its size.
bool paradise_extension(Machine& m, Regs& r) {
  if (m.profile().card != DisplayCard::paradise) return false;
  if (r.ax == 0x007F) {
    if (r.bh() == 0x02) {
      r.bx = 0x7F00;   // answered; BL=0: VGA operation
      r.cx = 0x0808;   // 8 x 64 KB of video memory
    } else {
      r.set_bl(0x7F);
    }
    return true;
  }
  if (r.ax == 0x007E) {
    struct BySize {
      uint16_t width, height, colours;
      uint8_t mode;
    };
    static constexpr BySize kModes[] = {
        {640, 400, 256, 0x5E}, {640, 480, 256, 0x5F}, {800, 600, 16, 0x58}, {800, 600, 2, 0x59}};
    for (const BySize& b : kModes) {
      if (r.bx == b.width && r.cx == b.height && r.dx == b.colours) {
        set_mode(m, b.mode);
        r.set_bl(0x7F);
      }
    }
    return true;
  }
  return false;
}

}  // namespace

void int10(Machine& m, Regs& r) {
  Family f = family(m);
  if (f == Family::none) return;
  // A program may have moved the window since the last call: the first access of this call
  // programs the bank register again.
  if (is_svga(m.profile().card)) state(m).svga_bank = 0xFFFF;
  switch (r.ah()) {
    case 0x00:
      if (paradise_extension(m, r)) break;
      set_mode(m, r.al());
      break;
    case 0x01:
      set_cursor_shape(m, r.cx);
      break;
    case 0x02:
      set_cursor_position(m, r.bh(), r.dh(), r.dl());
      break;
    case 0x03: {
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
        select = uint8_t((select & 0xE0) | (r.bl() & 0x1F));
      } else if (r.bh() == 1) {
        select = uint8_t((select & ~0x20) | ((r.bl() & 1) ? 0x20 : 0));
      }
      m.write8(bda::kPalette, select);
      if (f == Family::cga || f == Family::mcga) m.out8(kCgaColourPort, select);
      if (is_ega_plus(m) && known) {
        // Palette registers as the CGA colour select would show them.
        uint8_t bg = uint8_t((select & 7) | ((select & 0x10) ? 0x10 : 0));
        if (info.layout == Layout::text) {
          attr_write(m, kAcOverscan, bg);
        } else {
          attr_write(m, 0, bg);
          attr_write(m, kAcOverscan, bg);
          if (info.layout == Layout::cga4) {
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
