// PUSHF, CLI ... POPF: interrupts off for a register sequence that nothing may come between
// (a bank switch, a plane selection, a split of the memory arena), and the caller's state
// back afterwards.
#pragma once
#include "platform/machine/cpu.h"

namespace vumex {

class InterruptsOff {
 public:
  InterruptsOff() : was_on_(pc::machine().interrupts_enabled()) { pc::cli(); }
  ~InterruptsOff() {
    if (was_on_) pc::sti();
  }
  InterruptsOff(const InterruptsOff&) = delete;
  InterruptsOff& operator=(const InterruptsOff&) = delete;

 private:
  bool was_on_;
};

}  // namespace vumex
