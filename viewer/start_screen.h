// The viewer's state kept for the whole run, and putting back the screen the user had when
// the viewer started.
#pragma once
#include <cstdint>

namespace vumex {

// The numbers of the "/v" option, in order.
struct VideoOption {
  uint16_t xsize;
  uint16_t ysize;
  uint16_t vnum;  // AX of the BIOS video call
  uint16_t bx;
  uint16_t cx;
  uint16_t dx;
};

struct ViewerState {
  uint16_t start_mode_letter;   // letter of the BIOS mode at start; FFFFh none; 0 not known yet
  uint16_t start_screen;        // near pointer of the Picture holding the text screen, or 0
  uint8_t start_cursor[4];      // column, row, end line and start line of page 0's cursor
  uint16_t forced_mode_letter;  // 0 = chosen per picture
  VideoOption video_option;
  uint16_t mode_forced;         // the 256-colour mode is unusable or /v was given
  uint16_t scaled_view;         // the TAB view is on
  uint16_t palette_limit;       // 63, or 3 in the EGA-register modes
  uint16_t restoring;           // restore_start_screen is running (a failure inside it must not restart it)
};

inline constexpr uint16_t kNoStartLetter = 0xFFFF;

ViewerState& viewer_state();

// Puts back the start-up mode, text screen and cursor, and hands standard output back to
// DOS. Safe to call more than once and before anything was saved.
void restore_start_screen();

}  // namespace vumex
