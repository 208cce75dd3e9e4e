/*
 * Keeps the Paradise card's bank registers behind their lock and supplies its BIOS entry. The BIOS
 * functions reach the registers through the graphics controller, so they have to write the unlock
 * value before a bank. Reads are not subject to the lock.
 */
#include "platform/video/paradise.h"

#include <algorithm>

#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"
#include "platform/video/graphics_controller.h"
#include "platform/video/hardware.h"

namespace pc {

bool ParadiseChip::gc_write(uint8_t index, uint8_t value) {
  switch (index) {
    case kParadiseLockIndex: r_.lock = value; return true;
    case kParadiseBankIndex:
      // While locked the value is dropped, yet the index still counts as handled and true is
      // returned.
      if (r_.lock == kParadiseUnlocked) r_.bank = value;
      return true;
    case kParadiseBank2Index:
      if (r_.lock == kParadiseUnlocked) r_.bank2 = value;
      return true;
    default: return false;
  }
}

bool ParadiseChip::gc_read(uint8_t index, uint8_t& value) const {
  switch (index) {
    case kParadiseLockIndex: value = r_.lock; return true;
    case kParadiseBankIndex: value = r_.bank; return true;
    case kParadiseBank2Index: value = r_.bank2; return true;
    default: return false;
  }
}

namespace vbios {

namespace {

constexpr SvgaMode kModes[] = {
    {0x58, SvgaFormat::f800x600x16},
    {0x59, SvgaFormat::f800x600x2},
    {0x5E, SvgaFormat::f640x400x256},
    {0x5F, SvgaFormat::f640x480x256},
};
constexpr uint8_t kAnswered = 0x7F;
constexpr uint32_t kMemoryUnitBytes = 64 * 1024;

void mark_rom(std::vector<uint8_t>& rom) {
  static constexpr char kMark[] = "VGA=";
  constexpr uint32_t kMarkOffset = 0x007D;
  // Copies four characters without the terminating zero, so the ROM image needs at least 81h
  // bytes.
  std::copy(kMark, kMark + 4, rom.begin() + kMarkOffset);
}

void prepare(Machine& m, bool) {
  gc_write(m, kParadiseLockIndex, kParadiseUnlocked);
  gc_write(m, kParadiseBankIndex, 0);
  gc_write(m, kParadiseBank2Index, 0);
}

void select_bank(Machine& m, uint8_t bank) {
  gc_write(m, kParadiseLockIndex, kParadiseUnlocked);
  // Bank 3 becomes 30h, and 30h * 1000h puts the window at 30000h, the fourth 64 KB.
  gc_write(m, kParadiseBankIndex, uint8_t(bank << 4));  // 4 KB units
}

// AX=007Fh BH=02h: the card's state; AX=007Eh: a mode by its size.
bool extension(Machine& m, Regs& r) {
  if (r.ax == 0x007F) {
    if (r.bh() == 0x02) {
      r.bx = uint16_t(kAnswered << 8);  // BL=0: VGA operation
      // 512 KB gives 8 units, so CX becomes 0808h.
      uint8_t units = uint8_t(video_memory_bytes(m) / kMemoryUnitBytes);
      r.cx = uint16_t(units << 8 | units);
    } else {
      r.set_bl(kAnswered);
    }
    return true;
  }
  if (r.ax == 0x007E) {
    struct BySize {
      uint16_t width, height, colours;
      uint8_t mode;
    };
    static constexpr BySize kBySize[] = {
        {640, 400, 256, 0x5E}, {640, 480, 256, 0x5F}, {800, 600, 16, 0x58}, {800, 600, 2, 0x59}};
    // The mode is set only when all three sizes match, and BL reports 7Fh only when set_mode
    // succeeds. Otherwise the registers stay as they were, though the call still counts as
    // handled. The loop can run on after a match because no two rows share the same sizes and the
    // changed BX (027Fh or 037Fh) fits no row.
    for (const BySize& b : kBySize)
      if (r.bx == b.width && r.cx == b.height && r.dx == b.colours && set_mode(m, b.mode)) r.set_bl(kAnswered);
    return true;
  }
  return false;
}

}  // namespace

const SvgaBios kParadiseBios = {"PARADISE VGA BIOS", mark_rom, kModes, prepare, select_bank, extension};

}  // namespace vbios

}  // namespace pc
