// The IBM Monochrome Display Adapter and the Hercules Graphics Card: a 6845 at 3B4h/3B5h,
// mode control 3B8h, status 3BAh and, on the Hercules card, the configuration switch 3BFh.
// The MDA has 4 KB at B000h (mirrored up to B7FFh); the Hercules card 64 KB in two 32 KB
// pages at B000h and B800h, the second answering only when 3BFh bit 1 allows it. The
// InColor card (incolor.h) is a Hercules card with four such planes and a palette.
#pragma once
#include <cstdint>

#include "platform/machine/device.h"
#include "platform/machine/machine.h"
#include "platform/video/crtc6845.h"
#include "platform/video/incolor.h"
#include "platform/video/ports.h"
#include "platform/video/timing.h"
#include "platform/video/video_ram.h"

namespace pc {

inline constexpr uint32_t kMdaMemoryBytes = 4 * 1024;
inline constexpr uint32_t kHerculesMemoryBytes = 64 * 1024;
inline constexpr uint32_t kHerculesPageBytes = 32 * 1024;

// Mode control register (3B8h) bits.
inline constexpr uint8_t kMonoModeGraphics = 0x02;  // Hercules, when 3BFh bit 0 allows it
inline constexpr uint8_t kMonoModeVideoOn = 0x08;
inline constexpr uint8_t kMonoModeBlink = 0x20;
inline constexpr uint8_t kMonoModePage1 = 0x80;     // Hercules, when 3BFh bit 1 allows it
// Configuration switch (3BFh) bits.
inline constexpr uint8_t kHerculesAllowGraphics = 0x01;
inline constexpr uint8_t kHerculesAllowPage1 = 0x02;
// Status register (3BAh) bits.
inline constexpr uint8_t kMonoStatusRetrace = 0x01;
inline constexpr uint8_t kMonoStatusVideo = 0x08;
inline constexpr uint8_t kMonoStatusVerticalSync = 0x80;  // Hercules only

struct MonoRegs {
  Crtc6845Regs crtc;
  uint8_t mode_control = 0;
  uint8_t config = 0;
  InColorRegs incolor;
};
inline constexpr const char* kMonoRecord = "video.mono";

class MonoAdapter : public PortDevice, public MemoryDevice {
 public:
  MonoAdapter(Machine& m, MonoRegs& regs, VideoRam& ram, DisplayCard card)
      : MemoryDevice(kIsa8BitAccessNs), m_(m), r_(regs), ram_(ram), crtc_(regs.crtc),
        hercules_(card != DisplayCard::mda), incolor_(card == DisplayCard::incolor) {}
  // Beside a colour card the monochrome card answers B000h-B7FFh only (its first page).
  void attach(bool beside_colour_card = false);

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t next_change_clocks(uint16_t port) const override;
  uint8_t read8(uint32_t address) override;
  void write8(uint32_t address, uint8_t value) override;
  // The memory is plain except in the InColor's graphics, where the plane logic acts on
  // every byte (and a span goes byte by byte).
  void write_span(uint32_t address, const uint8_t* data, uint32_t count) override;
  void fill_span(uint32_t address, uint8_t value, uint32_t count) override;

  bool graphics() const;
  uint32_t display_page_base() const;
  double char_clock_hz() const;

 private:
  // Offset in video memory of a CPU address, or -1 where the card does not answer.
  int32_t offset_of(uint32_t address) const;
  void store_span(uint32_t address, const uint8_t* data, uint8_t value, uint32_t count);
  uint8_t status_at(uint64_t clocks) const;

  Machine& m_;
  MonoRegs& r_;
  VideoRam& ram_;
  Crtc6845 crtc_;
  bool hercules_ = false;
  bool incolor_ = false;
};

}  // namespace pc
