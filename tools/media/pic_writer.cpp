/*
 * Writes the header and palette data, then the planes either as they are or cut into separately
 * coded blocks. The block count precedes the blocks, so it starts as 0 and is set after them.
 */
#include "tools/media/pic_writer.h"

#include <algorithm>

#include "tools/media/marker_rle.h"

namespace media {

Bytes write_pic(const PlanarPicture& picture, const PicOptions& options) {
  // A `block_bytes` of 0 would never move `done` forward.
  if (picture.bits < 1 || picture.planes < 1 || picture.bits * picture.planes > 8 || options.block_bytes == 0) return {};
  Bytes file;
  put_le16(file, 0x1234);
  put_le16(file, picture.width);
  put_le16(file, picture.height);
  put_le16(file, uint16_t(options.scroll_x));
  put_le16(file, uint16_t(options.scroll_y));
  // Planes less one go in the high half, bits in the low: 4 planes of 1 bit give 31h.
  file.push_back(uint8_t((picture.planes - 1) << 4 | picture.bits));
  file.push_back(0xFF);
  file.push_back(options.mode_letter);
  put_le16(file, options.palette_type);
  put_le16(file, unsigned(options.palette_data.size()));
  file.insert(file.end(), options.palette_data.begin(), options.palette_data.end());
  const size_t count_at = file.size();
  put_le16(file, 0);
  if (options.raw) {
    // The count stays 0 here, which marks the planes as raw.
    file.insert(file.end(), picture.data.begin(), picture.data.end());
    return file;
  }
  unsigned blocks = 0;
  const size_t plane = picture.plane_bytes();
  // Blocks never span two planes. A plane of 64000 bytes in pieces of 8192 takes 8 blocks, the
  // last coding 6656 bytes.
  for (size_t k = 0; k < picture.planes; ++k)
    for (size_t done = 0; done < plane;) {
      const size_t piece = std::min(options.block_bytes, plane - done);
      const Bytes block = encode_pic_block(&picture.data[k * plane + done], piece);
      if (block.empty() || ++blocks > 0xFFFF) return {};
      file.insert(file.end(), block.begin(), block.end());
      done += piece;
    }
  set_le16(file, count_at, blocks);
  return file;
}

Bytes write_pic_256(const IndexedImage& image, uint8_t mode) {
  return write_pic(planar_picture(image, 8, 1), {.mode_letter = mode, .palette_type = 4, .palette_data = dac_palette(image, 256)});
}

}  // namespace media
