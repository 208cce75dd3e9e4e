#include "player/anm_reader.h"

#include "player/frame_clock.h"
#include "player/player_data.h"

namespace play {

void stop_frame_clock() {
  AnmState& anm = player_data().anm;
  if (!anm.frame_clock_on) return;
  unhook_timer();
  anm.frame_clock_on = 0;
  anm.palette_shown = 0;  // written again, after black when blanking, with the next first frame
}

}  // namespace play
