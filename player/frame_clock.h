// The frame clock: the timer interrupt locked to the display refresh that paces animation
// frames, the timer hook of colour cycling, and the measurement of one refresh at start.
// Time is counted in units of 1/25000 second; one 70 Hz refresh is 357 units.
#pragma once
#include <cstdint>

#include "platform/machine/address.h"

namespace play {

inline constexpr uint16_t kPitCommandPort = 0x43;
inline constexpr uint16_t kPitChannel0Port = 0x40;
inline constexpr uint8_t kPitChannel0Square = 0x36;  // channel 0, low then high byte, mode 3
inline constexpr uint8_t kPitLatchChannel0 = 0x00;
inline constexpr uint16_t kPitRestingCount = 0xFFFF;
inline constexpr uint16_t kInputStatusPort = 0x3DA;
inline constexpr uint8_t kVerticalRetrace = 0x08;    // input status bit 3
inline constexpr uint8_t kTimerVector = 0x08;

inline constexpr uint16_t kRefreshUnits = 357;
inline constexpr uint16_t kDefaultRefreshPeriod = 17045;  // PIT clocks of a 70 Hz refresh
inline constexpr uint16_t kDefaultDecodePoint = 11718;    // 11/16 of it
// PIT clocks between the retrace interrupt and the retrace it waits for.
inline constexpr uint16_t kRetraceLeadClocks = 800;
// While no frame is due the decode-point interrupts come this much earlier each refresh.
inline constexpr uint16_t kIdlePeriodShortening = 10;
// Refreshes of tick debt an idle decode-point interrupt keeps before passing them on.
inline constexpr uint16_t kIdleDebtLimit = 4;

enum class ClockPhase : uint8_t { retrace, decode_point };

struct FrameClock {
  uint8_t busy = 0;                       // a frame is being decoded inside the interrupt
  ClockPhase phase = ClockPhase::retrace; // which of the two interrupts comes next
  int16_t countdown = 0;                  // time to the next frame, 1/25000 s
  uint16_t refresh_units = kRefreshUnits;
  uint16_t tick_accumulator = 0;          // PIT clocks not yet passed on to the BIOS
  pc::FarPtr old_vector;                  // INT 8 as found when the hook went in
  uint16_t refresh_period = kDefaultRefreshPeriod;
  uint16_t decode_point = kDefaultDecodePoint;
  uint16_t refresh_debt = 2;              // refreshes not yet added to the accumulator
  uint8_t idle_period_set = 0;
  // The far addresses of the two handlers, registered with the machine at first use.
  pc::FarPtr frame_clock_isr_at;
  pc::FarPtr cycle_tick_isr_at;
};

// Measures the refresh period with the PIT; called once by init_buffers. A display whose
// retrace never shows keeps the default period; the PIT ends at its resting count either way.
void calibrate_retrace_period();
// Waits for the start of a vertical retrace; false when none came within 65536 polls of
// either edge.
bool wait_retrace_start();
// Waits until a vertical retrace is in progress; false when none came within 65536 polls.
bool wait_in_retrace();
// Installs an INT 8 handler (frame_clock_isr or cycle_tick_isr) with interrupts disabled;
// the countdown and phase start afresh. The PIT keeps its rate.
void hook_timer(pc::FarPtr handler);
// Puts the INT 8 handler found by the hook back and the PIT to its resting count.
void unhook_timer();
// The far addresses of the frame clock's handler and of the handler of colour cycling alone.
pc::FarPtr frame_clock_isr_address();
pc::FarPtr cycle_tick_isr_address();
// PIT channel 0 in mode 3 with this count.
void program_timer(uint16_t count);

}  // namespace play
