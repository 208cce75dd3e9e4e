// PCX pictures: the 128-byte header, run-length coded lines (each plane's part of a line
// coded on its own), and for 256 colours the palette trailer.
#pragma once
#include <cstdint>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

struct PcxOptions {
  int bits = 8;         // bits per pixel in a plane: 1 (with 1-4 planes), 2, 4 or 8 (one plane)
  int planes = 1;
  uint8_t version = 5;
  bool trailer = true;  // 8 bits: 0Ch and the 256 colours after the lines
  uint16_t x_min = 0, y_min = 0;
  uint16_t h_resolution = 0, v_resolution = 0;  // 0: the picture's size
};

// The whole file; the header's 16 colours are the image's first 16, bytes per line the
// plane line rounded up to an even count. Empty for a depth outside the list.
Bytes write_pcx(const IndexedImage& image, const PcxOptions& options);

}  // namespace media
