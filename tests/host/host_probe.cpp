// A small program for the host layer's tests. PROBE_MODE picks what it does:
//   (unset)  mode 13h, four coloured quarters, the mouse cursor shown; prints every change of
//            the mouse buttons ("buttons B x X y Y") and every key ("key XXXX"); ends on a
//            right-button release or ESC
//   idle     text mode, waits for a key by polling INT 16h AH=01h; ends on it
//   text     text mode with a line of text written through the BIOS; ends on a key
//   beep     sounds the speaker at 1000 Hz for one second (PIT channel 2, port 61h)
//   parent   runs CHILD.COM through the command interpreter as a "text" probe (or the mode
//            CHILD_MODE names), then waits for a key itself ("parent key XXXX")
//   busy     reads port 3DAh for ever (a program that keeps the host busy)
//   deadline waits five seconds (90 ticks of INT 1Ah) in a loop that also polls INT 16h and
//            INT 33h ("waited N ticks"); a key ends it early
//   polls    the same loop without reading the clock: ends only on a key
//   palette  mode 13h, waits for the start of a vertical retrace at port 3DAh, loads the 256
//            DAC registers, then waits for a key
//   pointer  mode 13h with the mouse cursor (the driver not reset); prints where the mouse is
//            and, for two seconds (36 ticks), every change of its position and every motion
//            count ("ready at X Y", "moved x X y Y", "mickeys H V")
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/host/program.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/command.h"

namespace probe {

using pc::Regs;

constexpr uint16_t kVideoSegment = 0xA000;
constexpr uint16_t kDacWriteIndex = 0x3C8;
constexpr uint16_t kDacData = 0x3C9;
constexpr uint16_t kEsc = 0x011B;

Regs call(uint8_t n, uint16_t ax, uint16_t bx = 0, uint16_t cx = 0, uint16_t dx = 0) {
  Regs r;
  r.ax = ax;
  r.bx = bx;
  r.cx = cx;
  r.dx = dx;
  pc::intr(n, r);
  return r;
}

void say(const char* format, int a = 0, int b = 0, int c = 0) {
  std::printf(format, a, b, c);
  std::fflush(stdout);
}

// Quarters: 1 red top left, 2 green top right, 3 blue bottom left, 4 yellow bottom right.
void draw_quarters() {
  call(0x10, 0x0013);
  const uint8_t dac[5][3] = {{0, 0, 0}, {63, 0, 0}, {0, 63, 0}, {0, 0, 63}, {63, 63, 0}};
  pc::out8(kDacWriteIndex, 0);
  for (const auto& rgb : dac)
    for (uint8_t v : rgb) pc::out8(kDacData, v);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x)
      pc::poke8(kVideoSegment, uint16_t(y * 320 + x), uint8_t(1 + (x >= 160) + 2 * (y >= 100)));
}

int wait_for_key() {
  while (call(0x16, 0x0100).zero()) {
  }
  return call(0x16, 0x0000).ax;
}

int click_mode() {
  draw_quarters();
  if (call(0x33, 0x0000).ax != 0xFFFF) {
    say("no mouse\n");
    return 1;
  }
  call(0x33, 0x0001);
  say("ready\n");
  uint16_t last = 0;
  for (;;) {
    Regs m = call(0x33, 0x0003);
    if (m.bx != last) {
      say("buttons %d x %d y %d\n", m.bx, m.cx, m.dx);
      if ((last & 2) && !(m.bx & 2)) return 0;
      last = m.bx;
    }
    if (!call(0x16, 0x0100).zero()) {
      uint16_t key = call(0x16, 0x0000).ax;
      say("key %04x\n", key);
      if (key == kEsc) return 0;
    }
  }
}

int text_mode(bool with_text) {
  call(0x10, 0x0003);
  if (with_text) {
    for (const char* p = "Probe \x82\xC9\xCD\xBB"; *p; ++p) call(0x10, uint16_t(0x0E00 | uint8_t(*p)), 0x0007);
  }
  say("ready\n");
  say("key %04x\n", wait_for_key());
  return 0;
}

int beep_mode() {
  constexpr uint16_t kPitControl = 0x43, kPitChannel2 = 0x42, kSystemPort = 0x61;
  constexpr uint16_t kCount = 1193;  // 1193182 Hz / 1193: 1000 Hz
  say("ready\n");
  pc::out8(kPitControl, 0xB6);  // channel 2, low then high byte, mode 3
  pc::out8(kPitChannel2, uint8_t(kCount));
  pc::out8(kPitChannel2, uint8_t(kCount >> 8));
  pc::out8(kSystemPort, uint8_t(pc::in8(kSystemPort) | 0x03));
  uint16_t start = call(0x1A, 0x0000).dx;
  while (uint16_t(call(0x1A, 0x0000).dx - start) < 18) pc::idle();
  pc::out8(kSystemPort, uint8_t(pc::in8(kSystemPort) & ~0x03));
  start = call(0x1A, 0x0000).dx;
  while (uint16_t(call(0x1A, 0x0000).dx - start) < 9) pc::idle();
  say("done\n");
  return 0;
}

uint16_t ticks() { return call(0x1A, 0x0000).dx; }

int deadline_mode(bool read_clock) {
  say("ready\n");
  const uint16_t start = read_clock ? ticks() : 0;
  for (;;) {
    if (!call(0x16, 0x0100).zero()) break;
    call(0x33, 0x0003);
    if (read_clock && uint16_t(ticks() - start) >= 90) break;
  }
  if (read_clock) say("waited %d ticks\n", uint16_t(ticks() - start));
  return 0;
}

int palette_mode() {
  constexpr uint16_t kStatus = 0x3DA;
  constexpr uint8_t kRetrace = 0x08;
  call(0x10, 0x0013);
  say("ready\n");
  while (pc::in8(kStatus) & kRetrace) {
  }
  while (!(pc::in8(kStatus) & kRetrace)) {
  }
  pc::out8(kDacWriteIndex, 0);
  for (int i = 0; i < 256; ++i)
    for (int c = 0; c < 3; ++c) pc::out8(kDacData, uint8_t((i + c * 21) & 0x3F));
  say("key %04x\n", wait_for_key());
  return 0;
}

int pointer_mode() {
  draw_quarters();
  call(0x33, 0x0001);  // no reset: what the driver was given since the machine started stays
  Regs at = call(0x33, 0x0003);
  say("ready at %d %d\n", at.cx, at.dx);
  const uint16_t start = ticks();
  while (uint16_t(ticks() - start) < 36) {
    Regs now = call(0x33, 0x0003);
    if (now.cx != at.cx || now.dx != at.dx) say("moved x %d y %d\n", now.cx, now.dx);
    at = now;
    Regs mickeys = call(0x33, 0x000B);
    if (mickeys.cx || mickeys.dx) say("mickeys %d %d\n", int16_t(mickeys.cx), int16_t(mickeys.dx));
  }
  say("done\n");
  return 0;
}

int busy_mode() {
  for (;;) pc::in8(0x3DA);
}

int parent_mode() {
  const char* child = std::getenv("CHILD_MODE");
  setenv("PROBE_MODE", child && *child ? child : "text", 1);  // what the child will be
  pc::runtime::run_command("CHILD.COM");
  say("parent key %04x\n", wait_for_key());
  return 0;
}

int run() {
  const char* mode = std::getenv("PROBE_MODE");
  if (mode && std::strcmp(mode, "parent") == 0) return parent_mode();
  if (mode && std::strcmp(mode, "beep") == 0) return beep_mode();
  if (mode && std::strcmp(mode, "idle") == 0) return text_mode(false);
  if (mode && std::strcmp(mode, "text") == 0) return text_mode(true);
  if (mode && std::strcmp(mode, "deadline") == 0) return deadline_mode(true);
  if (mode && std::strcmp(mode, "polls") == 0) return deadline_mode(false);
  if (mode && std::strcmp(mode, "palette") == 0) return palette_mode();
  if (mode && std::strcmp(mode, "busy") == 0) return busy_mode();
  if (mode && std::strcmp(mode, "pointer") == 0) return pointer_mode();
  return click_mode();
}

}  // namespace probe

int main(int argc, char** argv) { pc::run_program(argc, argv, {"host_probe", probe::run}); }
