#include "player/cycling.h"

#include <cstring>

#include "player/display.h"
#include "player/frame_clock.h"
#include "player/player_data.h"

namespace play {

namespace {

CyclingState& cycling() { return player_data().cycling; }

// A range takes part when it has two ends and a rate; no other bit switches it.
bool takes_part(const CycleRange& range) { return range.low != range.high && range.rate != 0; }

// Moves the entries low..high one place: towards the lower index (the entry at low goes
// to high) or towards the higher (the entry at high goes to low).
void rotate(uint32_t* palette, uint8_t low, uint8_t high, bool downwards) {
  const size_t moved = size_t(high - low) * sizeof *palette;
  if (downwards) {
    const uint32_t first = palette[low];
    std::memmove(palette + low, palette + low + 1, moved);
    palette[high] = first;
  } else {
    const uint32_t last = palette[high];
    std::memmove(palette + low + 1, palette + low, moved);
    palette[low] = last;
  }
}

}  // namespace

void install_cycle_ranges(const CycleRange* table) {
  std::memcpy(cycling().live_cycle_ranges, table, sizeof cycling().live_cycle_ranges);
}

bool cycling_wanted() {
  if (!player_data().control.item_cycling) return false;
  for (const CycleRange& range : cycling().live_cycle_ranges)
    if (takes_part(range)) return true;
  return false;
}

void start_cycling(bool own_hook) {
  CyclingState& c = cycling();
  if (c.cycling_on) return;
  for (CycleRange& range : c.live_cycle_ranges) range.accumulator = 0;
  // Each entry as one 32-bit number (blue in the low byte) shifted right by 2 bits: bytes
  // 2, 1 and 0 are then the DAC's red, green and blue in their low 6 bits.
  const PaletteEntry* working = player_data().display.working_palette;
  for (int i = 0; i < kColourCount; ++i) {
    const uint32_t entry = uint32_t(working[i].blue) | uint32_t(working[i].green) << 8 | uint32_t(working[i].red) << 16;
    c.cycling_palette[i] = entry >> 2;
  }
  if (own_hook) hook_timer(cycle_tick_isr_address());
  c.cycling_on = 1;
}

void start_cycling_with_hook() { start_cycling(true); }

void stop_cycling() {
  CyclingState& c = cycling();
  if (!c.cycling_on) return;
  // Also when the cycling ran under the frame clock's hook: that is gone by now, and this
  // puts the same old handler and the resting count back once more. The DAC keeps the
  // colours of the last step.
  unhook_timer();
  c.cycling_on = 0;
}

void cycle_step() {
  CyclingState& c = cycling();
  if (!c.cycling_on) return;
  int first = kColourCount, last = -1;
  for (CycleRange& range : c.live_cycle_ranges) {
    // A range whose low end lies above its high end (only an animation file can give one)
    // is skipped.
    if (!takes_part(range) || range.low > range.high) continue;
    range.accumulator = int16_t(range.accumulator + range.rate);
    if (range.accumulator < int16_t(kCycleStep)) continue;
    range.accumulator = int16_t(range.accumulator - kCycleStep);
    rotate(c.cycling_palette, range.low, range.high, range.flags & kCycleDownwards);
    if (range.low < first) first = range.low;
    if (range.high > last) last = range.high;
  }
  if (last >= 0) set_dac_range(c.cycling_palette, uint8_t(first), uint8_t(last));
}

}  // namespace play
