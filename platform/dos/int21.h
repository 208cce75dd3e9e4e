// INT 21h: DOS's function dispatcher, and the other DOS interrupts (20h, 22h; 1Bh and 23h are
// in ctrl_break.h, 24h in critical.h).
#pragma once
#include "platform/machine/machine.h"

namespace pc::dos {
void int21(Machine& m, Regs& r);
void install_interrupts(Machine& m);
}  // namespace pc::dos
