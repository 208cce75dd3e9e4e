// Real-mode addresses: segment:offset far pointers over a 1 MB space that wraps as on an 8086.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint32_t kAddressSpaceBytes = 0x100000;  // 1 MB
inline constexpr uint32_t kAddressMask = kAddressSpaceBytes - 1;

// Linear address of seg:off, wrapping at 1 MB like an 8086 (no A20 line).
constexpr uint32_t linear(uint16_t segment, uint16_t offset) {
  return ((uint32_t(segment) << 4) + offset) & kAddressMask;
}

struct FarPtr {
  uint16_t offset = 0;
  uint16_t segment = 0;

  constexpr uint32_t linear_address() const { return linear(segment, offset); }
  constexpr bool is_null() const { return offset == 0 && segment == 0; }
  // The 32-bit form stored in the interrupt vector table: offset low, segment high.
  constexpr uint32_t packed() const { return uint32_t(segment) << 16 | offset; }
  static constexpr FarPtr unpack(uint32_t v) { return {uint16_t(v), uint16_t(v >> 16)}; }
  constexpr FarPtr operator+(uint16_t n) const { return {uint16_t(offset + n), segment}; }
  friend constexpr bool operator==(FarPtr, FarPtr) = default;
};

}  // namespace pc
