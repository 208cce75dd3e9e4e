// The timer tick (IRQ 0, INT 08h) and the time-of-day services (INT 1Ah).
#include "platform/bios/bda.h"
#include "platform/bios/services.h"

namespace pc::bios {

namespace {

inline constexpr uint8_t kUserTickVector = 0x1C;
inline constexpr uint8_t kPitChannel0Mode3 = 0x36;  // channel 0, low then high byte, mode 3

uint32_t ticks(Machine& m) {
  return uint32_t(m.read16(bda::at(bda::kTickCount))) | uint32_t(m.read16(bda::at(bda::kTickCount + 2))) << 16;
}

void set_ticks(Machine& m, uint32_t t) {
  m.write16(bda::at(bda::kTickCount), uint16_t(t));
  m.write16(bda::at(bda::kTickCount + 2), uint16_t(t >> 16));
}

// One tick: count it (a day's count starts again at midnight and sets the flag), call the
// user hook INT 1Ch as an interrupt, then end the interrupt at the controller.
void timer_interrupt(Machine& m) {
  uint32_t t = ticks(m) + 1;
  if (t >= bda::kTicksPerDay) {
    t = 0;
    m.write8(bda::at(bda::kMidnightFlag), 1);
  }
  set_ticks(m, t);
  Regs regs;
  m.call_interrupt_handler(m.vector(kUserTickVector), regs);
  m.bus().out8(kPicCommandPort, kPicEoi);
}

void int1a(Machine& m, Regs& r) {
  switch (r.ah()) {
    case 0x00: {  // read the tick count: CX high word, DX low word, AL midnight flag (cleared)
      m.note_clock_read();
      uint32_t t = ticks(m);
      r.cx = uint16_t(t >> 16);
      r.dx = uint16_t(t);
      r.set_al(m.read8(bda::at(bda::kMidnightFlag)));
      m.write8(bda::at(bda::kMidnightFlag), 0);
      break;
    }
    case 0x01:  // set the tick count from CX:DX
      set_ticks(m, uint32_t(r.cx) << 16 | r.dx);
      m.write8(bda::at(bda::kMidnightFlag), 0);
      break;
    default:
      break;
  }
}

}  // namespace

void install_timer_services(Machine& m, bool fresh) {
  FarPtr int08 = m.register_platform_handler("bios.int08", [&m](Regs&) { timer_interrupt(m); });
  FarPtr int1a_at = m.register_platform_handler("bios.int1a", [&m](Regs& r) { int1a(m, r); });
  if (!fresh) return;
  m.set_vector(0x08, int08);
  m.set_vector(0x1A, int1a_at);
  set_ticks(m, 0);
  // Channel 0 at its slowest rate (count 0 = 65536): 18.2 ticks a second.
  m.bus().out8(kPitControlPort, kPitChannel0Mode3);
  m.bus().out8(kPitChannel0Port, 0x00);
  m.bus().out8(kPitChannel0Port, 0x00);
}

}  // namespace pc::bios
