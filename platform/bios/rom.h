// Where the system ROM keeps what programs may read (segment F000h).
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc::rom {

inline constexpr uint16_t kSegment = 0xF000;
inline constexpr uint16_t kVideoParameters = 0xF0A4;  // INT 1Dh: the 6845 parameter table
inline constexpr uint16_t kUpperFont8x8 = 0xF600;     // INT 1Fh: 8x8 glyphs of codes 80h-FFh
inline constexpr uint16_t kFont8x8 = 0xFA6E;          // 8x8 glyphs of codes 00h-7Fh
inline constexpr uint16_t kMakerName = 0xC000;        // the Tandy 1000's name (F000:C000)
inline constexpr uint16_t kToshibaMark = 0xE000;      // "T" and the model's four digits (FE00:0000)
inline constexpr uint16_t kModelByte = 0xFFFE;

inline constexpr uint8_t kModelPc = 0xFF;
inline constexpr uint8_t kModelXt = 0xFE;
inline constexpr uint8_t kModelPcjr = 0xFD;
inline constexpr uint8_t kModelAt = 0xFC;
inline constexpr uint8_t kModelPs2Model30 = 0xFA;

// The model byte of a machine profile: PC/XT class with CGA, MDA, Hercules and the 32 KB
// CGA-compatible cards (the AT&T 6300 answers as an XT), the PCjr its own, the Tandy 1000
// that of the PC, the PS/2 model 30 with MCGA, AT class with the Toshiba T3100, EGA, VGA
// and super-VGA cards (and without display).
uint8_t model_byte(DisplayCard card);

}  // namespace pc::rom
