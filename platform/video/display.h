// What the display shows, for the presenters: the picture at the mode's native resolution
// and, in text modes, the character cells. Both read only adapter registers and memory; on
// a machine with two cards, of the card the BIOS equipment word selects.
#pragma once
#include <cstdint>
#include <vector>

#include "platform/machine/machine.h"

namespace pc {

struct Frame {
  uint16_t width = 0;
  uint16_t height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, row by row
};

struct TextScreen {
  uint16_t columns = 0;
  uint16_t rows = 0;
  std::vector<uint16_t> cells;  // character | attribute << 8, row by row
  uint16_t cursor_column = 0;
  uint16_t cursor_row = 0;
  bool cursor_visible = false;
};

// False when there is no display (profile `none`) or the adapter shows nothing.
bool render_display(Machine& m, Frame& frame);
// False when the adapter is not in a text mode.
bool read_text_screen(Machine& m, TextScreen& screen);
// The frame the beam draws now (the blink of characters and cursor follows it).
uint64_t display_frame_number(Machine& m);
// The first clock after `after_clocks` at which the displayed card's vertical retrace
// starts; kNever without a display.
uint64_t next_retrace_start(Machine& m, uint64_t after_clocks);

}  // namespace pc
