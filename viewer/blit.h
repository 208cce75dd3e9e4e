// Putting a picture back on the screen at the pen, byte aligned, with the raster op of the
// drawing state (the viewer restores its saved text screen so).
#pragma once
#include <cstdint>

namespace vumex {

// The whole picture with its bottom-left corner at (pen_x + scroll_x, pen_y + scroll_y).
// A null picture does nothing; the picture must lie on the screen.
void blit_picture(uint16_t picture);

}  // namespace vumex
