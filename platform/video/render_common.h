// Pieces the renderers of the card families share (render.cpp, render_6845.cpp).
#pragma once
#include <cstdint>

#include "platform/video/display.h"

namespace pc::render_detail {

inline constexpr uint32_t kMaxWidth = 2048;
inline constexpr uint32_t kMaxHeight = 1536;
inline constexpr uint32_t kNormalGrey = 0xAAAAAA;
inline constexpr uint32_t kBrightWhite = 0xFFFFFF;

inline constexpr uint32_t kIrgb[16] = {0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA,
                                       0xAA5500, 0xAAAAAA, 0x555555, 0x5555FF, 0x55FF55, 0x55FFFF,
                                       0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

inline bool sane(uint32_t width, uint32_t height) {
  return width >= 8 && height >= 8 && width <= kMaxWidth && height <= kMaxHeight;
}

inline void size_frame(Frame& f, uint32_t width, uint32_t height) {
  f.width = uint16_t(width);
  f.height = uint16_t(height);
  f.pixels.assign(size_t(width) * height, 0);
}

inline bool blink_on(uint64_t frame) { return (frame >> 4 & 1) == 0; }
inline bool cursor_on(uint64_t frame) { return (frame >> 3 & 1) == 0; }

// All-ones for each set dot of a glyph byte, leftmost dot first.
struct DotMasks {
  uint32_t mask[256][8];
  constexpr DotMasks() : mask() {
    for (int b = 0; b < 256; ++b)
      for (int x = 0; x < 8; ++x) mask[b][x] = (b << x & 0x80) ? 0xFFFFFFFFu : 0u;
  }
};
inline constexpr DotMasks kDotMasks;

// One character cell line of a text mode into the frame.
inline void draw_cell_line(uint32_t* row, uint8_t glyph_bits, bool ninth, uint32_t cell_width, uint32_t fg,
                           uint32_t bg) {
  uint32_t diff = fg ^ bg;
  const uint32_t* mask = kDotMasks.mask[glyph_bits];
  for (uint32_t x = 0; x < 8; ++x) row[x] = bg ^ (diff & mask[x]);
  if (cell_width == 9) row[8] = ninth ? fg : bg;
}

// Each bit of a plane byte spread to the bottom bit of a nibble, leftmost pixel in the low
// nibble: four planes combine into the eight 4-bit pixel values of a byte with shifts.
struct PlaneSpread {
  uint32_t value[256];
  constexpr PlaneSpread() : value() {
    for (int b = 0; b < 256; ++b) {
      uint32_t v = 0;
      for (int i = 0; i < 8; ++i)
        if (b >> (7 - i) & 1) v |= 1u << (4 * i);
      value[b] = v;
    }
  }
};
inline constexpr PlaneSpread kPlaneSpread;

// The eight 4-bit pixels of the four plane bytes at p[0], p[step], p[2 step], p[3 step],
// leftmost in the low nibble.
inline uint32_t planar_pixels(const uint8_t* p, uint32_t step = 1) {
  return kPlaneSpread.value[p[0]] | kPlaneSpread.value[p[step]] << 1 | kPlaneSpread.value[p[2 * step]] << 2 |
         kPlaneSpread.value[p[3 * step]] << 3;
}

}  // namespace pc::render_detail
