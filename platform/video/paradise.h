// The Paradise super-VGA card (512 KB, or 256 KB on `paradise256`): graphics controller 09h
// (PR0A) places the 64 KB window at A000h in 4 KB units over the card's memory; it and PR0B
// (0Ah) are written only while 0Fh (PR5) holds 05h. Its BIOS has the modes 58h (800x600x16),
// 59h (800x600x2), 5Eh (640x400x256) and 5Fh (640x480x256, too large for 256 KB), and answers
// INT 10h AX=007Fh BH=02h (BX 7F00h, CH the memory in 64 KB units) and AX=007Eh (a mode by
// width BX, height CX and colours DX).
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kParadiseBankIndex = 0x09;   // PR0A
inline constexpr uint8_t kParadiseBank2Index = 0x0A;  // PR0B, the second window
inline constexpr uint8_t kParadiseLockIndex = 0x0F;   // PR5
inline constexpr uint8_t kParadiseUnlocked = 0x05;
inline constexpr uint32_t kParadiseStepBytes = 0x1000;

struct ParadiseRegs {
  uint8_t bank = 0;   // PR0A
  uint8_t bank2 = 0;  // PR0B
  uint8_t lock = 0;   // PR5
};

class ParadiseChip {
 public:
  explicit ParadiseChip(ParadiseRegs& regs) : r_(regs) {}
  bool gc_write(uint8_t index, uint8_t value);
  bool gc_read(uint8_t index, uint8_t& value) const;
  uint32_t window_base() const { return r_.bank * kParadiseStepBytes; }

 private:
  ParadiseRegs& r_;
};

namespace vbios {
struct SvgaBios;
extern const SvgaBios kParadiseBios;
}  // namespace vbios

}  // namespace pc
