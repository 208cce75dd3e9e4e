// Helpers shared by the tests that run the video BIOS: a booted machine with the BIOS and
// the display installed, INT 10h calls, and indexed register access through the ports.
#pragma once
#include <cstdint>
#include <cstring>
#include <memory>

#include "platform/bios/bios.h"
#include "platform/machine/cpu.h"
#include "platform/video/video.h"

namespace pc::testing_video {

// A machine of `card` (and a second, monochrome card beside it) with its BIOS and display.
inline std::unique_ptr<Machine> boot_machine(DisplayCard card, DisplayCard second = DisplayCard::none) {
  Profile profile;
  profile.card = card;
  profile.second_card = second;
  std::strncpy(profile.machine, card_name(card), sizeof profile.machine - 1);
  profile.window = false;
  auto m = Machine::boot(profile);
  install_bios(*m);
  install_video(*m);
  return m;
}

inline Regs int10(uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax, r.bx = bx, r.cx = cx, r.dx = dx;
  intr(0x10, r);
  return r;
}

inline uint32_t tick_count() {
  Regs r;
  r.ax = 0x0000;
  intr(0x1A, r);
  return uint32_t(r.cx) << 16 | r.dx;
}

inline uint8_t indexed_read(uint16_t port, uint8_t index) {
  out8(port, index);
  return in8(uint16_t(port + 1));
}

inline void indexed_write(uint16_t port, uint8_t index, uint8_t value) {
  out8(port, index);
  out8(uint16_t(port + 1), value);
}

}  // namespace pc::testing_video
