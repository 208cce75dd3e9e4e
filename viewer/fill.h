// Rectangles of the screen in one colour, with byte-exact masks for the partial bytes at
// both ends of each row, and clearing the whole screen of any mode.
#pragma once
#include <cstdint>

namespace vumex {

// Every pixel between the corners (either order, both included) in draw_colour under the
// raster op. Not clipped: the rectangle lies on the screen.
void fill_rect(int16_t x1, int16_t y1, int16_t x2, int16_t y2);
// The whole screen of the current mode in the background colour: graphics through
// fill_rect, text as blanks in the console's text colour on that background.
void clear_screen(uint8_t colour);

// The bits of the pixels left of `left` in its byte, and right of `right` in its byte, at
// `pixels_per_byte` pixels of `bits` bits.
uint8_t first_keep_mask(uint16_t left, uint8_t pixels_per_byte, uint8_t bits);
uint8_t last_keep_mask(uint16_t right, uint8_t pixels_per_byte, uint8_t bits);

}  // namespace vumex
