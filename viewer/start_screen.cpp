/*
 * Holds access to the run's viewer state and puts back the screen found at start-up: mode first,
 * then the saved text, then the cursor and DOS output.
 */
#include "viewer/start_screen.h"

#include "viewer/blit.h"
#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/image.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"

namespace vumex {

ViewerState& viewer_state() { return zero_data().viewer; }

void restore_start_screen() {
  ViewerState& v = viewer_state();
  const uint16_t letter = v.start_mode_letter;
  if (letter == 0 || v.restoring) return;
  if (letter == kNoStartLetter) {
    set_output_routine(OutputRoutine::dos_write);
    return;
  }
  v.restoring = 1;
  if (current_mode().current_mode_letter != letter) set_video_mode_by_letter(letter);
  select_mode(letter);
  set_text_cursor(v.start_cursor[1], v.start_cursor[0]);
  if (v.start_screen != 0) {
    const DrawState& d = draw_state();
    // The pen goes to the window's bottom left corner because the saved picture's first line is
    // the bottom row.
    move_to(int16_t(d.win_left), int16_t(d.win_bottom));
    blit_picture(v.start_screen);
    // This also clears v.start_screen, so a later call skips the drawing.
    picture_free(v.start_screen);
  }
  set_cursor_shape(v.start_cursor[2], v.start_cursor[3]);
  const ConsoleState& c = console_state();
  set_bios_cursor(0, c.cursor_column, c.cursor_row);
  set_output_routine(OutputRoutine::dos_write);
  v.restoring = 0;
}

}  // namespace vumex
