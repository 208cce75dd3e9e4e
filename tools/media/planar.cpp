/*
 * Turns images of one byte a pixel into packed bit planes, and palettes into 6-bit components.
 * planar_picture sizes and zeroes one buffer, then has pack_pixels write each line of each plane
 * straight into its place there.
 */
#include "tools/media/planar.h"

#include <cstring>

namespace media {

void pack_pixels(const uint8_t* values, size_t count, int bits, int shift, uint8_t* out) {
  std::memset(out, 0, (count * size_t(bits) + 7) / 8);
  const unsigned mask = (1u << bits) - 1;
  for (size_t x = 0; x < count; ++x) {
    const size_t bit = x * size_t(bits);
    // The widths 1, 2, 4 and 8 divide a byte, so no pixel straddles two. With bits 2, pixel 5
    // starts at bit 10: byte 1, shifted left by 8 - 2 - 2 = 4.
    out[bit / 8] |= uint8_t(((values[x] >> shift) & mask) << (8 - bits - int(bit % 8)));
  }
}

PlanarPicture planar_picture(const IndexedImage& image, int bits, int planes) {
  PlanarPicture picture;
  picture.width = image.width;
  picture.height = image.height;
  picture.bits = uint8_t(bits);
  picture.planes = uint8_t(planes);
  const size_t line = picture.line_bytes(), plane = picture.plane_bytes();
  picture.data.assign(plane * size_t(planes), 0);
  for (int k = 0; k < planes; ++k)
    for (int y = 0; y < image.height; ++y) {
      const uint8_t* row = &image.pixels[size_t(image.height - 1 - y) * image.width];
      pack_pixels(row, image.width, bits, k * bits, &picture.data[size_t(k) * plane + size_t(y) * line]);
    }
  return picture;
}

std::vector<uint8_t> dac_palette(const IndexedImage& image, int entries) {
  std::vector<uint8_t> dac;
  for (int i = 0; i < entries; ++i) {
    const Rgb8 c = image.palette[size_t(i)];
    dac.insert(dac.end(), {uint8_t(c.red >> 2), uint8_t(c.green >> 2), uint8_t(c.blue >> 2)});
  }
  return dac;
}

}  // namespace media
