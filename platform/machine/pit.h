// The 8253 programmable interval timer: three 16-bit down counters driven by the 1.193182 MHz
// clock. Channel 0 raises IRQ 0 at its rate; channel 2 feeds the PC speaker through its gate
// (port 61h bit 0). Counts are computed from the machine clock when they are read.
#pragma once
#include <cstdint>

#include "platform/machine/device.h"
#include "platform/machine/pic.h"

namespace pc {

inline constexpr uint32_t kPitHz = 1193182;
inline constexpr uint16_t kPitChannel0Port = 0x40;
inline constexpr uint16_t kPitChannel2Port = 0x42;
inline constexpr uint16_t kPitControlPort = 0x43;

struct PitChannel {
  uint8_t mode = 3;                // 0-5 (6 and 7 alias 2 and 3)
  uint8_t access = 3;              // 1 = low byte, 2 = high byte, 3 = low then high
  uint16_t reload = 0;             // 0 counts 65536
  uint8_t write_low = 0;           // low byte held until the high byte of a low/high write
  bool write_high_next = false;
  bool read_high_next = false;
  bool latched = false;
  uint16_t latch_value = 0;
  bool counting = false;           // a count has been loaded since the control word
  bool reload_pending = false;     // a new count written while running (modes 2, 3)
  uint16_t pending_reload = 0;
  uint64_t pending_at_clocks = 0;  // the end of the period in which it was written
  bool gate = true;
  uint64_t start_clocks = 0;       // clock at which the current count was loaded
};

struct PitRegs {
  PitChannel channel[3];
  uint64_t next_irq0_clocks = kNever;
};

class Pit : public PortDevice, public TimedDevice {
 public:
  Pit(PitRegs& regs, Pic& pic, const uint64_t& now_clocks) : r_(regs), pic_(pic), now_(now_clocks) {}

  // The period of a channel in input clocks (a reload of 0 is 65536).
  uint32_t period_clocks(int channel) const;
  uint16_t count(int channel) const;   // the live count as a latch would capture it
  bool output(int channel) const;      // the channel's OUT line
  void set_gate(int channel, bool on);
  const PitRegs& regs() const { return r_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  // A running count changes with every clock.
  uint64_t next_change_clocks(uint16_t port) const override {
    return port < kPitControlPort && r_.channel[port - kPitChannel0Port].counting ? now_ : kNever;
  }
  uint64_t next_event_clocks() const override { return r_.next_irq0_clocks; }
  void advance_to(uint64_t now_clocks) override;

 private:
  void load(int channel, uint16_t value);
  void schedule_irq0();
  // The channel as it stands now: a pending count that has reached its period end counts.
  PitChannel settled(int channel) const;
  void settle(int channel) { r_.channel[channel] = settled(channel); }

  PitRegs& r_;
  Pic& pic_;
  const uint64_t& now_;
};

}  // namespace pc
