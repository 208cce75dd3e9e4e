// The mouse driver (INT 33h).
#pragma once
#include "platform/machine/machine.h"

namespace pc {
void install_mouse(Machine& m);
}  // namespace pc
