// The mouse driver (INT 33h), and the calls through which the host layer moves the mouse.
// Positions are in the driver's coordinates of the current video mode, as a real driver
// reports them: 320-pixel graphics modes count x from 0 to 639 (each pixel two units),
// text modes count 8 units per column (16 in 40-column modes) and 8 per row, Hercules
// graphics 0-719 x 0-347, every other graphics mode its own pixels.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc {

enum class MouseButton : uint8_t { left = 0, right = 1, middle = 2 };

// Installs INT 33h (not when the profile has no mouse: the vector stays 0000:0000).
void install_mouse(Machine& m);

// The host's mouse, as the presenter and the script drive it. No click is lost between two
// polls: a press stays reported until the program has seen it (function 03h returned it,
// or function 05h counted it for its button); its release, and any moves after it, wait
// until then, so the press is seen where it was made. Function 03h otherwise reports the
// current state, as a real driver's does.
//
// Moves the mouse to a position in driver coordinates (kept inside the driver's limits).
void mouse_move_to(Machine& m, int x, int y);
// Moves the mouse to a point given as a fraction (0..1) of the screen's width and height.
void mouse_move_fraction(Machine& m, double fx, double fy);
void mouse_button(Machine& m, MouseButton button, bool down);

// What a presenter needs to draw the cursor over the picture.
struct MouseCursor {
  bool visible = false;      // the program has shown the cursor
  bool text_mode = false;    // draw an inverted cell rather than an arrow
  int x = 0, y = 0;          // driver coordinates
  int screen_width = 640;    // the driver's coordinate range for the current mode
  int screen_height = 200;
  int cell_width = 8;        // driver units per text cell (text modes)
  int cell_height = 8;
  bool operator==(const MouseCursor&) const = default;
};
// False when there is no mouse driver.
bool mouse_cursor(Machine& m, MouseCursor& cursor);

}  // namespace pc
