// The window presenter (SDL2): shows the display at 4:3 with sharp integer scaling, takes the
// host keyboard by scan code and the host mouse, and sounds the PC speaker. It lives in the
// first process of the machine and is driven by the machine's present hook.
//
// Closing the window ends the machine with status 0 (the user switched it off, which is an
// ordinary end, not a failure). When the first program ends by itself, its last screen
// stays up with the status in the title until a key, a click or the close (VPC_HOLD=0: the
// window closes at once). The window shows the snapshots that the machine takes at each
// virtual retrace start (snapshot.h); presenting costs no virtual time and never waits for
// vsync, so the program's pace never depends on the host display.
#pragma once
#include <string>

#include "platform/machine/machine.h"

namespace pc {

// Opens the window; false with a message when there is no window to be had.
bool start_window(Machine& m, std::string& error);

}  // namespace pc
