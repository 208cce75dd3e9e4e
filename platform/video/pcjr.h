// The IBM PCjr's video gate array and the Tandy 1000's video array: a 6845 at 3D4h/3D5h,
// status at 3DAh (reading it also resets the PCjr's address/data flip-flop) and a small
// register array with a 16-entry palette of IRGB colour numbers.
// - pcjr: the array is written through 3DAh (address, then data). Registers: 00h mode
//   control 1 (bit 0 high bandwidth, 1 graphics, 2 black and white, 3 video on, 4 16-colour
//   graphics), 01h palette mask, 02h border, 03h mode control 2 (bit 1 blink, bit 3
//   two-colour graphics), 10h-1Fh palette. Its screen is in system RAM: the page register
//   3DFh holds the CRT page (bits 0-2, the 16 KB page the display reads), the CPU page
//   (bits 3-5, the page that appears at B800h) and the video address mode (bits 6-7: 00
//   text, 01 graphics in two 8 KB banks, 11 graphics in four, with 32 KB pages whose bit 0
//   is ignored). The BIOS keeps a copy in 0040:008A.
// - tandy: CGA mode control 3D8h and colour select 3D9h, the array's index written to 3DAh
//   and its data to 3DEh: 01h palette mask, 02h border, 03h mode control (bit 4 16-colour
//   graphics), 10h-1Fh palette; 32 KB of its own at B800h, four 8 KB banks in graphics with
//   four-line character rows. Its palette follows the CGA colour logic.
// The 16-colour mode (BIOS mode 9) shows 320x200 at 4 bits a pixel, the left pixel in the
// high nibble, 160 bytes a line in four banks.
#pragma once
#include <cstdint>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/video/crtc6845.h"
#include "platform/video/ports.h"
#include "platform/video/timing.h"
#include "platform/video/video_ram.h"

namespace pc {

// Array registers.
inline constexpr uint8_t kArrayModeControl1 = 0x00;  // PCjr
inline constexpr uint8_t kArrayPaletteMask = 0x01;
inline constexpr uint8_t kArrayBorder = 0x02;
inline constexpr uint8_t kArrayModeControl2 = 0x03;  // PCjr mode control 2, Tandy mode control
inline constexpr uint8_t kArrayPalette = 0x10;
inline constexpr uint8_t kArrayRegisters = 0x20;
// PCjr mode control 1 bits.
inline constexpr uint8_t kPcjrHighBandwidth = 0x01;
inline constexpr uint8_t kPcjrGraphics = 0x02;
inline constexpr uint8_t kPcjrBlackWhite = 0x04;
inline constexpr uint8_t kPcjrVideoOn = 0x08;
inline constexpr uint8_t kPcjr16Colours = 0x10;
// PCjr mode control 2 bits.
inline constexpr uint8_t kPcjrBlink = 0x02;
inline constexpr uint8_t kPcjrTwoColours = 0x08;
// Tandy mode control (array register 03h).
inline constexpr uint8_t kTandy16Colours = 0x10;
// Page register (3DFh).
inline constexpr uint8_t kPcjrCrtPageMask = 0x07;
inline constexpr uint8_t kPcjrCpuPageShift = 3;
inline constexpr uint8_t kPcjrAddressModeShift = 6;
inline constexpr uint8_t kPcjrText = 0;
inline constexpr uint8_t kPcjrTwoBanks = 1;
inline constexpr uint8_t kPcjrFourBanks = 3;
inline constexpr uint32_t kPcjrPageBytes = 16 * 1024;
inline constexpr uint32_t kTandyMemoryBytes = 32 * 1024;

struct PcjrRegs {
  Crtc6845Regs crtc;
  uint8_t array_index = 0;
  bool array_data_next = false;  // PCjr: the next write to 3DAh is data
  uint8_t array[kArrayRegisters] = {};
  uint8_t page = 0;              // PCjr 3DFh
  uint8_t mode_control = 0;      // Tandy 3D8h
  uint8_t colour_select = 0;     // Tandy 3D9h
};
inline constexpr const char* kPcjrRecord = "video.pcjr";

// Where the PCjr's display and CPU pages lie in system RAM, from the page register.
struct PcjrPages {
  uint32_t crt_base = 0;   // linear address of what the display reads
  uint32_t cpu_base = 0;   // linear address of what B800h shows
  uint32_t bytes = 0;      // 16 KB, or 32 KB in the four-bank graphics mode
  uint8_t address_mode = 0;
};
PcjrPages pcjr_pages(uint8_t page_register);

class PcjrAdapter : public PortDevice, public MemoryDevice {
 public:
  PcjrAdapter(Machine& m, PcjrRegs& regs, VideoRam& ram, bool tandy)
      : MemoryDevice(kIsa8BitAccessNs), m_(m), r_(regs), ram_(ram), crtc_(regs.crtc), tandy_(tandy) {}
  void attach();

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t next_change_clocks(uint16_t port) const override;
  uint8_t read8(uint32_t address) override { return *byte_at(address); }
  void write8(uint32_t address, uint8_t value) override { *byte_at(address) = value; }
  // Both windows are plain memory: the Tandy's own 32 KB, the PCjr's CPU page of system RAM
  // (wrapping within the page as its bytes do).
  void write_span(uint32_t address, const uint8_t* data, uint32_t count) override;
  void fill_span(uint32_t address, uint8_t value, uint32_t count) override;

  double char_clock_hz() const;

 private:
  // What B800h shows: the host memory of the window, which wraps every `mask + 1` bytes.
  struct Window {
    uint8_t* base;
    uint32_t mask;
  };
  Window window() const;
  uint8_t* byte_at(uint32_t address) const;

  Machine& m_;
  PcjrRegs& r_;
  VideoRam& ram_;
  Crtc6845 crtc_;
  bool tandy_ = false;
};

}  // namespace pc
