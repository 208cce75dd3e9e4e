// Port 61h, the system control port: the PC speaker (gate of PIT channel 2 and the speaker
// data line), the memory refresh toggle and the channel 2 output read back.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc {

inline constexpr uint16_t kSystemPort = 0x61;
inline constexpr uint8_t kTimer2Gate = 0x01;      // bit 0: gate of PIT channel 2
inline constexpr uint8_t kSpeakerData = 0x02;     // bit 1: channel 2 output reaches the speaker
inline constexpr uint8_t kWritableBits = 0x0F;    // bits 0-3 read back as written
inline constexpr uint8_t kRefreshToggle = 0x10;   // bit 4: changes every 15 us
inline constexpr uint8_t kTimer2Output = 0x20;    // bit 5: PIT channel 2 OUT
inline constexpr uint64_t kRefreshPeriodUs = 15;

struct SystemPortRegs {
  uint8_t value = 0;  // the bits last written
};

class SystemPort : public PortDevice {
 public:
  explicit SystemPort(Machine& m) : m_(m), r_(m.record<SystemPortRegs>("bios.port61")) {}
  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

 private:
  Machine& m_;
  SystemPortRegs& r_;
};

}  // namespace pc
