// The viewer's drawing state: raster op, pen, drawing colour, the window in which a picture
// is shown and the whole screen. x counts from the left edge, y from the bottom line up.
#pragma once
#include <cstdint>

namespace vumex {

struct DrawState {
  uint8_t raster_op = 0;     // 0 replace, 1 exclusive-or; 0 whenever a mode becomes current
  int16_t pen_x = 0;         // the corner get_image, draw_scaled and blit_picture work from
  int16_t pen_y = 0;
  uint8_t draw_colour = 0;   // what plot_pixel and fill_rect write; 1 whenever a mode becomes current
  uint16_t win_left = 0;     // the window, inclusive
  uint16_t win_bottom = 0;
  uint16_t win_right = 0;
  uint16_t win_top = 0;
  uint16_t scr_left = 0;     // the whole screen: 0, 0, width - 1, height - 1
  uint16_t scr_bottom = 0;
  uint16_t scr_right = 0;
  uint16_t scr_top = 0;
};

DrawState& draw_state();

inline void move_to(int16_t x, int16_t y) {
  DrawState& d = draw_state();
  d.pen_x = x;
  d.pen_y = y;
}

}  // namespace vumex
