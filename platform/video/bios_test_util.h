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

// The picture viewer's bank routine for its three super-VGA cards, written from its
// description: the 64 KB bank on ORCHID/GENOA and Video 7, the 4 KB one on Paradise.
inline void viewer_set_bank(DisplayCard card, uint16_t bank) {
  cli();
  switch (card) {
    case DisplayCard::orchid:
      out8(0x3CD, uint8_t(0x40 | (bank & 7) | (bank & 7) << 3));
      break;
    case DisplayCard::video7: {
      indexed_write(0x3C4, 0x06, 0xEA);
      indexed_write(0x3C4, 0xF9, uint8_t(bank & 1));
      uint8_t f6 = indexed_read(0x3C4, 0xF6);
      indexed_write(0x3C4, 0xF6, uint8_t((f6 & 0xF0) | (bank & 0x0C) | (bank & 0x0C) >> 2));
      out8(0x3C2, uint8_t((in8(0x3CC) & ~0x20) | ((bank & 2) ? 0x20 : 0)));
      break;
    }
    case DisplayCard::paradise:
    case DisplayCard::paradise256:
      indexed_write(0x3CE, 0x0F, 0x05);
      indexed_write(0x3CE, 0x09, uint8_t(bank));
      break;
    default:
      break;
  }
  sti();
}

}  // namespace pc::testing_video
