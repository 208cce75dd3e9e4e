// The ATI super-VGA card (512 KB): extended registers behind an index port (1CEh, the word
// at C000:0010 of its ROM names it) and the data port after it; index B2h bits 1-4 hold the
// 64 KB bank of the window. Its ROM carries "761295520" at offset 31h; its BIOS mode 62h is
// 640x480x256.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint16_t kAtiExtendedPort = 0x1CE;  // the card's default; its ROM names it
inline constexpr uint8_t kAtiBankIndex = 0xB2;
inline constexpr uint16_t kRomAtiPortOffset = 0x0010;

struct AtiRegs {
  uint8_t index = 0;
  uint8_t reg[256] = {};
};

class AtiChip {
 public:
  explicit AtiChip(AtiRegs& regs) : r_(regs) {}
  static bool claims_port(uint16_t port) { return port == kAtiExtendedPort || port == kAtiExtendedPort + 1; }
  uint8_t in8(uint16_t port) const { return port == kAtiExtendedPort ? r_.index : r_.reg[r_.index]; }
  void out8(uint16_t port, uint8_t value) {
    if (port == kAtiExtendedPort) r_.index = value;
    else r_.reg[r_.index] = value;
  }
  uint32_t window_base() const { return (r_.reg[kAtiBankIndex] >> 1 & 0x0F) * 0x10000u; }

 private:
  AtiRegs& r_;
};

namespace vbios {
struct SvgaBios;
extern const SvgaBios kAtiBios;
}  // namespace vbios

}  // namespace pc
