// Colour cycling: up to 16 ranges of palette entries rotated at timer-interrupt level.
#pragma once
#include <cstdint>

namespace play {

// One range; the same layout as an animation file's colour-cycle block and an IFF CRNG
// chunk after its byte-order conversion.
struct CycleRange {
  int16_t accumulator = 0;   // progress towards the next step
  uint16_t rate = 0;         // added at each cycling tick; 16384 is one step a tick
  uint16_t flags = 0;        // bit 1: the colours move towards the lower index
  uint8_t low = 0;
  uint8_t high = 0;
};
static_assert(sizeof(CycleRange) == 8);

inline constexpr int kCycleRanges = 16;
inline constexpr uint16_t kCycleStep = 16384;
inline constexpr uint16_t kCycleDownwards = 0x0002;

struct CyclingState {
  CycleRange live_cycle_ranges[kCycleRanges];
  // Entry i: working_palette entry i as one 32-bit number shifted right by 2 bits, so that
  // bytes 2, 1 and 0 serve directly as the DAC's red, green and blue.
  uint32_t cycling_palette[256] = {};
  uint8_t cycling_on = 0;
};

// Copies a picture's 16 ranges into the live table.
void install_cycle_ranges(const CycleRange* table);
// The current item's cycling flag is set and at least one live range takes part.
bool cycling_wanted();
// Starts cycling from the working palette; with `own_hook` under cycle_tick_isr, else the
// frame clock drives it.
void start_cycling(bool own_hook);
void start_cycling_with_hook();
// Stops cycling: removes the timer hook and clears cycling_on, when cycling runs.
void stop_cycling();
// One cycling tick, at interrupt level: each range that takes part adds its rate and moves
// one place when that reaches a step; the DAC gets one span for all that moved.
void cycle_step();

}  // namespace play
