// Where the processor classes answer differently to the same instructions: what the flags
// register holds after a load, and how a shift takes its count. Programs tell the classes
// apart by these answers; the machine's class is its profile's `cpu`.
#pragma once
#include <cstdint>

#include "platform/machine/profile.h"

namespace pc {

inline constexpr uint16_t kFlagsReservedOne = 0x0002;  // bit 1 reads as 1 on every class
inline constexpr uint16_t kFlagsReservedZero = 0x0028; // bits 3 and 5 read as 0
inline constexpr uint16_t kFlagsTopBits = 0xF000;      // bits 12-15
inline constexpr uint16_t kFlagsIoplAndNested = 0x7000;  // bits 12-14 of the 80286 and later

// PUSH value, POPF, PUSHF, POP in real mode: the 8086, 8088 and 80186 hold bits 12-15 at
// 1; the 80286 holds them at 0; the 80386 keeps bits 12-14 (IOPL and NT) as loaded and
// holds bit 15 at 0.
constexpr uint16_t flags_after_load(CpuClass cpu, uint16_t value) {
  uint16_t flags = uint16_t((value & ~kFlagsReservedZero) | kFlagsReservedOne);
  switch (cpu) {
    case CpuClass::i8088:
    case CpuClass::i8086:
    case CpuClass::i80186:
      return uint16_t(flags | kFlagsTopBits);
    case CpuClass::i80286:
      return uint16_t(flags & ~kFlagsTopBits);
    case CpuClass::i80386:
      return uint16_t(flags & ~(kFlagsTopBits & ~kFlagsIoplAndNested));
  }
  return flags;
}

// SHL of a word by CL: the 8086 and 8088 shift by the whole count, the 80186 and later by
// the count modulo 32.
constexpr uint16_t shift_left_word(CpuClass cpu, uint16_t value, uint8_t count) {
  if (cpu != CpuClass::i8088 && cpu != CpuClass::i8086) count &= 0x1F;
  return count >= 16 ? 0 : uint16_t(value << count);
}

}  // namespace pc
