// The display adapter of the profile as hardware: ports, video memory and beam timing.
//
// Cards and what they answer:
// - cga: 6845 at 3D4h/3D5h, mode control 3D8h, colour select 3D9h, status 3DAh, 16 KB at
//   B800h mirrored over B800h-BFFFh.
// - mda: 6845 at 3B4h/3B5h, mode control 3B8h, status 3BAh (bit 7 never set), 4 KB at B000h
//   mirrored over B000h-B7FFh.
// - hercules: as mda plus configuration 3BFh (bit 0 allows graphics, bit 1 maps the second
//   page at B800h), status bit 7 set during vertical sync, 64 KB (two 32 KB pages).
// - ega, ega64, ega_mono: sequencer 3C4h/3C5h, graphics controller 3CEh/3CFh, attribute
//   controller 3C0h, miscellaneous output 3C2h (write), input status 0 3C2h (read; bit 4 is
//   the switch selected by miscellaneous output bits 3-2: switch n = bit n of the setting),
//   CRT controller 3D4h/3D5h or 3B4h/3B5h by miscellaneous output bit 0, input status 1
//   3DAh/3BAh. Write-only registers as on the real card: only CRT controller 0Ch-0Fh read
//   back (10h/11h are the light pen); other register reads give FFh. No DAC: the palette
//   registers drive the display directly (EgaColour on an enhanced display in 350-line
//   timing, IRGB in 200-line timing, video/intensity bits 3/4 on the monochrome display).
// - vga, mcga and the super-VGA cards: the EGA set, all readable, plus 3CCh (misc read),
//   3CAh (feature read), DAC 3C6h-3C9h, write mode 3, chain-4, attribute 14h.
//   paradise: graphics controller 09h (window base in 4 KB units), 0Fh (05h unlocks 09h).
//   ati: extended registers at index port kAtiExtendedPort / data +1; index B2h bits 1-4
//   are the 64 KB bank. trident: sequencer 0Bh (read: chip id, switches to new mode;
//   write: old mode), 0Eh in new mode = bank xor 02h (bits 0-3). tseng: 3CDh segment
//   select (bits 0-3 write bank, 4-7 read bank); 3BFh/3D8h take the extension key.
//
// Miscellaneous output bit 1 enables CPU access to video memory; graphics controller 06h
// bits 3-2 choose the window (A000h 128 KB, A000h 64 KB, B000h 32 KB, B800h 32 KB).
// The attribute controller shows the overscan colour while index bit 5 (palette address
// source) is 0, as the real chip does: a BIOS writes 20h to 3C0h after loading palettes.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/video/ports.h"

namespace pc {

// The address range that the EGA/VGA-class cards decode (their window at A000h-BFFFh).
inline constexpr uint32_t kVideoWindowFirst = 0xA0000;
inline constexpr uint32_t kVideoWindowLast = 0xBFFFF;
inline constexpr uint8_t kEgaEnhancedSwitches = 0x09;  // EGA switch setting: enhanced colour display
inline constexpr uint8_t kEgaMonoSwitches = 0x0B;      // EGA switch setting: monochrome display

// Attaches the devices of `m.profile().card` (ports, memory pages, records). Call once per
// process, fresh or joined: the registers and video memory live in the shared machine record.
void install_display_hardware(Machine& m);

// What the video BIOS may ask about the card.
uint32_t video_memory_bytes(const Machine& m);  // 0 without an adapter
uint8_t ega_switch_setting(const Machine& m);   // EGA cards: the 4-bit switch setting, else 0
bool is_ega_vga_family(DisplayCard card);       // EGA, VGA, MCGA and the super-VGA cards
bool is_super_vga(DisplayCard card);

// Vertical refresh of the current register settings, in PIT clocks per frame (for tests and
// the presenter; the status registers follow the same timing).
double refresh_period_clocks(Machine& m);

}  // namespace pc
