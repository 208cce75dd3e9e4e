// What a program's machine instructions do, as plain calls on the machine of this process:
// INT n, IN/OUT, CLI/STI, and reads and writes of the real-mode address space. Programs are
// written against these; every one of them except memory access is a safe point.
#pragma once
#include <cstdint>

#include "platform/machine/cpu_class.h"
#include "platform/machine/machine.h"

namespace pc {

inline Machine& machine() { return Machine::current(); }

inline void intr(uint8_t n, Regs& regs) { machine().interrupt(n, regs); }
inline uint8_t in8(uint16_t port) { return machine().in8(port); }
inline void out8(uint16_t port, uint8_t value) { machine().out8(port, value); }
inline uint16_t in16(uint16_t port) { return machine().in16(port); }
inline void out16(uint16_t port, uint16_t value) { machine().out16(port, value); }
inline void cli() { machine().set_interrupts_enabled(false); }
inline void sti() { machine().set_interrupts_enabled(true); }

inline uint8_t peek8(uint16_t segment, uint16_t offset) { return machine().read8(linear(segment, offset)); }
inline uint16_t peek16(uint16_t segment, uint16_t offset) {
  // A word at offset FFFFh takes its high byte from offset 0 of the same segment.
  return uint16_t(peek8(segment, offset) | peek8(segment, uint16_t(offset + 1)) << 8);
}
inline void poke8(uint16_t segment, uint16_t offset, uint8_t value) {
  machine().write8(linear(segment, offset), value);
}
inline void poke16(uint16_t segment, uint16_t offset, uint16_t value) {
  poke8(segment, offset, uint8_t(value));
  poke8(segment, uint16_t(offset + 1), uint8_t(value >> 8));
}
inline uint8_t peek8(FarPtr p) { return peek8(p.segment, p.offset); }
inline void poke8(FarPtr p, uint8_t value) { poke8(p.segment, p.offset, value); }

// PUSH value, POPF, PUSHF, POP: the flags word as this machine's processor keeps it. Only
// the read-back is answered: the interrupt flag stays as it is, as when a program puts its
// flags back at once.
inline uint16_t load_flags(uint16_t value) { return flags_after_load(machine().profile().cpu, value); }
// SHL word, CL on this machine's processor.
inline uint16_t shift_left(uint16_t value, uint8_t count) {
  return shift_left_word(machine().profile().cpu, value, count);
}

// A native function installed at a far address of this program (for SET VECTOR).
inline FarPtr make_handler(InterruptHandler handler) { return machine().register_handler(std::move(handler)); }
// PUSHF + CALL FAR: run the handler at a saved vector as an interrupt.
inline void call_handler(FarPtr target, Regs& regs) { machine().call_interrupt_handler(target, regs); }
// A waiting loop's pause: nothing happens until the next event.
inline void idle() { machine().idle(IdleReason::time); }

}  // namespace pc
