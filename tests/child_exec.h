// For the test probe programs: running a child program through DOS exec with the probe's own
// command tail and FCBs.
#pragma once
#include <cstdint>
#include <string_view>

#include "platform/machine/cpu.h"

namespace probes {

inline constexpr uint16_t kNameOffset = 0x5C;   // the child's name, in the PSP's first FCB area
inline constexpr uint16_t kBlockOffset = 0x40;  // the exec parameter block
inline constexpr uint16_t kTailOffset = 0x80;   // the probe's own tail is the child's

struct ChildRun {
  bool started = false;
  uint16_t value = 0;  // the child's exit status (AL of INT 21h 4Dh), or the DOS error of exec
};

// Keeps 4 KB of the probe's memory and frees the rest for the child, then runs `name` (at most
// 35 characters) through INT 21h 4B00h.
inline ChildRun run_child_with_own_tail(uint16_t psp, std::string_view name) {
  pc::Regs r;
  r.ax = 0x4A00;
  r.es = psp;
  r.bx = 0x100;
  pc::intr(0x21, r);
  for (uint16_t i = 0; i <= name.size(); ++i)
    pc::poke8(psp, uint16_t(kNameOffset + i), i < name.size() ? uint8_t(name[i]) : 0);
  const uint16_t block[7] = {0, kTailOffset, psp, 0x5C, psp, 0x6C, psp};
  for (uint16_t i = 0; i < 7; ++i) pc::poke16(psp, uint16_t(kBlockOffset + i * 2), block[i]);
  r = {};
  r.ax = 0x4B00;
  r.ds = psp;
  r.dx = kNameOffset;
  r.es = psp;
  r.bx = kBlockOffset;
  pc::intr(0x21, r);
  if (r.carry()) return {false, r.ax};
  r = {};
  r.ax = 0x4D00;
  pc::intr(0x21, r);
  return {true, r.al()};
}

}  // namespace probes
