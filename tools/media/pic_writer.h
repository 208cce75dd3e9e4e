// PIC picture files: header, the palette block's data, then the planes raw or in PicBlocks.
#pragma once
#include <cstdint>
#include <vector>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

struct PicOptions {
  uint8_t mode_letter = 0;            // header byte 12: the mode letter the picture asks for
  int16_t scroll_x = 0, scroll_y = 0;  // header x and y
  uint8_t palette_type = 0;           // 0 none; 1-5 the viewer's palette block types
  Bytes palette_data;                 // stored as given (6-bit DAC values for types 4 and 5)
  bool raw = false;                   // block count 0 and raw planes
  size_t block_bytes = 8192;          // largest piece of a plane one block codes
};

// The whole file; empty when a block would overflow its 16-bit sizes or the depth is not
// planes × bits of 1 to 8.
Bytes write_pic(const PlanarPicture& picture, const PicOptions& options);

// A picture of 8-bit pixels with its 256-colour palette (type 4), for mode letter `mode`.
Bytes write_pic_256(const IndexedImage& image, uint8_t mode);

}  // namespace media
