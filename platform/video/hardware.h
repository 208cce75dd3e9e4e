// The display adapter of the profile as hardware: ports, video memory and beam timing.
//
// Cards and what they answer (each card's header has the details):
// - cga, plantronics, att, toshiba (cga.h): 6845 at 3D4h/3D5h, mode control 3D8h, colour
//   select 3D9h, status 3DAh; 16 KB at B800h mirrored over B800h-BFFFh, or 32 KB.
// - pcjr, tandy (pcjr.h): the 6845, status 3DAh and the video (gate) array with its palette;
//   the PCjr's screen in system RAM behind the page register 3DFh, the Tandy's 32 KB at B800h.
// - mda, hercules, incolor (hercules.h, incolor.h): 6845 at 3B4h/3B5h, mode control 3B8h,
//   status 3BAh (bit 7 never set on the MDA), configuration 3BFh; 4 KB at B000h mirrored up
//   to B7FFh, or 64 KB (two 32 KB pages), or the InColor's four planes of 64 KB.
// - ega, ega64, ega_mono, ega_multisync: sequencer 3C4h/3C5h, graphics controller 3CEh/3CFh,
//   attribute controller 3C0h, miscellaneous output 3C2h (write), input status 0 3C2h (read;
//   bit 4 is the switch selected by miscellaneous output bits 3-2: switch n = bit n of the
//   setting), CRT controller 3D4h/3D5h or 3B4h/3B5h by miscellaneous output bit 0, input
//   status 1 3DAh/3BAh. Write-only registers as on the real card: only CRT controller
//   0Ch-0Fh read back (10h/11h are the light pen); other register reads give FFh. No DAC:
//   the palette registers drive the display directly (EgaColour on an enhanced display in
//   350-line timing, IRGB in 200-line timing, video/intensity bits 3/4 on the monochrome
//   display). The enhanced colour display keeps its picture only at the 15.7 and 21.8 kHz
//   line rates of the EGA modes; the multisync display takes 15 to 36 kHz (the 480-line
//   set-up by hand).
// - vga, mcga and the super-VGA cards (svga.h): the EGA set, all readable, plus 3CCh (misc
//   read), 3CAh (feature read), DAC 3C6h-3C9h, write mode 3, chain-4, attribute 14h. The
//   MCGA also takes CGA mode control 3D8h and colour select 3D9h, which give the colours of
//   its CGA graphics modes through DAC entries 0-15.
// - vga-hercules: a VGA and a Hercules card; the Hercules card owns 3B4h-3BAh, 3BFh and
//   B000h-B7FFh, the VGA the rest. The display shows the card the BIOS equipment word
//   selects (bits 4-5 = 11b: the Hercules card).
//
// Miscellaneous output bit 1 enables CPU access to video memory; graphics controller 06h
// bits 3-2 choose the window (A000h 128 KB, A000h 64 KB, B000h 32 KB, B800h 32 KB).
// The attribute controller shows the overscan colour while index bit 5 (palette address
// source) is 0, as the real chip does: a BIOS writes 20h to 3C0h after loading palettes.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/video/ports.h"
#include "platform/video/video_ram.h"

namespace pc {

// The address range that the EGA/VGA-class cards decode (their window at A000h-BFFFh).
inline constexpr uint32_t kVideoWindowFirst = 0xA0000;
inline constexpr uint32_t kVideoWindowLast = 0xBFFFF;
inline constexpr uint8_t kEgaEnhancedSwitches = 0x09;  // EGA switch setting: enhanced colour display
inline constexpr uint8_t kEgaMonoSwitches = 0x0B;      // EGA switch setting: monochrome display

// Attaches the devices of the profile's cards (ports, memory pages, records). Call once per
// process, fresh or joined: the registers and video memory live in the shared machine record.
void install_display_hardware(Machine& m);

// The card the display shows: the profile's card, or on a machine with two cards the one
// the BIOS equipment word selects.
DisplayCard displayed_card(Machine& m);
// The video memory of one of the machine's cards.
VideoRam& video_ram_of(Machine& m, DisplayCard card);

// What the video BIOS may ask about a card.
uint32_t video_memory_bytes(const Machine& m);  // the profile's card; 0 without an adapter
uint32_t card_memory_bytes(DisplayCard card);
uint8_t ega_switch_setting(const Machine& m);   // EGA cards: the 4-bit switch setting, else 0
bool is_ega_vga_family(DisplayCard card);       // EGA, VGA, MCGA and the super-VGA cards
bool is_ega_card(DisplayCard card);             // the EGA profiles
bool is_cga_family(DisplayCard card);           // CGA and the CGA-compatible cards (PCjr, Tandy too)
bool is_mono_family(DisplayCard card);          // MDA, Hercules, InColor

// Vertical refresh of the current register settings, in PIT clocks per frame (for tests and
// the presenter; the status registers follow the same timing).
double refresh_period_clocks(Machine& m);
// The same with where in each frame the vertical retrace starts (frames start at clock 0).
struct RefreshTiming {
  double frame_clocks = 0;          // 0: no display
  double retrace_start_clocks = 0;  // from the frame's start
};
RefreshTiming refresh_timing(Machine& m);

}  // namespace pc
