// Interfaces a device implements to sit on the machine: I/O ports, a memory window, a clock.
// A device object lives in one process; its registers live in the machine's shared record.
#pragma once
#include <cstdint>
#include <limits>

namespace pc {

inline constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();

class PortDevice {
 public:
  virtual ~PortDevice() = default;
  virtual uint8_t in8(uint16_t port) = 0;
  virtual void out8(uint16_t port, uint8_t value) = 0;
  // A device that answers 16-bit accesses itself (the bus splits them otherwise).
  virtual bool takes_words() const { return false; }
  virtual uint16_t in16(uint16_t port) { return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8); }
  virtual void out16(uint16_t port, uint16_t value) {
    out8(port, uint8_t(value));
    out8(uint16_t(port + 1), uint8_t(value >> 8));
  }
};

// A device behind a range of the address space (video memory, mostly). Addresses are linear.
class MemoryDevice {
 public:
  virtual ~MemoryDevice() = default;
  virtual uint8_t read8(uint32_t address) = 0;
  virtual void write8(uint32_t address, uint8_t value) = 0;
};

// A device that changes with time. The machine asks when its next event is due (an interrupt
// request, a retrace edge, a scripted action) so that an idle program can be fast-forwarded,
// and brings it up to the clock at every safe point.
class TimedDevice {
 public:
  virtual ~TimedDevice() = default;
  virtual uint64_t next_event_clocks() const { return kNever; }
  virtual void advance_to(uint64_t now_clocks) = 0;
};

}  // namespace pc
