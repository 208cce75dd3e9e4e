// The EGA, VGA and MCGA adapters (and the VGA core of the super-VGA cards), composed of the
// miscellaneous output register, sequencer, graphics controller, attribute controller,
// CRT controller and (VGA, MCGA) the DAC, over four planes of video memory at A000h-BFFFh.
#pragma once
#include <cstdint>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/video/attribute_controller.h"
#include "platform/video/dac.h"
#include "platform/video/graphics_controller.h"
#include "platform/video/misc_output.h"
#include "platform/video/ports.h"
#include "platform/video/sequencer.h"
#include "platform/video/svga.h"
#include "platform/video/timing.h"
#include "platform/video/vga_crtc.h"
#include "platform/video/video_ram.h"

namespace pc {

inline constexpr uint8_t kInputStatusSwitch = 0x10;  // input status 0 bit 4

struct EgaVgaState {
  MiscOutputRegs misc;
  SequencerRegs seq;
  GraphicsRegs gc;
  AttributeRegs ac;
  DacRegs dac;
  VgaCrtcRegs crtc;
  SvgaRegs svga;
  uint8_t switches = 0;  // EGA configuration switches
  // The MCGA's CGA-compatible mode control (3D8h) and colour select (3D9h), which give the
  // colours of its CGA graphics modes.
  uint8_t cga_mode = 0;
  uint8_t cga_colour = 0;
};
inline constexpr const char* kEgaVgaRecord = "video.egavga";

// The chips over one adapter state: what the adapter and the renderer both read.
struct EgaVgaChips {
  EgaVgaChips(EgaVgaState& s, DisplayCard card);
  EgaVgaState& state;
  DisplayCard card;
  bool vga;             // VGA-class (readable registers, DAC, chain-4); false on the EGA
  uint32_t memory_bytes;
  uint32_t plane_bytes;
  MiscOutput misc;
  Sequencer seq;
  GraphicsController gc;
  AttributeController ac;
  Dac dac;
  VgaCrtc crtc;
  SuperVga svga;
};

// Beam timing from the CRT controller, sequencer and clock select.
struct VgaTiming {
  bool programmed = false;   // false: the registers hold no timing yet (a default is used)
  double line_clocks = 0;    // PIT clocks
  double frame_clocks = 0;
  uint32_t lines = 0;
  uint32_t display_lines = 0;
  double display_fraction = 0;
  uint32_t retrace_start = 0;
  uint32_t retrace_lines = 0;
};
VgaTiming vga_timing(const EgaVgaChips& c);
// Whether the display keeps its picture at the timing's line rate: the EGA's enhanced
// colour display takes the 15.7 and 21.8 kHz of the EGA modes only, its multisync display
// 15 to 36 kHz; the others take what their cards send.
bool display_keeps_sync(const EgaVgaChips& c, const VgaTiming& t);

// Odd/even addressing: address bit 0 picks the plane of a pair and the plane offset keeps
// the even address. With 16 KB planes (a 64 KB EGA) address bit 14 takes the place of bit 0,
// so that the pair holds 32 KB. The CPU side and the display both address the pairs so.
inline uint32_t odd_even_plane_offset(uint32_t address, uint32_t plane_bytes) {
  uint32_t offset = address & ~1u;
  if (plane_bytes <= 0x4000) offset |= address >> 14 & 1;
  return offset & (plane_bytes - 1);
}

class EgaVgaAdapter : public PortDevice, public MemoryDevice {
 public:
  EgaVgaAdapter(Machine& m, EgaVgaState& state, VideoRam& ram, DisplayCard card)
      : m_(m), s_(state), ram_(ram), c_(state, card) {
    set_access_ns(c_.vga ? kIsa16BitAccessNs : kIsa8BitAccessNs);
  }
  void attach();

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t next_change_clocks(uint16_t port) const override;
  uint8_t read8(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  // A span that lies whole inside the window is written in one pass, in every register
  // state, with the memory the byte writes give (a span that leaves the window goes byte by
  // byte). The plain write to every plane is a copy or a fill.
  void write_span(uint32_t address, const uint8_t* data, uint32_t count) override;
  void fill_span(uint32_t address, uint8_t value, uint32_t count) override;

  const EgaVgaChips& chips() const { return c_; }

 private:
  int32_t window_offset(uint32_t address) const;
  // The window offset of a span's first byte when the whole span lies inside the window, else -1.
  int32_t span_offset(uint32_t address, uint32_t count) const;
  void store_writes(uint32_t first, const uint8_t* data, uint8_t value, uint32_t count);
  uint8_t input_status_1();
  struct TimingCache;
  uint8_t status_at(uint64_t clocks) const;
  static uint8_t status_at(const VgaTiming& t, uint64_t clocks);
  static uint8_t status_at(const TimingCache& t, uint64_t clocks);
  const TimingCache& timing() const;
  uint8_t input_status_0() const;
  bool crtc_port(uint16_t port, uint16_t colour, uint16_t mono) const;

  Machine& m_;
  EgaVgaState& s_;
  VideoRam& ram_;
  EgaVgaChips c_;
  // The beam timing and the registers it was worked out from (see timing()), and the last
  // status worked out from it.
  struct TimingCache {
    bool valid = false;
    uint8_t misc = 0;
    uint8_t clocking = 0;
    uint8_t crtc[kCrtcRegisters] = {};
    VgaTiming timing;
    mutable bool status_known = false;
    mutable uint8_t status = 0;
    mutable uint64_t status_clocks = 0;
  };
  mutable TimingCache timing_cache_;
};

}  // namespace pc
