// A picture in the pixel format of the current mode: the drawing operations read a
// picture's buffer in the mode's format, so one of another depth or number of planes (a
// forced mode, "/v", a PIC file's own letter) is converted once, right after loading.
#pragma once
#include <cstdint>

namespace vumex {

// Replaces the picture the variable holds by one of the mode's bits per pixel and planes
// with the same pixels (each colour cut to the mode's colour bits), scroll offsets and
// palette block. False when memory for the new picture runs out; the old one is then kept.
bool convert_to_mode_format(uint16_t& picture);
// The pixel's colour, gathered from all planes (plane k holds bits k x bits upwards).
uint8_t picture_pixel(uint16_t picture, uint16_t x, uint16_t y);

}  // namespace vumex
