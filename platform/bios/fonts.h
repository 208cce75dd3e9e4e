// The character fonts of the system and video ROMs: code page 437, 256 glyphs each, one byte
// per scan line, bit 7 the leftmost dot.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr int kFontGlyphs = 256;

extern const uint8_t kFont8x8[kFontGlyphs * 8];    // CGA character set, ROM 8x8 font
extern const uint8_t kFont8x14[kFontGlyphs * 14];  // EGA text font
extern const uint8_t kFont8x16[kFontGlyphs * 16];  // VGA/MCGA text font

}  // namespace pc
