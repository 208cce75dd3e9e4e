// IFF pictures: FORM ILBM (bit planes) and FORM PBM (one byte a pixel), with BMHD, CMAP,
// CRNG, and GRAB, TINY and DPAN when asked for, the BODY rows raw or in ByteRun1.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

// A CRNG chunk: 16-bit reserved word (0), rate (16384 = 60 steps a second), flags (bit 0
// active, bit 1 towards the lower index), low and high colour.
struct IffCycleRange {
  uint16_t rate = 0;
  uint16_t flags = 1;
  uint8_t low = 0, high = 0;
};

struct IffChunk {
  std::string id;  // four characters
  Bytes data;
};

struct IffOptions {
  bool pbm = false;              // FORM PBM: rows of one byte a pixel, an even number of bytes
  int planes = 8;                // ILBM: bit planes written (those above 8 hold 0), 1-24
  bool compress = true;          // ByteRun1 rows (compression 1), else raw rows (0)
  bool mask = false;             // ILBM masking 1: after each row's colour planes a mask plane,
                                 // set where the pixel is not the transparent colour
  uint16_t transparent = 0;      // BMHD transparent colour
  uint8_t x_aspect = 5, y_aspect = 6;
  uint16_t page_width = 0, page_height = 0;  // 0: the picture's size
  int cmap_colours = 256;        // CMAP entries from the image's palette; 0: no CMAP
  std::vector<IffCycleRange> cycles;         // CRNG chunks, before the BODY
  std::optional<std::pair<uint16_t, uint16_t>> grab;  // a GRAB chunk (hot spot)
  bool tiny = false;             // a TINY chunk: a quarter-size thumbnail (width, height, rows as the BODY's)
  bool dpan = false;             // a DPAN chunk (the form would be an animation's first frame)
  std::vector<IffChunk> extra;   // further chunks, written before the BODY
};

// The whole file. Empty when the options cannot describe the picture.
Bytes write_iff(const IndexedImage& image, const IffOptions& options);

// One ByteRun1-coded row: runs of 2-128 as 257 − n and the byte (101h − count), literals of
// 1-128 as count − 1 and the bytes; never the no-op 80h.
Bytes byterun1_row(const uint8_t* row, size_t count);

}  // namespace media
