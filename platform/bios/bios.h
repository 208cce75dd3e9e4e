// The system BIOS: data area, interrupt vectors, keyboard, timer tick, system ROM.
#pragma once
#include "platform/machine/machine.h"

namespace pc {
void install_bios(Machine& m);
}  // namespace pc
