// The viewer's video modes by mode letter ("0"-"3" text, "A"-"W" graphics): their geometry
// and memory layout, the choice of a mode for a picture, the letter of the BIOS's mode, and
// `select_mode`, which makes a letter current and builds its line address table.
#pragma once
#include <cstdint>

namespace vumex {

struct VideoModeRow {
  uint16_t width;           // pixels a line (text rows: bytes a text row)
  uint16_t height;          // lines (text: rows); 0 = from the BIOS when selected
  uint16_t bits_per_pixel;  // in one plane (text: 8)
  uint16_t planes_minus_1;
  uint16_t segment;
  uint16_t interleave;      // interleaved line banks minus one; FFFFh = unchained 360x480
};

inline constexpr uint16_t kUnchainedInterleave = 0xFFFF;
inline constexpr int kGraphicsLetters = 23;  // A-W
inline constexpr int kTextLetters = 4;       // 0-3

// 23 graphics rows for "A"-"W", then the 4 text rows for "0"-"3".
extern const VideoModeRow mode_table[kGraphicsLetters + kTextLetters];
// `MemoryOrganisation` of each graphics letter A-W (text letters take 0).
extern const uint8_t organisation_table[kGraphicsLetters];
// The mode's line in the help text: the near pointer of its text (0 for no mode letter).
uint16_t mode_description(uint16_t letter);
inline constexpr const char* kModeDescriptions[kGraphicsLetters + kTextLetters] = {
    "CGA 4 color",
    "PCjr/Tandy 16 color",
    "CGA 640x200 2 color",
    "EGA 640x200 16 color",
    "EGA 640x350 2 color",
    "EGA 640x350 4 color",
    "EGA 640x350 16 color",
    "Hercules 720x348 2 color",
    "Plantronics 16 color",
    "EGA 320x200 16 color",
    "AT&T/Toshiba 640x400 2 color",
    "VGA/MCGA 320x200 256 color",
    "VGA 640x480 16 color",
    "Hercules InColor 720x348 16 color",
    "VGA/MCGA 640x480 2 color",
    "EGA/VGA 800x600 2 color",
    "EGA/VGA 800x600 16 color",
    "S-VGA 640x400 256 color",
    "S-VGA 640x480 256 color",
    "S-VGA 800x600 256 color",
    "S-VGA 1024x768 2 color",
    "S-VGA 1024x768 16 color",
    "VGA 360x480 256 color",
    "40x25 16 color text",
    "80x25 16 color text",
    "80x25 B&W text",
    "EGA 80x43, VGA 80x50 16 color text",
};

// The values of the current mode (8-bit unless stated). Before the first selection they
// are those of mode C (one bit a pixel at B800h) with no letter current.
struct CurrentMode {
  uint8_t current_mode_letter = 0;
  uint8_t mode_bits = 1;
  uint8_t mode_planes_minus_1 = 0;
  uint8_t pixel_mask = 1;
  uint8_t bits_shift = 0;
  uint8_t pixels_per_byte = 8;
  uint8_t ppb_shift = 3;
  uint8_t colour_mask = 1;
  uint16_t ppb_mask = 7;
  uint16_t ppb_round_mask = 0xFFF8;
  uint16_t interleave = 1;
  uint16_t screen_bytes = 16192;  // 0 when the frame spans more than one 64 KB bank
  uint16_t line_table = 0;        // near pointer of the LineAddressTable
  uint16_t line_count = 0;        // entries in it
};

// One screen line (text: one text row); entry 0 is the bottom line.
struct LineAddress {
  uint16_t offset;
  uint16_t bank;
};

CurrentMode& current_mode();
// The line address table entry of screen line y (counted from the bottom).
LineAddress line_address(uint16_t y);
// Host view of the whole table (current_mode().line_count entries).
LineAddress* line_address_table();

bool is_mode_letter(uint16_t letter);
bool is_text_letter(uint16_t letter);
const VideoModeRow& mode_row(uint16_t letter);  // letter must be a mode letter

bool validate_mode_letter(uint16_t letter);
void select_mode(uint16_t letter);
void derive_pixel_values();
void build_line_table(uint16_t width, uint16_t height);
uint16_t choose_mode_for_picture(uint8_t bits_per_pixel, uint8_t planes_minus_1);
inline constexpr uint16_t kNoModeLetter = 0xFFFF;
uint16_t mode_letter_from_bios();
uint8_t current_bios_mode();
void int10_call(uint16_t ax, uint16_t bx, uint16_t cx, uint16_t dx);

}  // namespace vumex
