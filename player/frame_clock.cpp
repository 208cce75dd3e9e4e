#include "player/frame_clock.h"

#include "platform/machine/cpu.h"
#include "player/player_data.h"

namespace play {

namespace {

// A display whose retrace cannot be seen ends a wait after this many polls of each edge.
constexpr uint32_t kRetracePollLimit = 65536;

bool in_retrace() { return pc::in8(kInputStatusPort) & kVerticalRetrace; }

}  // namespace

void program_timer(uint16_t count) {
  pc::out8(kPitCommandPort, kPitChannel0Square);
  pc::out8(kPitChannel0Port, uint8_t(count));
  pc::out8(kPitChannel0Port, uint8_t(count >> 8));
}

bool wait_retrace_start() {
  uint32_t polls = 0;
  while (in_retrace())
    if (++polls == kRetracePollLimit) return false;
  polls = 0;
  while (!in_retrace())
    if (++polls == kRetracePollLimit) return false;
  return true;
}

void calibrate_retrace_period() {
  FrameClock& clock = player_data().frame_clock;
  pc::cli();
  if (wait_retrace_start()) {
    program_timer(0);  // 65536
    if (wait_retrace_start()) {
      pc::out8(kPitCommandPort, kPitLatchChannel0);
      const uint8_t low = pc::in8(kPitChannel0Port);
      const uint8_t high = pc::in8(kPitChannel0Port);
      const uint16_t count = uint16_t(low | high << 8);
      // Mode 3 counts down by two for each input clock.
      clock.refresh_period = uint16_t(uint16_t(0 - count) >> 1);
      clock.decode_point = uint16_t(uint32_t(clock.refresh_period) * 11 / 16);
    }
  }
  program_timer(kPitRestingCount);
  pc::sti();
}

void unhook_timer() {
  const pc::FarPtr old = player_data().frame_clock.old_vector;
  pc::cli();
  pc::poke16(0, kTimerVector * 4, old.offset);
  pc::poke16(0, kTimerVector * 4 + 2, old.segment);
  program_timer(kPitRestingCount);
  pc::sti();
}

}  // namespace play
