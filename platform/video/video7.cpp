/*
 * Models the Video 7 extension registers and gives the BIOS its modes, bank switch and extra calls
 * for the chip. The BIOS functions reach the chip through the ports, so they must unlock the
 * extensions before touching them. The bank they write is scattered over three registers, and
 * base() gathers it again when a window address is needed.
 */
#include "platform/video/video7.h"

#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"
#include "platform/video/vga_crtc.h"

namespace pc {

bool Video7Chip::seq_write(uint8_t index, uint8_t value) {
  if (index == kV7EnableIndex) {
    r_.enabled = value == kV7Enable;
    return true;
  }
  if (index < kV7FirstExtension) return false;
  // A locked write is dropped but still claimed with true. Indexes 80h-FFh map to 0-127, which
  // just fills ext.
  if (r_.enabled) r_.ext[index - kV7FirstExtension] = value;
  return true;
}

bool Video7Chip::seq_read(uint8_t index, uint8_t& value) const {
  if (index == kV7EnableIndex) {
    value = r_.enabled ? 1 : 0;
    return true;
  }
  if (index < kV7FirstExtension) return false;
  value = r_.enabled ? r_.ext[index - kV7FirstExtension] : 0;
  return true;
}

bool Video7Chip::crtc_read(uint8_t index, uint8_t& value) const {
  if (index != kV7IdIndex) return false;
  value = uint8_t(crtc_[kCrtcStartHigh] ^ kV7IdXor);
  return true;
}

// Takes bank bits 2-3 in the low two bits of high_bits; write_base shifts them down first,
// read_base passes them as they are. F9h = 1, the page bit set and high_bits = 2 give bank 1 + 2 +
// 8 = 0Bh, offset B0000h.
uint32_t Video7Chip::base(uint8_t high_bits) const {
  if (!(r_.ext[kV7CompatibilityIndex - kV7FirstExtension] & kV7ExtendedAddressing)) return 0;
  uint32_t bank = (r_.ext[kV7PageIndex - kV7FirstExtension] & 1) | ((misc_.value & kMiscPageBit) ? 2 : 0) |
                  uint32_t(high_bits & 3) << 2;
  return bank * 0x10000u;
}

namespace vbios {

namespace {

constexpr SvgaMode kVideo7Modes[] = {
    {0x62, SvgaFormat::f800x600x16},  {0x63, SvgaFormat::f1024x768x2},  {0x65, SvgaFormat::f1024x768x16},
    {0x66, SvgaFormat::f640x400x256}, {0x67, SvgaFormat::f640x480x256}, {0x69, SvgaFormat::f800x600x256},
};
constexpr SvgaMode kV7ChipModes[] = {{0x64, SvgaFormat::f800x600x16}};
constexpr uint16_t kV7Answer = 0x5637;  // "V7"
constexpr uint8_t kV7MemoryVram512k = 0x82;

// Extended addressing in the card's own modes, bank 0; the extensions locked again.
void prepare(Machine& m, bool own_mode) {
  // Must come first, since the chip ignores the writes below while locked.
  seq_write(m, kV7EnableIndex, kV7Enable);
  seq_write(m, kV7CompatibilityIndex, own_mode ? kV7ExtendedAddressing : 0);
  seq_write(m, kV7BankIndex, 0);
  seq_write(m, kV7PageIndex, 0);
  seq_write(m, kV7EnableIndex, kV7Disable);
}

void select_bank(Machine& m, uint8_t bank) {
  seq_write(m, kV7EnableIndex, kV7Enable);
  seq_write(m, kV7PageIndex, bank & 1);
  m.out8(kSeqIndexPort, kV7BankIndex);
  // Needs the unlock above: a locked F6h reads 0, which would lose the upper nibble kept below.
  uint8_t f6 = m.in8(kSeqDataPort);
  // Puts bank bits 2-3 in both the write and the read field, so the two windows agree: bank 0Bh
  // gives a low nibble of 8 | 2 = Ah.
  m.out8(kSeqDataPort, uint8_t((f6 & 0xF0) | (bank & 0x0C) | (bank & 0x0C) >> 2));
  uint8_t misc = m.in8(kMiscReadPort);
  m.out8(kMiscWritePort, uint8_t((misc & ~kMiscPageBit) | ((bank & 2) ? kMiscPageBit : 0)));
}

// AX=6F00h: installation check; 6F05h: set an extended mode (BL); 6F07h: the memory.
bool extension(Machine& m, Regs& r) {
  switch (r.ax) {
    case 0x6F00: r.bx = kV7Answer; return true;
    case 0x6F05: set_mode(m, r.bl()); return true;
    // AX becomes 826Fh: AH has the VRAM bit and 2 units of 256 KB, which is 512 KB.
    case 0x6F07: r.ax = uint16_t(kV7MemoryVram512k << 8 | 0x6F); return true;
    default: return false;
  }
}

}  // namespace

const SvgaBios kVideo7Bios = {"VIDEO SEVEN VGA BIOS", nullptr, kVideo7Modes, prepare, select_bank, extension};
// Shares both hooks with the full card but has no extension handler, so the 6Fxx calls are not
// answered through this table.
const SvgaBios kV7ChipBios = {"VGA BIOS", nullptr, kV7ChipModes, prepare, select_bank, nullptr};

}  // namespace vbios

}  // namespace pc
