// The keyboard controller (8042 as the BIOS sees it): scan-code bytes from the keyboard wait
// in a queue and are presented one at a time at port 60h, each raising IRQ 1; the next one
// follows a short time after the previous one was read, as the serial line would pace them.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc {

inline constexpr uint16_t kKbcDataPort = 0x60;
inline constexpr uint16_t kKbcStatusPort = 0x64;
inline constexpr uint8_t kKbcOutputFull = 0x01;       // status bit 0: a byte waits at port 60h
inline constexpr uint8_t kKbcSystemFlag = 0x04;       // status bit 2: self test passed
inline constexpr uint8_t kKbcNotInhibited = 0x10;     // status bit 4: keyboard enabled
inline constexpr int kKeyboardIrq = 1;
inline constexpr uint64_t kKbcByteGapClocks = kPitHz * 3 / 2000;  // 1.5 ms between bytes

struct KeyboardControllerRegs {
  static constexpr uint32_t kQueueBytes = 1024;
  uint8_t queue[kQueueBytes] = {};
  uint32_t queue_head = 0;            // index of the oldest byte
  uint32_t queue_count = 0;
  uint8_t output = 0;                 // the byte at port 60h
  bool output_full = false;
  uint64_t next_byte_clocks = kNever; // when the next queued byte reaches port 60h
};

class KeyboardController : public PortDevice, public TimedDevice {
 public:
  explicit KeyboardController(Machine& m);

  // Queues bytes from the keyboard; false (and nothing queued) when they do not all fit.
  bool queue(const uint8_t* codes, uint32_t count);
  uint32_t room() const { return KeyboardControllerRegs::kQueueBytes - r_.queue_count; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;
  uint64_t next_event_clocks() const override { return r_.next_byte_clocks; }
  void advance_to(uint64_t now_clocks) override;

 private:
  Machine& m_;
  KeyboardControllerRegs& r_;
};

}  // namespace pc
