// The renderer: turns an adapter's registers and video memory into the picture it shows at
// its native resolution, and a text mode into character cells. It reads nothing else (no
// BIOS variables), so modes programmed by hand show as they would on the card. (Which card
// a machine with two shows is the BIOS equipment word's choice: render_display, display.h.)
// The 6845 cards' renderers are in render_6845.cpp, the EGA/VGA one in render.cpp.
//
// EGA/VGA geometry comes from the CRT controller: width = (display end + 1) characters of
// 8 or 9 dots (graphics: 8 pixels, or 4 in 256-colour mode, attribute 10h bit 6); lines =
// vertical display end + 1, halved by double scan, one picture line per character row
// unless the row scan counter replaces address bit 13/14 (CGA/Hercules-style rows). Line
// pitch = offset register x 2 address counts; an address count fetches one byte of each
// plane (shifted left once in word mode, not shifted in byte or doubleword mode).
// EGA graphics with the plane pairs chained (graphics controller 06h bit 1, the 64 KB
// card's 640x350 modes) show at each address the byte of plane 0 or 1 chosen by address
// bit 0 as colour bit 0 and that of plane 2 or 3 as colour bit 2, as the CPU wrote them.
// Each line begins at the start address (or, below the line compare line, at address 0) and
// is moved left by the pel panning: 0-7 pixels, 0-8 in 9-dot text, 0-3 in 256 colours.
// The frame has the display's whole raster (by the sync polarities: 200, 350, 400 or 480
// scan lines): display lines short of it are followed by the overscan colour.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/video/cga.h"
#include "platform/video/display.h"
#include "platform/video/ega_vga.h"
#include "platform/video/hercules.h"
#include "platform/video/pcjr.h"

namespace pc {

// `frame_number` drives the blink of characters (every 16 frames) and cursor (every 8).
// `card` tells the CGA-compatible cards (cga.h) and MDA, Hercules and InColor apart; the
// PCjr renders from its pages of system RAM (`memory`: the address space), the Tandy from
// its own memory.
bool render_cga(const CgaRegs& r, const VideoRam& ram, DisplayCard card, uint64_t frame_number, Frame& out);
bool render_pcjr(const PcjrRegs& r, const uint8_t* memory, bool tandy, uint64_t frame_number, Frame& out);
bool render_mono(const MonoRegs& r, const VideoRam& ram, DisplayCard card, uint64_t frame_number, Frame& out);
bool render_ega_vga(const EgaVgaChips& c, const VideoRam& ram, uint64_t frame_number, Frame& out);

bool text_cga(const CgaRegs& r, const VideoRam& ram, DisplayCard card, TextScreen& out);
bool text_pcjr(const PcjrRegs& r, const uint8_t* memory, bool tandy, TextScreen& out);
bool text_mono(const MonoRegs& r, const VideoRam& ram, DisplayCard card, TextScreen& out);
bool text_ega_vga(const EgaVgaChips& c, const VideoRam& ram, TextScreen& out);

// 0x00RRGGBB of an EgaColour (six bits: secondary red, green, blue, red, green, blue).
uint32_t ega_colour_rgb(uint8_t v);
// 0x00RRGGBB of an IRGB colour number (0-15) as a CGA display shows it.
uint32_t irgb_rgb(uint8_t n);

}  // namespace pc
