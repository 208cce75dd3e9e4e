/*
 * Turns the two kinds of break into one INT 23h. The INT 1Bh handler only sets a flag in DOS's
 * shared state, and `check_break` later acts on it or on a waiting key.
 */
#include "platform/dos/ctrl_break.h"

#include "platform/bios/services.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/exec.h"
#include "platform/dos/files.h"

namespace pc::dos {

namespace {

constexpr uint8_t kCtrlC = 0x03;
constexpr uint16_t kBreakWord = 0x0000;  // what the keyboard BIOS stores for Ctrl-Break
constexpr uint8_t kExitCtrlC = 1;

}  // namespace

void install_break_handlers(Machine& m) {
  FarPtr int1b = m.register_platform_handler("dos.int1b", [&m](Regs&) { state(m).break_pending = true; });
  FarPtr int23 = m.register_platform_handler("dos.int23", [&m](Regs&) { terminate_process(m, 0, kExitCtrlC); });
  // A joining process must not overwrite vectors that a running program may have hooked.
  if (!m.fresh()) return;
  m.set_vector(0x1B, int1b);
  m.set_vector(0x23, int23);
}

bool is_break_key(Machine& m, uint16_t key) {
  return uint8_t(key) == kCtrlC || (key == kBreakWord && state(m).break_pending);
}

bool check_break(Machine& m) {
  bool waiting = state(m).break_pending;
  if (!bios::key_buffer_empty(m) && is_break_key(m, bios::key_buffer_peek(m))) {
    bios::key_buffer_drop(m);
    waiting = true;
  }
  if (waiting) raise_break(m);
  return waiting;
}

void raise_break(Machine& m) {
  // The flag is cleared first, so a handler that makes console calls does not meet the same break
  // again.
  state(m).break_pending = false;
  static const uint8_t kEcho[] = {'^', 'C', '\r', '\n'};
  console_write(m, 1, kEcho, sizeof kEcho);
  Regs r;
  m.interrupt(0x23, r);
  if (r.carry()) terminate_process(m, 0, kExitCtrlC);
}

}  // namespace pc::dos
