/*
 * Routes port accesses through a table of owners, where the latest attach wins. A word reaches a
 * device whole only if that device takes words and owns both ports; otherwise it splits into
 * bytes.
 */
#include "platform/machine/bus.h"

namespace pc {

Bus::Bus() { devices_.push_back(nullptr); }

void Bus::attach(uint16_t first_port, uint16_t last_port, PortDevice* device) {
  uint8_t index = 0;
  for (std::size_t i = 1; i < devices_.size(); ++i)
    if (devices_[i] == device) index = uint8_t(i);
  if (index == 0) {
    devices_.push_back(device);
    index = uint8_t(devices_.size() - 1);
  }
  // The 32-bit counter can pass a last_port of FFFFh; a 16-bit one would wrap to 0 and loop
  // forever.
  for (uint32_t port = first_port; port <= last_port; ++port) owner_[port] = index;
}

uint8_t Bus::in8(uint16_t port) {
  PortDevice* d = device_at(port);
  return d ? d->in8(port) : 0xFF;
}

void Bus::out8(uint16_t port, uint8_t value) {
  if (PortDevice* d = device_at(port)) d->out8(port, value);
}

uint16_t Bus::in16(uint16_t port) {
  PortDevice* d = device_at(port);
  if (d && d->takes_words() && device_at(uint16_t(port + 1)) == d) return d->in16(port);
  return uint16_t(in8(port) | in8(uint16_t(port + 1)) << 8);
}

void Bus::out16(uint16_t port, uint16_t value) {
  PortDevice* d = device_at(port);
  if (d && d->takes_words() && device_at(uint16_t(port + 1)) == d) return d->out16(port, value);
  out8(port, uint8_t(value));
  // Port FFFFh pairs with port 0.
  out8(uint16_t(port + 1), uint8_t(value >> 8));
}

}  // namespace pc
