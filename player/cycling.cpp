#include "player/cycling.h"

#include "player/frame_clock.h"
#include "player/player_data.h"

namespace play {

void stop_cycling() {
  CyclingState& cycling = player_data().cycling;
  if (!cycling.cycling_on) return;
  // Also when the cycling ran under the frame clock's hook: that is gone by now, and this
  // puts the same old handler and the resting count back once more. The DAC keeps the
  // colours of the last step.
  unhook_timer();
  cycling.cycling_on = 0;
}

}  // namespace play
