// A picture onto the screen unscaled and back: one pixel in any of the viewer's modes, and
// the window copy between the visible part of a picture and the window on the screen.
// Screen x counts from the left edge, y from the bottom line up.
#pragma once
#include <cstdint>

namespace vumex {

// draw_colour at (x, y) with the raster op; the point must lie on the screen.
void plot_pixel(uint16_t x, uint16_t y);
// The part of the picture from (scroll_x, scroll_y) into the window, in whole bytes of the
// current mode; capture_picture_window moves the window's content into the picture there.
// Both take the picture in the mode's pixel format, ignore the raster op, and never touch a
// byte outside the picture's planes.
void draw_picture_window(uint16_t picture);
void capture_picture_window(uint16_t picture);

}  // namespace vumex
