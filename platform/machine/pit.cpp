#include "platform/machine/pit.h"

namespace pc {

namespace {
uint8_t effective_mode(const PitChannel& c) { return c.mode >= 6 ? uint8_t(c.mode - 4) : c.mode; }

uint32_t period_of(const PitChannel& c) { return c.reload ? c.reload : 0x10000; }
}  // namespace

PitChannel Pit::settled(int channel) const {
  PitChannel c = r_.channel[channel];
  if (c.reload_pending && now_ >= c.pending_at_clocks) {
    c.start_clocks = c.pending_at_clocks;
    c.reload = c.pending_reload;
    c.reload_pending = false;
  }
  return c;
}

uint32_t Pit::period_clocks(int channel) const { return period_of(settled(channel)); }

uint16_t Pit::count(int channel) const {
  const PitChannel c = settled(channel);
  if (!c.counting) return c.reload;
  uint64_t elapsed = now_ - c.start_clocks;
  uint32_t period = period_of(c);
  switch (effective_mode(c)) {
    case 2:
      return uint16_t(period - elapsed % period);
    case 3: {
      // Square wave: the counter runs down by two through each half of the period.
      uint32_t half = period / 2 ? period / 2 : 1;
      uint32_t position = uint32_t(elapsed % period) % half;
      return uint16_t(period - 2 * position);
    }
    default:  // modes 0, 1, 4, 5: one pass down, then the counter wraps on
      return uint16_t(period - elapsed);
  }
}

bool Pit::output(int channel) const {
  const PitChannel c = settled(channel);
  if (!c.counting || !c.gate) return true;
  uint64_t elapsed = now_ - c.start_clocks;
  uint32_t period = period_of(c);
  switch (effective_mode(c)) {
    case 0:
      return elapsed >= period;
    case 2:
      return elapsed % period != period - 1;
    case 3:
      return elapsed % period < (period + 1) / 2;
    default:
      return true;
  }
}

void Pit::set_gate(int channel, bool on) {
  settle(channel);
  PitChannel& c = r_.channel[channel];
  if (on && !c.gate && c.counting) {
    // A rising gate restarts modes 2 and 3 from the count last written.
    c.start_clocks = now_;
    if (c.reload_pending) c.reload = c.pending_reload;
    c.reload_pending = false;
  }
  c.gate = on;
}

void Pit::load(int channel, uint16_t value) {
  settle(channel);
  PitChannel& c = r_.channel[channel];
  uint8_t mode = effective_mode(c);
  if (c.counting && (mode == 2 || mode == 3)) {
    // A new count in a periodic mode takes effect at the end of the current period.
    uint32_t period = period_of(c);
    c.reload_pending = true;
    c.pending_reload = value;
    c.pending_at_clocks = c.start_clocks + ((now_ - c.start_clocks) / period + 1) * period;
  } else {
    c.reload = value;
    c.counting = true;
    c.start_clocks = now_;
  }
  if (channel == 0) schedule_irq0();
}

void Pit::schedule_irq0() {
  const PitChannel& c = r_.channel[0];
  if (!c.counting) {
    r_.next_irq0_clocks = kNever;
    return;
  }
  uint32_t period = period_of(c);
  uint8_t mode = effective_mode(c);
  uint64_t elapsed = now_ - c.start_clocks;
  if (mode == 2 || mode == 3) {
    r_.next_irq0_clocks = c.start_clocks + (elapsed / period + 1) * period;
  } else {
    r_.next_irq0_clocks = elapsed < period ? c.start_clocks + period : kNever;
  }
}

void Pit::advance_to(uint64_t now_clocks) {
  if (r_.next_irq0_clocks > now_clocks) return;
  // IRQ 0 is edge-triggered into one request bit: edges missed while a request is pending
  // are lost, as on the real machine.
  pic_.raise(0);
  settle(0);  // a new count written during the period that just ended takes over now
  schedule_irq0();
}

uint8_t Pit::in8(uint16_t port) {
  if (port == kPitControlPort) return 0xFF;
  PitChannel& c = r_.channel[port - kPitChannel0Port];
  uint16_t value = c.latched ? c.latch_value : count(port - kPitChannel0Port);
  uint8_t result;
  if (c.access == 1) {
    result = uint8_t(value);
    c.latched = false;
  } else if (c.access == 2) {
    result = uint8_t(value >> 8);
    c.latched = false;
  } else {
    result = c.read_high_next ? uint8_t(value >> 8) : uint8_t(value);
    if (c.read_high_next) c.latched = false;
    c.read_high_next = !c.read_high_next;
  }
  return result;
}

void Pit::out8(uint16_t port, uint8_t value) {
  advance_to(now_);  // an interrupt due by now has come before this write changes the count
  if (port == kPitControlPort) {
    int channel = value >> 6;
    if (channel == 3) return;  // read-back exists only on the 8254
    PitChannel& c = r_.channel[channel];
    uint8_t access = (value >> 4) & 3;
    if (access == 0) {  // counter latch command
      if (!c.latched) {
        c.latched = true;
        c.latch_value = count(channel);
      }
      return;
    }
    c.access = access;
    c.mode = (value >> 1) & 7;
    c.write_high_next = false;
    c.read_high_next = false;
    c.latched = false;
    c.counting = false;
    c.reload_pending = false;
    if (channel == 0) schedule_irq0();
    return;
  }
  int channel = port - kPitChannel0Port;
  PitChannel& c = r_.channel[channel];
  switch (c.access) {
    case 1:
      load(channel, value);
      break;
    case 2:
      load(channel, uint16_t(value << 8));
      break;
    default:
      if (!c.write_high_next) {
        c.write_low = value;
        c.write_high_next = true;
      } else {
        c.write_high_next = false;
        load(channel, uint16_t(c.write_low | value << 8));
      }
  }
}

}  // namespace pc
