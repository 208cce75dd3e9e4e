// INT 21h: DOS's function dispatcher, and the other DOS interrupts (20h, 22h, 23h).
#pragma once
#include "platform/machine/machine.h"

namespace pc::dos {
void int21(Machine& m, Regs& r);
void install_interrupts(Machine& m);
}  // namespace pc::dos
