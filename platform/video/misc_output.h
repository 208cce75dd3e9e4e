// The EGA/VGA miscellaneous output register: written at 3C2h, read back at 3CCh (VGA).
// Bit 0 puts the CRT controller and input status 1 at 3Dxh (else 3Bxh), bit 1 enables CPU
// access to video memory, bits 2-3 select the dot clock (and, on the EGA, the switch read
// at 3C2h bit 4), bit 5 the odd/even page, bits 6-7 the sync polarities.
#pragma once
#include <cstdint>

namespace pc {

struct MiscOutputRegs {
  uint8_t value = 0;
  uint8_t feature = 0;  // feature control (3DAh/3BAh write, 3CAh read)
};

class MiscOutput {
 public:
  explicit MiscOutput(MiscOutputRegs& regs) : r_(regs) {}
  void write(uint8_t v) { r_.value = v; }
  uint8_t read() const { return r_.value; }
  bool colour_ports() const { return r_.value & 0x01; }
  bool ram_enabled() const { return r_.value & 0x02; }
  uint8_t clock_select() const { return r_.value >> 2 & 3; }
  bool negative_vsync() const { return r_.value & 0x80; }

 private:
  MiscOutputRegs& r_;
};

}  // namespace pc
