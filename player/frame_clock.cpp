#include "player/frame_clock.h"

#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/cycling.h"
#include "player/player_data.h"

namespace play {

namespace {

// A display whose retrace cannot be seen ends a wait after this many polls of each edge.
constexpr uint32_t kRetracePollLimit = 65536;
constexpr uint16_t kPicCommandPort = 0x20;
constexpr uint8_t kEndOfInterrupt = 0x20;

FrameClock& clock() { return player_data().frame_clock; }

bool in_retrace() { return pc::in8(kInputStatusPort) & kVerticalRetrace; }

void end_of_interrupt() { pc::out8(kPicCommandPort, kEndOfInterrupt); }

// Adds the refreshes owed to the tick accumulator; each time it passes 65535 a BIOS tick
// is due, and the BIOS's handler (which acknowledges the interrupt controller) runs for it,
// then one colour-cycling step. The rest of the debt waits for the next interrupt.
void pass_ticks_on(pc::Regs& regs) {
  FrameClock& c = clock();
  while (c.refresh_debt != 0) {
    --c.refresh_debt;
    const uint32_t sum = uint32_t(c.tick_accumulator) + c.refresh_period;
    c.tick_accumulator = uint16_t(sum);
    if (sum > 0xFFFF) {
      pc::call_handler(c.old_vector, regs);
      if (player_data().cycling.cycling_on) cycle_step();
      return;
    }
  }
  end_of_interrupt();
  pc::sti();
}

// The interrupt that comes just before the retrace: waits for it and sets the next
// interrupt at the decode point, 11/16 of a refresh later. The timer rests while it waits:
// after a delay (the first frame's palette loads, a stretch with interrupts disabled) this
// interrupt comes late and waits most of a refresh, and a timer still running at the short
// period before the retrace would leave a request pending that the next interrupt would
// take for the decode point at once, keeping every later wait as long.
void retrace_interrupt(pc::Regs& regs) {
  FrameClock& c = clock();
  c.idle_period_set = 0;
  program_timer(kPitRestingCount);
  wait_in_retrace();
  program_timer(c.decode_point);
  ++c.refresh_debt;
  pass_ticks_on(regs);
}

// The interrupt at the decode point: a due frame is decoded here, after the
// end-of-interrupt and with interrupts enabled; otherwise the clock idles a little faster
// than the display until one is due.
void decode_point_interrupt(pc::Regs& regs) {
  FrameClock& c = clock();
  c.countdown = int16_t(c.countdown - c.refresh_units);
  bool due = false;
  if (c.countdown <= 0) {
    const uint8_t was_busy = c.busy;  // tested and set in one exchange
    c.busy = 1;
    due = !was_busy;
  }
  if (!due) {
    c.phase = ClockPhase::decode_point;
    if (!c.idle_period_set) {
      c.idle_period_set = 1;
      program_timer(uint16_t(c.refresh_period - kIdlePeriodShortening));
    }
    ++c.refresh_debt;
    if (c.refresh_debt < kIdleDebtLimit) {
      end_of_interrupt();
      return;
    }
    pass_ticks_on(regs);  // the debt of this refresh is already counted
    return;
  }
  // No debt builds up: a late frame does not make the next ones come sooner.
  const int32_t next = int32_t(c.countdown) + player_data().anm.frame_reload;
  c.countdown = int16_t(next > 0 ? next : 0);
  program_timer(uint16_t(c.refresh_period - c.decode_point - kRetraceLeadClocks));
  end_of_interrupt();
  pc::sti();
  frame_clock_step();
  c.busy = 0;
}

void frame_clock_isr(pc::Regs& regs) {
  FrameClock& c = clock();
  const bool retrace = c.phase == ClockPhase::retrace;
  c.phase = retrace ? ClockPhase::decode_point : ClockPhase::retrace;
  if (retrace)
    retrace_interrupt(regs);
  else
    decode_point_interrupt(regs);
}

void cycle_tick_isr(pc::Regs& regs) {
  pc::cli();
  cycle_step();
  // The interrupted code's flags are back (interrupts enabled) when the BIOS's handler
  // serves the tick and acknowledges the interrupt controller.
  pc::call_handler(clock().old_vector, regs);
}

}  // namespace

void program_timer(uint16_t count) {
  pc::out8(kPitCommandPort, kPitChannel0Square);
  pc::out8(kPitChannel0Port, uint8_t(count));
  pc::out8(kPitChannel0Port, uint8_t(count >> 8));
}

bool wait_in_retrace() {
  for (uint32_t polls = 0; polls < kRetracePollLimit; ++polls)
    if (in_retrace()) return true;
  return false;
}

bool wait_retrace_start() {
  uint32_t polls = 0;
  while (in_retrace())
    if (++polls == kRetracePollLimit) return false;
  return wait_in_retrace();
}

void calibrate_retrace_period() {
  FrameClock& c = clock();
  pc::cli();
  if (wait_retrace_start()) {
    program_timer(0);  // 65536
    if (wait_retrace_start()) {
      pc::out8(kPitCommandPort, kPitLatchChannel0);
      const uint8_t low = pc::in8(kPitChannel0Port);
      const uint8_t high = pc::in8(kPitChannel0Port);
      const uint16_t count = uint16_t(low | high << 8);
      // Mode 3 counts down by two for each input clock.
      c.refresh_period = uint16_t(uint16_t(0 - count) >> 1);
      c.decode_point = uint16_t(uint32_t(c.refresh_period) * 11 / 16);
    }
  }
  program_timer(kPitRestingCount);
  pc::sti();
}

void hook_timer(pc::FarPtr handler) {
  FrameClock& c = clock();
  pc::cli();
  c.old_vector = {pc::peek16(0, kTimerVector * 4), pc::peek16(0, kTimerVector * 4 + 2)};
  pc::poke16(0, kTimerVector * 4, handler.offset);
  pc::poke16(0, kTimerVector * 4 + 2, handler.segment);
  c.countdown = int16_t(player_data().anm.frame_reload);
  c.phase = ClockPhase::retrace;
  pc::sti();
}

void unhook_timer() {
  const pc::FarPtr old = clock().old_vector;
  pc::cli();
  pc::poke16(0, kTimerVector * 4, old.offset);
  pc::poke16(0, kTimerVector * 4 + 2, old.segment);
  program_timer(kPitRestingCount);
  pc::sti();
}

pc::FarPtr frame_clock_isr_address() {
  FrameClock& c = clock();
  if (c.frame_clock_isr_at.is_null()) c.frame_clock_isr_at = pc::make_handler(frame_clock_isr);
  return c.frame_clock_isr_at;
}

pc::FarPtr cycle_tick_isr_address() {
  FrameClock& c = clock();
  if (c.cycle_tick_isr_at.is_null()) c.cycle_tick_isr_at = pc::make_handler(cycle_tick_isr);
  return c.cycle_tick_isr_at;
}

}  // namespace play
