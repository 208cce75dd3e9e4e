// BSAVE screen images: a 7-byte header and a dump of video memory, raw or packed in
// PicBlocks. The amount of data tells the reader the screen layout.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

// One size class: the screen it stands for and where each screen row lies in the dump.
struct BsaveScreen {
  char letter;
  uint16_t width, height;
  uint8_t bits;            // bits per pixel, one plane
  uint8_t banks;           // row r lies in bank r mod banks …
  uint16_t bank_spacing;   // … banks this far apart …
  uint16_t row_bytes;      // … at (r ÷ banks) × row bytes
  size_t min_bytes, max_bytes;  // the data sizes of the class
};

// The classes A (320x200 4 colours), E (640x350 2), O (640x480 2), B (320x200 16, PCjr
// layout), H (720x348 2, Hercules) and L (320x200 256); null for another letter.
const BsaveScreen* bsave_screen(char letter);

// The dump of `image` (its top-left part, or padded with colour 0) in the class's layout,
// `size` bytes (0: the class's smallest size).
Bytes bsave_screen_data(const IndexedImage& image, const BsaveScreen& screen, size_t size = 0);

// Marks a dump of class A with a paint program's signature and CGA palette: "PCPaint" and a
// zero byte at offset 8000, the palette number (0-5) at 8012, the background colour at 8013.
void add_pcpaint_palette(Bytes& data, uint8_t palette_number, uint8_t background);

struct BsaveOptions {
  bool packed = false;       // length 0, data size word, then PicBlocks
  bool block_count = true;   // packed: a block count word; false: one block right after the header
  size_t block_bytes = 8192; // packed with a count: bytes of data a block codes
  uint8_t kind = 0xFD;
  uint16_t segment = 0xB800; // the recogniser wants its low byte 0
};

// The whole file; empty when the data do not fit the form (raw and counted data below 64 KB;
// one uncounted block of more than 4096 bytes whose code fits 16 bits).
Bytes write_bsave(const Bytes& data, const BsaveOptions& options);

}  // namespace media
