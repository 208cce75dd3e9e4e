// The 8259A programmable interrupt controller (master only, as on a PC/XT-class machine):
// request, in-service and mask registers, fixed priority IRQ 0 highest, non-specific and
// specific end-of-interrupt, IRR/ISR reads through OCW3.
#pragma once
#include <cstdint>

#include "platform/machine/device.h"

namespace pc {

inline constexpr uint16_t kPicCommandPort = 0x20;
inline constexpr uint16_t kPicDataPort = 0x21;
inline constexpr uint8_t kPicEoi = 0x20;

struct PicRegs {
  uint8_t irr = 0;          // interrupt request register
  uint8_t isr = 0;          // in-service register
  uint8_t imr = 0;          // interrupt mask register (1 = masked)
  uint8_t vector_base = 8;  // ICW2: vector of IRQ 0
  uint8_t init_step = 0;    // 0 = operational; 2..4 = expecting ICW2..ICW4
  uint8_t icw1 = 0;
  uint8_t read_isr = 0;     // OCW3: 1 = port 20h reads ISR, 0 = IRR
};

class Pic : public PortDevice {
 public:
  explicit Pic(PicRegs& regs) : r_(regs) {}

  void raise(int irq) { r_.irr = uint8_t(r_.irr | 1u << irq); }
  // Highest-priority request that is unmasked and above every IRQ in service, or -1.
  int pending() const;
  // Acknowledge the pending request: moves it from IRR to ISR and returns its vector, or -1.
  int acknowledge();
  const PicRegs& regs() const { return r_; }

  uint8_t in8(uint16_t port) override;
  void out8(uint16_t port, uint8_t value) override;

 private:
  PicRegs& r_;
};

}  // namespace pc
