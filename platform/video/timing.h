// Time as the display adapters spend it: what an access to video memory costs on the bus,
// and when a status register that follows the beam next changes.
#pragma once
#include <cmath>
#include <cstdint>

namespace pc {

// Bus time of one CPU access to video memory. An 8-bit ISA card (CGA, MDA, Hercules, EGA)
// answers a byte in about 1 us with its wait states; a 16-bit VGA or super-VGA card, and the
// MCGA on the PS/2 system board, in about 0.4 us. The machine adds the time to its clock at
// the next safe point, so drawing takes the time it took on such a card.
inline constexpr uint32_t kIsa8BitAccessNs = 1000;
inline constexpr uint32_t kIsa16BitAccessNs = 400;

// The first clock after `now_clocks` at which a beam status can change, for a status that
// depends only on the line and on whether the beam is in the displayed part of the line:
// the end of the displayed part of this line, else the start of the next line.
inline uint64_t next_line_boundary(double line_clocks, double displayed_fraction, uint64_t now_clocks) {
  double line_start = std::floor(double(now_clocks) / line_clocks) * line_clocks;
  double blank = line_start + displayed_fraction * line_clocks;
  double next = double(now_clocks) < blank ? blank : line_start + line_clocks;
  uint64_t at = uint64_t(std::ceil(next));
  return at > now_clocks ? at : now_clocks + 1;
}

// The first clock after `now_clocks` at which `status(clock)` differs from its value now,
// looked for over the boundaries of one frame (`lines` lines); the frame's last boundary
// when it never changes.
template <class Status>
uint64_t next_status_change(double line_clocks, double displayed_fraction, uint32_t lines, uint64_t now_clocks,
                            Status status) {
  if (!(line_clocks > 0)) return now_clocks + 1;
  const uint8_t now_value = status(now_clocks);
  uint64_t at = now_clocks;
  for (uint32_t i = 0; i < 2 * lines + 2; ++i) {
    at = next_line_boundary(line_clocks, displayed_fraction, at);
    if (status(at) != now_value) break;
  }
  return at;
}

}  // namespace pc
