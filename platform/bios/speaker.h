// The PC speaker as the presenter hears it.
#pragma once
#include "platform/machine/machine.h"

namespace pc {

// True while the speaker sounds a tone: PIT channel 2 gated on and counting in a square-wave
// mode, its output reaching the speaker. `frequency_hz` (when given) receives the pitch.
bool speaker_sounding(Machine& m, double* frequency_hz);

}  // namespace pc
