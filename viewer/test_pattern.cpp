/*
 * Blanks the screen and runs the 256-colour test pattern by pointing the drawing window in
 * draw_state at strips of the screen and drawing one small picture into each. The caller's window
 * waits meanwhile in the single slot of zero_data, so each widen_window needs its restore_window
 * before the next. The pattern also borrows the DAC, which it saves first and puts back after ESC.
 */
#include "viewer/test_pattern.h"

#include "viewer/draw_state.h"
#include "viewer/image.h"
#include "viewer/keys.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/start_up.h"
#include "viewer/window_copy.h"

namespace vumex {

namespace {

constexpr uint16_t kDacEntries = 256;
constexpr uint16_t kDacBytes = 3 * kDacEntries;
constexpr uint16_t kBlankLines = 2;

uint8_t* near_palette(uint16_t block) { return near_bytes(block, kDacBytes); }

// Works from the unadjusted base each time, so repeated key presses do not pile rounding or
// clipping on top of earlier results.
void send_adjusted(const uint8_t* base, uint8_t* working) {
  apply_contrast_brightness(base, working, kDacEntries);
  set_palette_entries(working, 0, kDacEntries);
}

}  // namespace

// A second call before restore_window would save the widened window over the caller's and lose it.
void widen_window() {
  DrawState& d = draw_state();
  zero_data().window_save = {d.win_left, d.win_bottom, d.win_right, d.win_top};
  d.win_left = d.scr_left;
  d.win_bottom = d.scr_bottom;
  d.win_right = d.scr_right;
  d.win_top = d.scr_top;
}

void restore_window() {
  DrawState& d = draw_state();
  const WindowSave& s = zero_data().window_save;
  d.win_left = s.win_left;
  d.win_bottom = s.win_bottom;
  d.win_right = s.win_right;
  d.win_top = s.win_top;
}

void blank_screen() {
  widen_window();
  DrawState& d = draw_state();
  uint16_t blank = new_blank_picture(uint16_t(d.scr_right - d.scr_left + 1), kBlankLines);
  // Without memory for the strip nothing is drawn, but the window is still restored below.
  if (blank != 0) {
    // From the bottom line up in windows of two lines, the last cut at the top.
    for (uint32_t bottom = d.scr_bottom; bottom <= d.scr_top; bottom += kBlankLines) {
      d.win_bottom = uint16_t(bottom);
      d.win_top = uint16_t(bottom + kBlankLines - 1 > d.scr_top ? d.scr_top : bottom + kBlankLines - 1);
      draw_picture_window(blank);
    }
    picture_free(blank);
  }
  restore_window();
}

void show_test_pattern() {
  if (current_mode().colour_mask != 255) return;
  uint16_t base = near_alloc_or_die(kDacBytes);
  uint16_t working = near_alloc_or_die(kDacBytes);
  uint16_t kept = near_alloc_or_die(kDacBytes);
  get_dac_block(near_palette(kept), 0, kDacEntries);

  // blank_screen uses the save slot itself, so it must finish before the window is widened here.
  blank_screen();
  widen_window();
  DrawState& d = draw_state();
  // Whole lines per band: 480 lines give 2, 200 give 1, and fewer than 192 give 0, which draws no
  // bands.
  const uint16_t band = uint16_t((d.scr_top - d.scr_bottom + 1) / kTestPatternBands);
  load_builtin_palette();
  get_palette_entries(near_palette(base), 0, kDacEntries);
  send_adjusted(near_palette(base), near_palette(working));

  uint16_t bands = new_blank_picture(uint16_t(d.win_right - d.win_left + 1), band);
  if (bands != 0 && band != 0) {
    d.win_bottom = uint16_t((d.scr_top - kTestPatternBands * band - d.scr_bottom + 1) / 2);
    d.win_top = uint16_t(d.win_bottom + band - 1);
    // The counter is wider than a byte because a uint8_t would wrap after 255 and the loop would
    // not end.
    for (unsigned colour = kTestPatternFirstColour; colour <= 255; ++colour) {
      fill_picture(bands, uint8_t(colour));
      draw_picture_window(bands);
      d.win_bottom = uint16_t(d.win_bottom + band);
      d.win_top = uint16_t(d.win_top + band);
    }
  }
  picture_free(bands);
  restore_window();

  AdjustState& a = adjust_state();
  for (;;) {
    const uint16_t key = read_key();
    palette_key(key);
    // The DAC is reloaded just when a value differs from the one last applied, so other keys cost
    // no palette write.
    if (a.contrast_value != a.applied_contrast || a.brightness_value != a.applied_brightness) {
      send_adjusted(near_palette(base), near_palette(working));
      a.applied_contrast = a.contrast_value;
      a.applied_brightness = a.brightness_value;
    }
    if (key == kKeyEscape) break;
  }
  set_dac_block(near_palette(kept), 0, kDacEntries);
  near_release(kept);
  near_release(working);
  near_release(base);
}

}  // namespace vumex
