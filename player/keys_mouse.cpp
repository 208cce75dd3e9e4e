/*
 * Asks the BIOS keyboard service, interrupt 16h, and the mouse driver, interrupt 33h, and keeps no
 * state of its own between calls.
 */
#include "player/keys_mouse.h"

#include "platform/machine/cpu.h"

namespace play {

int16_t key_ready() {
  pc::Regs r;
  r.ax = 0x0100;
  pc::intr(0x16, r);
  // The zero flag means no key waits; a waiting key stays queued for read_key_code.
  return r.zero() ? 0 : -1;
}

uint16_t read_key_code() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x16, r);
  return r.al() != 0 ? r.al() : uint16_t(r.ah() << 8);
}

uint16_t reset_mouse() {
  pc::Regs r;
  r.ax = 0x0000;
  pc::intr(0x33, r);
  return r.ax;
}

ButtonPresses read_button_presses() {
  ButtonPresses presses = 0;
  for (uint16_t button = 0; button < 2; ++button) {
    pc::Regs r;
    r.ax = 0x0005;
    r.bx = button;
    pc::intr(0x33, r);
    if (r.bx != 0) presses = ButtonPresses(presses | (button == 0 ? kLeftPressed : kRightPressed));
  }
  return presses;
}

}  // namespace play
