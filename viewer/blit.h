// Pictures between the screen and a Picture in the ways the window copy does not: the
// scaled view that stretches a picture over a screen rectangle, the capture of a clipped
// screen rectangle, and putting such a capture back at the pen with the raster op (the
// viewer saves and restores its start-up text screen so). All work in the current mode's
// pixel format, from the pen of the drawing state.
#pragma once
#include <cstdint>

namespace vumex {

// The whole picture with its bottom-left corner at (pen_x + scroll_x, pen_y + scroll_y).
// A null picture does nothing; the picture must lie on the screen.
void blit_picture(uint16_t picture);
// The screen rectangle between the pen and (x2, y2), clipped to the window, as a new
// picture whose scroll offsets hold the columns and lines cut off at the left and bottom;
// null when nothing of it lies in the window or memory runs out.
uint16_t get_image(int16_t x2, int16_t y2);
// Columns source_x1-source_x2 and lines source_y1-source_y2 of the picture onto the screen
// rectangle between the pen and (destination_x2, destination_y2), sampling the nearest
// source pixel below in 16.16 steps; source_x1 on a byte boundary.
void draw_scaled(uint16_t picture, uint16_t source_x1, uint16_t source_y1, uint16_t source_x2, uint16_t source_y2,
                 uint16_t destination_x2, uint16_t destination_y2);

}  // namespace vumex
