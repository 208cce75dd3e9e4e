/*
 * Answers port 61h from the stored low bits plus two live inputs, and judges from the same shared
 * record and PIT channel 2 whether a tone sounds.
 */
#include "platform/bios/system_port.h"

#include "platform/bios/speaker.h"

namespace pc {

uint8_t SystemPort::in8(uint16_t) {
  uint64_t us = m_.now() * 1000000ull / kPitHz;
  uint8_t value = uint8_t(r_.value & kWritableBits);
  if ((us / kRefreshPeriodUs) & 1) value |= kRefreshToggle;
  if (m_.pit().output(2)) value |= kTimer2Output;
  return value;
}

void SystemPort::out8(uint16_t, uint8_t value) {
  r_.value = uint8_t(value & kWritableBits);
  m_.pit().set_gate(2, value & kTimer2Gate);
}

bool speaker_sounding(Machine& m, double* frequency_hz) {
  const SystemPortRegs& r = m.record<SystemPortRegs>("bios.port61");
  if ((r.value & (kTimer2Gate | kSpeakerData)) != (kTimer2Gate | kSpeakerData)) return false;
  const PitChannel& c = m.pit().regs().channel[2];
  // Modes 6 and 7 alias 2 and 3 on the PIT, so 7 becomes 3 and passes the test below.
  uint8_t mode = c.mode >= 6 ? uint8_t(c.mode - 4) : c.mode;
  if (!c.counting || (mode != 2 && mode != 3)) return false;
  if (frequency_hz) *frequency_hz = double(kPitHz) / m.pit().period_clocks(2);
  return true;
}

}  // namespace pc
