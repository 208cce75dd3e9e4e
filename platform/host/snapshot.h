// Snapshots of the screen for the window. At the start of each virtual vertical retrace of
// the displayed card, the process that runs the machine (the first program or a child that
// DOS started) takes a snapshot into the shared machine record; the window's process shows
// the newest one and drops older ones. A program that draws in step with the retrace is
// never shown half drawn, and presenting costs the machine no virtual time.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"
#include "platform/video/display.h"

namespace pc {

// The largest picture a snapshot holds; rows of a larger one past it are cut off.
inline constexpr uint32_t kMaxSnapshotPixels = 1024 * 768;

// The display's picture with the mouse cursor over it, as the window shows it.
bool render_screen(Machine& m, Frame& frame);
// Every process of a machine in a window: take a snapshot at each retrace start. An unchanged
// picture (no device access, same blink phase and mouse cursor) is neither rendered nor
// published again.
void install_snapshots(Machine& m);
// The window's side: the newest snapshot not taken yet into `frame`, with its virtual time;
// false when there is none.
bool take_newest_snapshot(Machine& m, Frame& frame, uint64_t& clocks);

}  // namespace pc
