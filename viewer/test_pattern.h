// The screens the viewer draws around a picture: the whole screen blanked in every memory
// organisation, the 256-colour test pattern of BACKSPACE, and the one save slot through
// which the window becomes the whole screen for a while.
#pragma once
#include <cstdint>

namespace vumex {

// The window as widen_window found it.
struct WindowSave {
  uint16_t win_left;
  uint16_t win_bottom;
  uint16_t win_right;
  uint16_t win_top;
};

// The window becomes the whole screen; restore_window puts it back (one slot, never nested).
void widen_window();
void restore_window();
// The whole screen becomes colour 0, two lines at a time.
void blank_screen();
// 192 bands of colours 64-255 in the built-in palette, adjusted by the palette keys until
// ESC; only in a mode of 256 colours. The DAC is put back as it was afterwards.
void show_test_pattern();

inline constexpr uint16_t kTestPatternBands = 192;
inline constexpr uint8_t kTestPatternFirstColour = 64;

}  // namespace vumex
