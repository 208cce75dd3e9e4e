// The I/O port bus: a dumb map from port number to the device that claims it. Unclaimed ports
// read FFh (open bus) and ignore writes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/machine/device.h"

namespace pc {

class Bus {
 public:
  Bus();
  void attach(uint16_t first_port, uint16_t last_port, PortDevice* device);
  PortDevice* device_at(uint16_t port) const { return devices_[owner_[port]]; }

  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);
  uint16_t in16(uint16_t port);
  void out16(uint16_t port, uint16_t value);

 private:
  std::vector<PortDevice*> devices_;       // index 0 is "nobody"
  std::array<uint8_t, 0x10000> owner_{};  // port -> index into devices_
};

}  // namespace pc
