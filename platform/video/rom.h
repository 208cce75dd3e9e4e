// The video ROM of each card: at C000h on EGA, VGA and the super-VGA cards (AA55h, size,
// entry, the card's marks, its fonts and tables), none on CGA, MDA and Hercules (their
// BIOS is part of the system ROM). The MCGA keeps its fonts and tables in the system ROM
// area at E000h and shows no option ROM at C000h.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc::vbios {

inline constexpr uint16_t kVideoRomSegment = 0xC000;
inline constexpr uint16_t kMcgaTablesSegment = 0xE000;

// Offsets of the tables inside the ROM segment (a super-VGA card's own marks: its file).
inline constexpr uint16_t kRomIbmMarkOffset = 0x001E;
inline constexpr uint16_t kRomFunctionalityOffset = 0x0100;
inline constexpr uint16_t kRomSavePointerOffset = 0x0120;
inline constexpr uint16_t kRomSecondarySaveOffset = 0x0140;
inline constexpr uint16_t kRomAlternate9x14Offset = 0x0160;
inline constexpr uint16_t kRomAlternate9x16Offset = 0x0162;
inline constexpr uint16_t kRomParamTableOffset = 0x0200;
inline constexpr uint16_t kRomFont8x8Offset = 0x0800;
inline constexpr uint16_t kRomFont8x14Offset = 0x1000;
inline constexpr uint16_t kRomFont8x16Offset = 0x2000;

// The segment that holds the card's fonts and tables, 0 when it has none.
uint16_t tables_segment(DisplayCard card);
// True when the card answers at C000:0000 with AA55h.
bool has_option_rom(DisplayCard card);
// Writes the card's ROM (or, without one, leaves C000h reading as an empty socket).
void write_video_rom(Machine& m);

// The static functionality table of INT 10h AH=1Bh (16 bytes) for a card.
void static_functionality(DisplayCard card, uint8_t out[16]);

}  // namespace pc::vbios
