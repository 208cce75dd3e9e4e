/*
 * Puts a clip header before planes already laid out, coding them on request; the size word stays 0
 * until the whole length is known.
 */
#include "tools/media/clip_writer.h"

#include "tools/media/marker_rle.h"

namespace media {

Bytes write_clip(const PlanarPicture& picture, const ClipOptions& options) {
  if (picture.bits < 1 || picture.planes < 1 || picture.bits * picture.planes > 8) return {};
  Bytes file = {0, 0};
  put_le16(file, picture.width);
  put_le16(file, picture.height);
  put_le16(file, uint16_t(options.x));
  put_le16(file, uint16_t(options.y));
  // Four planes of one bit give 3 << 4 | 1 = 31h.
  const uint8_t depth = uint8_t((picture.planes - 1) << 4 | picture.bits);
  if (options.compressed) {
    file.push_back(0xFF);
    file.push_back(depth);
    const uint8_t marker = choose_marker(picture.data.data(), picture.data.size());
    file.push_back(marker);
    // The planes go in as one run of bytes, with no stop at a plane's end.
    marker_rle_encode(picture.data.data(), picture.data.size(), marker, file);
    if (file.size() > 0xFFFF) return {};
  } else {
    file.push_back(depth);
    file.insert(file.end(), picture.data.begin(), picture.data.end());
  }
  set_le16(file, 0, unsigned(file.size() & 0xFFFF));
  return file;
}

}  // namespace media
