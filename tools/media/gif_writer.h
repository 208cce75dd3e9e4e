// GIF pictures, written by giflib.
#pragma once
#include <cstdint>
#include <string>

#include "tools/media/bytes.h"
#include "tools/media/planar.h"

namespace media {

struct GifOptions {
  int colours = 256;          // colour table size, a power of two from 2 to 256; pixels must lie below it
  bool interlaced = false;
  bool gif89 = false;         // version 89a, else 87a
  bool local_table = false;   // the colours in a local table instead of the global one
  uint16_t screen_width = 0, screen_height = 0;  // logical screen; 0: the image's size
  uint16_t left = 0, top = 0;                    // the image's place on it
};

// The whole file; false with giflib's message on failure.
bool write_gif(const IndexedImage& image, const GifOptions& options, Bytes& file, std::string& error);

}  // namespace media
