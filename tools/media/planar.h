// Pixel data in the layouts the picture files store: packed bits, bit planes, and the
// viewer's picture buffer (planes one after another, each plane's lines bottom line first).
#pragma once
#include <cstddef>
#include <cstdint>
#include <vector>

#include "tools/picture_builder/picture_builder.h"

namespace media {

using picture_builder::IndexedImage;
using vun::Rgb8;

// The 16 colours of the EGA's default palette.
inline constexpr Rgb8 kEgaColours[16] = {{0, 0, 0},       {0, 0, 170},     {0, 170, 0},    {0, 170, 170},
                                         {170, 0, 0},     {170, 0, 170},   {170, 85, 0},   {170, 170, 170},
                                         {85, 85, 85},    {85, 85, 255},   {85, 255, 85},  {85, 255, 255},
                                         {255, 85, 85},   {255, 85, 255},  {255, 255, 85}, {255, 255, 255}};

// Packs `count` colour values at `bits` bits a pixel (1, 2, 4 or 8), the leftmost pixel in the
// high-order bits, taking bits `shift` … `shift` + `bits` − 1 of each value. `out` receives
// (count × bits + 7) ÷ 8 bytes; the unused low bits of the last byte are 0.
void pack_pixels(const uint8_t* values, size_t count, int bits, int shift, uint8_t* out);

// Pictures as the viewer's PIC and clip files hold them: plane k holds bits k × bits …
// (k + 1) × bits − 1 of each colour; each line is (bits × width + 7) ÷ 8 bytes; the bottom
// line of the picture comes first; the planes follow each other without a gap.
struct PlanarPicture {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t bits = 8;    // bits of one pixel within one plane
  uint8_t planes = 1;  // planes × bits is 1 to 8
  std::vector<uint8_t> data;

  size_t line_bytes() const { return (size_t(bits) * width + 7) / 8; }
  size_t plane_bytes() const { return line_bytes() * height; }
};

PlanarPicture planar_picture(const IndexedImage& image, int bits, int planes);

// 6-bit DAC values (each 8-bit component shifted right by 2) of the first `entries` colours.
std::vector<uint8_t> dac_palette(const IndexedImage& image, int entries);

}  // namespace media
