// The IBM Colour/Graphics Adapter and the CGA-compatible cards with 32 KB: a 6845, the mode
// control and colour select registers, the status register and memory at B800h.
// - cga: 16 KB, mirrored over B800h-BFFFh.
// - plantronics: 32 KB; register 3DDh bit 4 shows 320x200 in 16 colours as two 2-bit planes
//   (CGA 320x200 layout each) at B800h and BC00h, plane 0 giving colour bits 0-1; and with
//   the 80-column bandwidth (3D8h bit 0) in 320-pixel graphics it shows 320x200 in 16 colours
//   at 4 bits a pixel (the 32 KB set-up of four 8 KB banks).
// - att, toshiba: 32 KB, with the BIOS's 640x400 two-colour mode (40h, 74h).
// In graphics the 6845's row scan picks the 8 KB bank: bit 0 as address bit 13 and, with
// 32 KB, bit 1 as address bit 14 (four banks of lines with four-line character rows).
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
inline constexpr uint32_t kCga32kMemoryBytes = 32 * 1024;
inline constexpr uint32_t kCgaMemoryFirst = 0xB8000;
inline constexpr uint32_t kCgaMemoryLast = 0xBFFFF;
inline constexpr uint32_t kCgaBankBytes = 0x2000;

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
// Plantronics mode register (3DDh) bits.
inline constexpr uint8_t kPlantronics16Colours = 0x10;

struct CgaRegs {
  Crtc6845Regs crtc;
  uint8_t mode_control = 0;
  uint8_t colour_select = 0;
  uint8_t plantronics = 0;  // 3DDh
};
inline constexpr const char* kCgaRecord = "video.cga";

// Video memory of a CGA-compatible card.
uint32_t cga_memory_bytes(DisplayCard card);
// The colour numbers (IRGB) of the four pixel values of the 320x200 four-colour mode, as the
// mode control (palette 2 with the monochrome bit) and colour select registers give them.
void cga_four_colours(uint8_t mode_control, uint8_t colour_select, uint8_t out[4]);
// The 6845 character clock of a CGA-style card: the 80-column bandwidth doubles it.
double cga_char_clock_hz(uint8_t mode_control);

class CgaAdapter : public PortDevice, public MemoryDevice {
 public:
  CgaAdapter(Machine& m, CgaRegs& regs, VideoRam& ram, DisplayCard card)
      : MemoryDevice(kIsa8BitAccessNs), m_(m), r_(regs), ram_(ram), crtc_(regs.crtc), card_(card),
        mask_(cga_memory_bytes(card) - 1) {}
  void attach();

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t next_change_clocks(uint16_t port) const override;
  uint8_t read8(uint32_t address) override { return ram_.bytes[address & mask_]; }
  void write8(uint32_t address, uint8_t value) override { ram_.bytes[address & mask_] = value; }
  // The memory is plain: a span is one copy (or two where it wraps round the mirror).
  void write_span(uint32_t address, const uint8_t* data, uint32_t count) override {
    store_wrapped(ram_.bytes, mask_, address, data, 0, count);
  }
  void fill_span(uint32_t address, uint8_t value, uint32_t count) override {
    store_wrapped(ram_.bytes, mask_, address, nullptr, value, count);
  }

  double char_clock_hz() const { return cga_char_clock_hz(r_.mode_control); }

 private:
  Machine& m_;
  CgaRegs& r_;
  VideoRam& ram_;
  Crtc6845 crtc_;
  DisplayCard card_;
  uint32_t mask_;
};

// The status register of the colour 6845 cards (3DAh): display inactive, vertical retrace;
// and the first clock after `now_clocks` at which it reads differently.
uint8_t colour_6845_status(const Crtc6845& crtc, double char_clock_hz, uint64_t now_clocks);
uint64_t colour_6845_next_change(const Crtc6845& crtc, double char_clock_hz, uint64_t now_clocks);

}  // namespace pc
