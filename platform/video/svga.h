// The super-VGA cards: what each adds to the VGA core. Every card has a file of its own with
// its registers (the chip class here), its BIOS modes, bank routine, extension BIOS calls
// and ROM marks (its `SvgaBios`, bios_svga.h):
// - paradise.h: Paradise (512 KB) and the same card with 256 KB.
// - ati.h: ATI, extended registers behind the index port its ROM names.
// - trident.h: Trident 8900, the bank in the "new" sequencer registers.
// - tseng.h: Tseng ET4000, segment select 3CDh with read and write banks.
// - video7.h: Video 7 (with its extension BIOS) and the Video 7 chip alone.
// - orchid.h: ORCHID/GENOA, bank register 3CDh.
// SuperVga puts the card's hooks in front of the standard chips: the adapter asks it first
// for its sequencer, graphics controller and CRT controller indexes and its own ports.
#pragma once
#include <cstdint>

#include "platform/machine/profile.h"
#include "platform/video/ati.h"
#include "platform/video/misc_output.h"
#include "platform/video/orchid.h"
#include "platform/video/paradise.h"
#include "platform/video/trident.h"
#include "platform/video/tseng.h"
#include "platform/video/video7.h"

namespace pc {

struct SvgaRegs {
  ParadiseRegs paradise;
  AtiRegs ati;
  TridentRegs trident;
  TsengRegs tseng;
  Video7Regs video7;
  OrchidRegs orchid;
};

bool is_super_vga(DisplayCard card);
// The card's video memory (super-VGA cards only).
uint32_t super_vga_memory_bytes(DisplayCard card);

class SuperVga {
 public:
  SuperVga(SvgaRegs& regs, DisplayCard card, const MiscOutputRegs& misc, const uint8_t* crtc)
      : r_(regs), card_(card), misc_(misc), crtc_(crtc) {}
  // Register hooks: true when the card claims the index (the standard chip then stays out).
  bool seq_write(uint8_t index, uint8_t value);
  bool seq_read(uint8_t index, uint8_t& value);
  bool gc_write(uint8_t index, uint8_t value);
  bool gc_read(uint8_t index, uint8_t& value);
  bool crtc_read(uint8_t index, uint8_t& value) const;
  // The card's own ports (ATI extended registers, 3CDh, the Tseng key).
  bool claims_port(uint16_t port) const;
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);

  // Where the window starts in the card's memory: bytes of the linear frame (chain-4) or of
  // each plane.
  uint32_t write_base() const;
  uint32_t read_base() const;

 private:
  SvgaRegs& r_;
  DisplayCard card_;
  const MiscOutputRegs& misc_;
  const uint8_t* crtc_;  // the CRT controller's registers (Video 7's identification)
};

}  // namespace pc
