/*
 * Applies the rules of the CRT controller's data port: which register an index reaches, whether a
 * write sticks and what a read returns.
 */
#include "platform/video/vga_crtc.h"

namespace pc {

namespace {
constexpr uint8_t kProtectBit = 0x80;       // register 11h
constexpr uint8_t kLineCompareBit8 = 0x10;  // register 07h, writable while protected
}  // namespace

void VgaCrtc::write_data(uint8_t v) {
  // Five index bits count on the EGA, so 20h reaches register 00h there; on the VGA it is out of
  // range.
  uint8_t n = r_.index & (vga_ ? 0x3F : 0x1F);
  if (n >= kCrtcRegisters) return;
  if (vga_ && n <= kCrtcOverflow && (r_.reg[kCrtcRetraceEnd] & kProtectBit)) {
    // With 1Fh stored, a protected write of 00h leaves 0Fh: only bit 4 follows the new value.
    if (n == kCrtcOverflow) r_.reg[n] = uint8_t((r_.reg[n] & ~kLineCompareBit8) | (v & kLineCompareBit8));
    return;
  }
  r_.reg[n] = v;
}

uint8_t VgaCrtc::read_data() const {
  uint8_t n = r_.index & (vga_ ? 0x3F : 0x1F);
  if (!vga_) {
    if (n >= kCrtcStartHigh && n <= kCrtcCursorLow) return r_.reg[n];
    if (n == kCrtcRetraceStart || n == kCrtcRetraceEnd) return 0;  // light pen
    return 0xFF;
  }
  return n < kCrtcRegisters ? r_.reg[n] : 0;
}

}  // namespace pc
