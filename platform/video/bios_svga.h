// What the video BIOS knows of a super-VGA card: its own modes, how it moves the 64 KB
// window, its extension calls and the marks in its ROM. Each card's file defines its table.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/video/bios_modes.h"

namespace pc::vbios {

// The frames of the super-VGA modes.
enum class SvgaFormat : uint8_t {
  f640x350x256,
  f640x400x256,
  f640x480x256,
  f800x600x256,
  f800x600x16,
  f800x600x2,
  f1024x768x16,
  f1024x768x2,
};

struct SvgaMode {
  uint8_t number;  // the BIOS mode number
  SvgaFormat format;
};

struct SvgaBios {
  const char* rom_text;                          // the card's name in its ROM
  void (*mark_rom)(std::vector<uint8_t>& rom);   // further marks that programs look for, or null
  std::span<const SvgaMode> modes;
  // The extension registers after a mode set: `own_mode` for the card's own modes.
  void (*prepare)(Machine& m, bool own_mode);
  void (*select_bank)(Machine& m, uint8_t bank);  // the window at 64 KB bank `bank`
  bool (*extension)(Machine& m, Regs& r);         // INT 10h calls of its own (true: answered), or null
};

// The card's table; null for a card that is not a super-VGA card.
const SvgaBios* svga_bios(DisplayCard card);
// The mode of a super-VGA frame under a BIOS mode number.
void svga_mode_info(SvgaFormat format, uint8_t number, ModeInfo& out);
// Video memory the mode's frame takes (all four planes of a planar mode).
uint32_t svga_frame_bytes(SvgaFormat format);

}  // namespace pc::vbios
