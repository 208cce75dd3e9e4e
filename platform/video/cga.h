// The IBM Colour/Graphics Adapter: a 6845, the mode control and colour select registers,
// the status register and 16 KB of memory at B800h (mirrored over B800h-BFFFh).
#pragma once
#include <cstdint>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/video/crtc6845.h"
#include "platform/video/ports.h"
#include "platform/video/timing.h"
#include "platform/video/video_ram.h"

namespace pc {

inline constexpr uint32_t kCgaMemoryBytes = 16 * 1024;
inline constexpr uint32_t kCgaMemoryFirst = 0xB8000;
inline constexpr uint32_t kCgaMemoryLast = 0xBFFFF;

// Mode control register (3D8h) bits.
inline constexpr uint8_t kCgaMode80Columns = 0x01;
inline constexpr uint8_t kCgaModeGraphics = 0x02;
inline constexpr uint8_t kCgaModeMonochrome = 0x04;
inline constexpr uint8_t kCgaModeVideoOn = 0x08;
inline constexpr uint8_t kCgaMode640 = 0x10;
inline constexpr uint8_t kCgaModeBlink = 0x20;
// Colour select register (3D9h) bits.
inline constexpr uint8_t kCgaColourBackground = 0x0F;
inline constexpr uint8_t kCgaColourIntense = 0x10;
inline constexpr uint8_t kCgaColourPalette1 = 0x20;

struct CgaRegs {
  Crtc6845Regs crtc;
  uint8_t mode_control = 0;
  uint8_t colour_select = 0;
};
inline constexpr const char* kCgaRecord = "video.cga";

class CgaAdapter : public PortDevice, public MemoryDevice {
 public:
  CgaAdapter(Machine& m, CgaRegs& regs, VideoRam& ram)
      : MemoryDevice(kIsa8BitAccessNs), m_(m), r_(regs), ram_(ram), crtc_(regs.crtc) {}
  void attach();

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t next_change_clocks(uint16_t port) const override;
  uint8_t read8(uint32_t address) override { return ram_.bytes[address & (kCgaMemoryBytes - 1)]; }
  void write8(uint32_t address, uint8_t value) override { ram_.bytes[address & (kCgaMemoryBytes - 1)] = value; }

  double char_clock_hz() const;

 private:
  uint8_t status_at(uint64_t clocks) const;

  Machine& m_;
  CgaRegs& r_;
  VideoRam& ram_;
  Crtc6845 crtc_;
};

}  // namespace pc
