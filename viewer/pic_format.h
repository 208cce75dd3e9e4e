// PIC pictures: the header (size, depth, scroll position, the mode letter they were saved
// from), the palette block's data as memory holds it, and the planes raw or in PicBlocks.
// load_pic and write_pic_file are declared in picture_formats.h.
#pragma once
#include <cstdint>

namespace vumex {

inline constexpr uint16_t kPicMagic = 0x1234;
inline constexpr uint16_t kPicHeaderBytes = 17;  // up to the palette data
inline constexpr uint8_t kPicHeaderMark = 0xFF;  // offset 11

// Whether a plane depth may be a picture: 1, 2, 4 or 8 bits a pixel within a plane, and
// planes × bits from 1 to 8.
bool valid_picture_depth(unsigned bits_per_pixel, unsigned planes);

}  // namespace vumex
