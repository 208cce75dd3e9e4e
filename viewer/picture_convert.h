// A picture in the pixel format of the current mode: the drawing operations read a
// picture's buffer in the mode's format, so one of another depth or number of planes (a
// forced mode, "/v", a PIC file's own letter) is shown through a copy made once, right after
// loading. The picture as read stays beside it, for writing back.
#pragma once
#include <cstdint>

namespace vumex {

// Has the picture the current mode's bits per pixel and planes?
bool in_mode_format(uint16_t picture);
// A new picture of the mode's bits per pixel and planes with the same pixels (each colour
// cut to the mode's colour bits) and scroll offsets; the palette block moves to it. 0 when
// memory for it runs out (the picture then keeps its block).
uint16_t copy_in_mode_format(uint16_t picture);
// The pixel's colour, gathered from all planes (plane k holds bits k x bits upwards).
uint8_t picture_pixel(uint16_t picture, uint16_t x, uint16_t y);

}  // namespace vumex
