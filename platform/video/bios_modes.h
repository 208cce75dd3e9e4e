// The video BIOS's mode table: for every mode of every adapter family the register values it
// loads (the 6845 values and mode/colour ports of CGA and MDA, or the sequencer, CRT
// controller, graphics controller, attribute controller and miscellaneous output of EGA, VGA
// and MCGA), the geometry and the BIOS data area values the mode set leaves.
#pragma once
#include <cstdint>

#include "platform/machine/profile.h"

namespace pc::vbios {

// Which BIOS answers: the families differ in ports, modes and functions.
enum class Family : uint8_t { none, mono, cga, ega, mcga, vga };
Family family_of(DisplayCard card);
bool is_vga_class(DisplayCard card);  // vga and the super-VGA cards

// How the BIOS reaches a pixel or a character cell of the mode.
enum class Layout : uint8_t {
  text,       // character/attribute words
  cga4,       // 2 bits a pixel, line y in bank y mod `banks` (8 KB apart), 80 bytes a line
  cga2,       // 1 bit a pixel, interleaved as cga4
  cga16,      // 4 bits a pixel (the left pixel in the high nibble), interleaved as cga4
  planar,     // four planes through map mask and graphics controller (also 2-colour modes)
  linear256,  // one byte a pixel at A000h (mode 13h)
  banked256,  // one byte a pixel, 64 KB window at A000h over a larger frame
};

// The standard 64-byte video parameter record of EGA/VGA BIOSes.
struct VgaParams {
  uint8_t columns = 0;
  uint8_t rows_minus_1 = 0;
  uint8_t char_height = 0;
  uint16_t page_bytes = 0;
  uint8_t seq[4] = {};    // sequencer registers 1-4
  uint8_t misc = 0;       // miscellaneous output
  uint8_t crtc[25] = {};  // CRT controller 00h-18h
  uint8_t attr[20] = {};  // attribute controller 00h-13h
  uint8_t gc[9] = {};     // graphics controller 00h-08h
};
inline constexpr uint32_t kVgaParamsBytes = 64;
// The record in its ROM byte order (64 bytes).
void serialise_params(const VgaParams& p, uint8_t out[kVgaParamsBytes]);

struct ModeInfo {
  uint8_t mode = 0;
  Layout layout = Layout::text;
  uint16_t width = 0;       // pixels (graphics) or character columns (text)
  uint16_t height = 0;      // pixel lines (graphics) or character rows (text)
  uint8_t columns = 0;      // BIOS columns (0040:004A)
  uint8_t rows = 0;         // BIOS rows (0040:0084 + 1)
  uint8_t char_height = 0;  // 0040:0085
  uint16_t segment = 0;     // video memory segment
  uint16_t page_bytes = 0;  // 0040:004C
  uint8_t pages = 1;
  uint16_t colours = 0;     // colours the mode shows (2, 4, 16, 256)
  uint8_t bits_per_pixel = 0;
  uint8_t banks = 2;        // cga layouts: interleaved 8 KB banks of lines (2 or 4)
  bool banked = false;      // planar: a plane of the frame is larger than the 64 KB window
  bool card_mode = false;   // one of a super-VGA card's own modes
  uint8_t scan_lines = 0;   // 0 = 200, 1 = 350, 2 = 400, 3 = 480 (state information)
  uint8_t mode_control = 0; // CGA-style mode control (3D8h/3B8h and its copy 0040:0065)
  uint8_t colour_select = 0;// CGA colour select (3D9h, copy 0040:0066)
  bool mono = false;        // CRT controller at 3B4h
  // 6845 cards: the 16 CRT controller registers.
  uint8_t crtc6845[16] = {};
  // EGA/VGA/MCGA: the register record.
  VgaParams vga;
};

// The mode `mode` (bit 7 clear) of `card`; false when the card has no such mode (or its
// frame does not fit the card's memory). `vga_scan_select` (0 200, 1 350, 2 400 lines)
// picks the VGA text-mode variant.
bool find_mode(DisplayCard card, uint8_t mode, uint8_t vga_scan_select, ModeInfo& out);
// Bytes a line of a graphics mode takes (in each plane of a planar mode).
uint32_t line_bytes(const ModeInfo& info);

// Modes written into the ROM's video parameter table (in this order), per family.
inline constexpr uint8_t kParamTableModes[] = {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07,
                                               0x0D, 0x0E, 0x0F, 0x10, 0x11, 0x12, 0x13};

}  // namespace pc::vbios
