// The Tseng ET4000 super-VGA card (1 MB): segment select 3CDh holds the 64 KB write bank in
// bits 0-3 and the read bank in bits 4-7; programs write the extension key to 3BFh (03h)
// and 3D8h (A0h) first. Its BIOS mode 2Eh is 640x480x256.
//
// The ORCHID/GENOA test of the picture viewer (3CDh and sequencer 06h reading 0) takes this
// card for one of those, as on the real card.
#pragma once
#include <cstdint>

#include "platform/video/ports.h"

namespace pc {

inline constexpr uint16_t kTsengKeyPort1 = kHerculesConfigPort;
inline constexpr uint16_t kTsengKeyPort2 = kCgaModePort;

struct TsengRegs {
  uint8_t segment = 0;
  uint8_t key1 = 0;
  uint8_t key2 = 0;
};

class TsengChip {
 public:
  explicit TsengChip(TsengRegs& regs) : r_(regs) {}
  static bool claims_port(uint16_t port) {
    return port == kSegmentSelectPort || port == kTsengKeyPort1 || port == kTsengKeyPort2;
  }
  uint8_t in8(uint16_t port) const { return port == kSegmentSelectPort ? r_.segment : 0xFF; }
  void out8(uint16_t port, uint8_t value) {
    if (port == kSegmentSelectPort) r_.segment = value;
    else if (port == kTsengKeyPort1) r_.key1 = value;
    else r_.key2 = value;
  }
  uint32_t write_base() const { return (r_.segment & 0x0F) * 0x10000u; }
  uint32_t read_base() const { return (r_.segment >> 4) * 0x10000u; }

 private:
  TsengRegs& r_;
};

namespace vbios {
struct SvgaBios;
extern const SvgaBios kTsengBios;
}  // namespace vbios

}  // namespace pc
