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
  // For a port whose value changes as time passes (a status register that follows the beam,
  // a timer count): the machine clock at which a read of `port` may first give another value
  // if nothing but time passes, or the present clock for a value that changes with every
  // clock. kNever for every other port. The machine counts a read of such a port as watching
  // the clock, and fast-forwards a loop that only polls it to the next change.
  virtual uint64_t next_change_clocks(uint16_t /*port*/) const { return kNever; }
};

// A device behind a range of the address space (video memory, mostly). Addresses are linear.
// Every access costs `access_ns` of bus time (0 for memory on the system board), which the
// machine adds to its clock at the next safe point.
class MemoryDevice {
 public:
  explicit MemoryDevice(uint32_t access_ns = 0) : access_ns_(access_ns) {}
  virtual ~MemoryDevice() = default;
  virtual uint8_t read8(uint32_t address) = 0;
  virtual void write8(uint32_t address, uint8_t value) = 0;
  // Consecutive byte writes from `address` up, all inside the pages this device answers.
  // A device overrides these where it can do better than byte by byte; the result must be
  // the same as the byte writes'.
  virtual void write_span(uint32_t address, const uint8_t* data, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) write8(address + i, data[i]);
  }
  virtual void fill_span(uint32_t address, uint8_t value, uint32_t count) {
    for (uint32_t i = 0; i < count; ++i) write8(address + i, value);
  }
  uint32_t access_ns() const { return access_ns_; }

 protected:
  void set_access_ns(uint32_t ns) { access_ns_ = ns; }

 private:
  uint32_t access_ns_ = 0;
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
