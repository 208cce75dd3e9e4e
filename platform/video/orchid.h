// The ORCHID/GENOA super-VGA card (512 KB): bank register 3CDh, bits 0-2 the 64 KB bank the
// CPU writes, bits 3-5 the bank it reads, bits 6-7 the segment size (01b: 64 KB, as its
// BIOS sets it in its own modes). The bank applies to the linear frame and to each plane.
// Its BIOS modes: 29h 800x600x16, 2Dh 640x350x256, 2Eh 640x480x256, 30h 800x600x256,
// 37h 1024x768x16.
#pragma once
#include <cstdint>

#include "platform/video/ports.h"

namespace pc {

inline constexpr uint8_t kOrchidSegments64k = 0x40;

struct OrchidRegs {
  uint8_t bank = 0;
};

class OrchidChip {
 public:
  explicit OrchidChip(OrchidRegs& regs) : r_(regs) {}
  static bool claims_port(uint16_t port) { return port == kSegmentSelectPort; }
  uint8_t in8(uint16_t) const { return r_.bank; }
  void out8(uint16_t, uint8_t value) { r_.bank = value; }
  uint32_t write_base() const { return (r_.bank & 7) * 0x10000u; }
  uint32_t read_base() const { return (r_.bank >> 3 & 7) * 0x10000u; }

 private:
  OrchidRegs& r_;
};

namespace vbios {
struct SvgaBios;
extern const SvgaBios kOrchidBios;
}  // namespace vbios

}  // namespace pc
