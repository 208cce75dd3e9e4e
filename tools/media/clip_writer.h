// Clip pictures: an 11-byte header and raw planes, or a 12-byte header (byte 10 FFh) and the
// planes in the marker run-length code, its marker first.
#pragma once
#include <cstdint>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

struct ClipOptions {
  int16_t x = 0, y = 0;     // become the picture's scroll position
  bool compressed = false;  // one code stream over all planes: runs may pass into the next plane
};

// The whole file. The size word is the file's size in 16 bits (a raw picture of more than
// 64 KB stores it wrapped, as the reader computes it); empty for a compressed file of 64 KB or
// more, or a depth that is not planes × bits of 1 to 8.
Bytes write_clip(const PlanarPicture& picture, const ClipOptions& options);

}  // namespace media
