// The display adapter of the profile and the video BIOS (INT 10h) over it.
#pragma once
#include "platform/machine/machine.h"

namespace pc {
void install_video(Machine& m);
}  // namespace pc
