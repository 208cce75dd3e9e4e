// The Video 7 super-VGA chip (512 KB), on `video7` with the Video 7 extension BIOS and on
// `v7chip` without it:
// - sequencer 06h unlocks the extension registers (sequencer 80h-FFh): EAh enables them,
//   any other value (AEh) disables them; it reads 1 while they are enabled, else 0;
// - CRT controller 1Fh, the identification, reads CRT controller 0Ch xor EAh;
// - the 64 KB bank of the window: bit 0 from sequencer F9h bit 0, bit 1 from the
//   miscellaneous output's bit 5, bits 2-3 from sequencer F6h bits 2-3 (writes) and bits
//   0-1 (reads). It applies to the linear frame and to each plane alike, while sequencer
//   FCh bit 1 (extended addressing) is set; the BIOS sets it in the card's own modes.
// The extension BIOS answers INT 10h AX=6F00h with BX 5637h ("V7"), AX=6F07h with the
// memory (AH bits 0-6 in 256 KB units, bit 7 VRAM) and sets its modes with AX=6F05h BL=mode:
// 62h 800x600x16, 63h 1024x768x2, 65h 1024x768x16, 66h 640x400x256, 67h 640x480x256,
// 69h 800x600x256. The chip alone has one BIOS mode, 64h (800x600x16).
#pragma once
#include <cstdint>

#include "platform/video/misc_output.h"

namespace pc {

inline constexpr uint8_t kV7EnableIndex = 0x06;
inline constexpr uint8_t kV7Enable = 0xEA;
inline constexpr uint8_t kV7Disable = 0xAE;
inline constexpr uint8_t kV7IdIndex = 0x1F;           // CRT controller
inline constexpr uint8_t kV7IdXor = 0xEA;
inline constexpr uint8_t kV7BankIndex = 0xF6;
inline constexpr uint8_t kV7PageIndex = 0xF9;
inline constexpr uint8_t kV7CompatibilityIndex = 0xFC;
inline constexpr uint8_t kV7ExtendedAddressing = 0x02;  // FCh bit 1
inline constexpr uint8_t kV7FirstExtension = 0x80;
inline constexpr uint8_t kMiscPageBit = 0x20;         // miscellaneous output bit 5

struct Video7Regs {
  bool enabled = false;
  uint8_t ext[128] = {};  // sequencer 80h-FFh
};

class Video7Chip {
 public:
  Video7Chip(Video7Regs& regs, const MiscOutputRegs& misc, const uint8_t* crtc)
      : r_(regs), misc_(misc), crtc_(crtc) {}
  bool seq_write(uint8_t index, uint8_t value);
  bool seq_read(uint8_t index, uint8_t& value) const;
  bool crtc_read(uint8_t index, uint8_t& value) const;
  uint32_t write_base() const { return base(uint8_t(r_.ext[kV7BankIndex - kV7FirstExtension] >> 2)); }
  uint32_t read_base() const { return base(r_.ext[kV7BankIndex - kV7FirstExtension]); }

 private:
  uint32_t base(uint8_t high_bits) const;
  Video7Regs& r_;
  const MiscOutputRegs& misc_;
  const uint8_t* crtc_;
};

namespace vbios {
struct SvgaBios;
extern const SvgaBios kVideo7Bios;
extern const SvgaBios kV7ChipBios;
}  // namespace vbios

}  // namespace pc
