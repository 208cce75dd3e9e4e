// INT 10h AH=1Ah (display combination) and AH=1Bh (functionality and state information).
#include <cstring>

#include "platform/video/bios_int10.h"
#include "platform/video/hardware.h"
#include "platform/video/rom.h"

namespace pc::vbios {

namespace {

constexpr uint8_t kDccMda = 0x01;
constexpr uint8_t kDccVgaColour = 0x08;
constexpr uint8_t kDccMcgaColour = 0x0C;
constexpr uint8_t kStateBufferBytes = 64;

}  // namespace

// The static functionality table: which modes, scan lines and services the BIOS offers.
void static_functionality(DisplayCard card, uint8_t out[16]) {
  std::memset(out, 0, 16);
  Family f = family_of(card);
  if (f == Family::mcga) {
    out[0] = 0x7F;  // modes 0-6
    out[1] = 0x00;
    out[2] = 0x0A;  // modes 11h and 13h
    out[7] = 0x05;  // 200 and 400 scan lines
    out[8] = 4;     // character blocks
    out[9] = 1;
    out[0x0A] = 0x4E;  // grey summing, font loading, default palette, DAC
    out[0x0B] = 0x0C;  // blink/intensity toggle, display combination
  } else if (f == Family::vga) {
    out[0] = 0xFF;  // modes 0-7
    out[1] = 0xE0;  // modes 0Dh, 0Eh, 0Fh
    out[2] = 0x0F;  // modes 10h-13h
    out[7] = 0x07;  // 200, 350 and 400 scan lines
    out[8] = 8;
    out[9] = 2;
    out[0x0A] = 0xFF;
    out[0x0B] = 0x0C;
  }
}

void initial_display_combination(Machine& m) {
  VideoBiosState& s = state(m);
  switch (family_of(m.profile().card)) {
    case Family::vga: s.dcc_active = kDccVgaColour; break;
    case Family::mcga: s.dcc_active = kDccMcgaColour; break;
    default: s.dcc_active = 0; break;
  }
  // A monochrome card beside the VGA is the alternate display.
  s.dcc_alternate = m.profile().second_card != DisplayCard::none ? kDccMda : 0;
}

void display_combination(Machine& m, Regs& r) {
  Family f = family_of(m.profile().card);
  // Only the VGA and MCGA BIOS know the function; the others leave AL as it was.
  if (f != Family::vga && f != Family::mcga) return;
  VideoBiosState& s = state(m);
  if (r.al() == 0x00) {
    r.set_al(0x1A);
    r.set_bl(s.dcc_active);
    r.set_bh(s.dcc_alternate);
  } else if (r.al() == 0x01) {
    s.dcc_active = r.bl();
    s.dcc_alternate = r.bh();
    r.set_al(0x1A);
  }
}

void functionality_state(Machine& m, Regs& r) {
  DisplayCard card = m.profile().card;
  Family f = family_of(card);
  if ((f != Family::vga && f != Family::mcga) || r.bx != 0) return;
  uint8_t b[kStateBufferBytes] = {};
  uint16_t seg = tables_segment(card);
  b[0x00] = uint8_t(kRomFunctionalityOffset);
  b[0x01] = uint8_t(kRomFunctionalityOffset >> 8);
  b[0x02] = uint8_t(seg);
  b[0x03] = uint8_t(seg >> 8);
  b[0x04] = m.read8(bda::kMode);
  uint16_t columns = m.read16(bda::kColumns);
  b[0x05] = uint8_t(columns);
  b[0x06] = uint8_t(columns >> 8);
  uint16_t page_bytes = m.read16(bda::kPageBytes), page_start = m.read16(bda::kPageStart);
  b[0x07] = uint8_t(page_bytes), b[0x08] = uint8_t(page_bytes >> 8);
  b[0x09] = uint8_t(page_start), b[0x0A] = uint8_t(page_start >> 8);
  for (uint32_t i = 0; i < 16; ++i) b[0x0B + i] = m.read8(bda::kCursor + i);
  uint16_t shape = m.read16(bda::kCursorShape);
  b[0x1B] = uint8_t(shape), b[0x1C] = uint8_t(shape >> 8);
  b[0x1D] = m.read8(bda::kPage);
  uint16_t port = m.read16(bda::kCrtcPort);
  b[0x1E] = uint8_t(port), b[0x1F] = uint8_t(port >> 8);
  b[0x20] = m.read8(bda::kModeControl);
  b[0x21] = m.read8(bda::kPalette);
  b[0x22] = uint8_t(m.read8(bda::kRowsMinus1) + 1);
  uint16_t height = m.read16(bda::kCharHeight);
  b[0x23] = uint8_t(height), b[0x24] = uint8_t(height >> 8);
  VideoBiosState& s = state(m);
  b[0x25] = s.dcc_active;
  b[0x26] = s.dcc_alternate;
  ModeInfo info;
  bool known = current_mode(m, info);
  uint16_t colours = known ? info.colours : 0;
  if (known && info.layout == Layout::text && info.mono) colours = 0;
  b[0x27] = uint8_t(colours), b[0x28] = uint8_t(colours >> 8);
  b[0x29] = known ? info.pages : 0;
  b[0x2A] = known ? info.scan_lines : 0;
  b[0x2B] = 0;  // character blocks: primary and secondary block 0
  b[0x2C] = 0;
  uint8_t flags = m.read8(bda::kVgaFlags);
  uint8_t misc = 0;
  if (flags & kVgaFlagGreySumming) misc |= 0x02;
  if (flags & kVgaFlagMonoDisplay) misc |= 0x04;
  if (flags & kVgaFlagNoDefaultPalette) misc |= 0x08;
  if (!(m.read8(bda::kEgaInfo) & kEgaInfoNoCursorEmulation)) misc |= 0x10;
  if (m.read8(bda::kModeControl) & 0x20) misc |= 0x20;  // blinking
  b[0x2D] = misc;
  uint32_t memory = video_memory_bytes(m);
  b[0x31] = uint8_t(memory >= 256 * 1024 ? 3 : memory / (64 * 1024) == 0 ? 0 : memory / (64 * 1024) - 1);
  b[0x32] = 0;
  for (uint32_t i = 0; i < kStateBufferBytes; ++i) m.write8(linear(r.es, uint16_t(r.di + i)), b[i]);
  r.set_al(0x1B);
}

}  // namespace pc::vbios
