// The host layer: the input script, screenshots and text dumps, the trace, the window.
#pragma once
#include "platform/machine/machine.h"

namespace pc {
void install_host(Machine& m);
}  // namespace pc
