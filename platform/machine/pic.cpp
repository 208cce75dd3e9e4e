#include "platform/machine/pic.h"

#include <bit>

namespace pc {

int Pic::pending() const {
  const uint32_t requests = uint8_t(r_.irr & ~r_.imr);
  if (requests == 0) return -1;
  const int irq = std::countr_zero(requests);
  if (r_.isr & ((2u << irq) - 1)) return -1;  // a higher or equal priority IRQ is in service
  return irq;
}

int Pic::acknowledge() {
  int irq = pending();
  if (irq < 0) return -1;
  r_.irr = uint8_t(r_.irr & ~(1u << irq));
  r_.isr = uint8_t(r_.isr | 1u << irq);
  return r_.vector_base + irq;
}

uint8_t Pic::in8(uint16_t port) {
  if (port == kPicDataPort) return r_.imr;
  return r_.read_isr ? r_.isr : r_.irr;
}

void Pic::out8(uint16_t port, uint8_t value) {
  if (port == kPicCommandPort) {
    if (value & 0x10) {  // ICW1 starts initialisation
      r_.icw1 = value;
      r_.init_step = 2;
      r_.imr = 0;
      r_.isr = 0;
      return;
    }
    if ((value & 0x18) == 0x08) {  // OCW3
      if (value & 0x02) r_.read_isr = value & 0x01;
      return;
    }
    // OCW2
    uint8_t command = value & 0xE0;
    if (command == 0x20) {  // non-specific EOI: clear the highest-priority in-service bit
      for (int irq = 0; irq < 8; ++irq)
        if (r_.isr & (1u << irq)) {
          r_.isr = uint8_t(r_.isr & ~(1u << irq));
          break;
        }
    } else if (command == 0x60) {  // specific EOI
      r_.isr = uint8_t(r_.isr & ~(1u << (value & 7)));
    }
    return;
  }
  // data port
  switch (r_.init_step) {
    case 2:
      r_.vector_base = uint8_t(value & 0xF8);
      r_.init_step = (r_.icw1 & 0x02) ? ((r_.icw1 & 0x01) ? 4 : 0) : 3;
      return;
    case 3:  // ICW3 (cascade): nothing is cascaded here
      r_.init_step = (r_.icw1 & 0x01) ? 4 : 0;
      return;
    case 4:  // ICW4
      r_.init_step = 0;
      return;
    default:
      r_.imr = value;
  }
}

}  // namespace pc
