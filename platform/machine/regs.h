// The 8086 register file as seen by a software interrupt: what a caller loads before INT n
// and what the handler leaves behind.
#pragma once
#include <cstdint>

namespace pc {

// Masks for bits 0, 6 and 9 of the 8086 flags word.
inline constexpr uint16_t kFlagCarry = 0x0001;
inline constexpr uint16_t kFlagZero = 0x0040;
inline constexpr uint16_t kFlagInterrupt = 0x0200;

// The 8-bit halves have no storage of their own; they are cut from the 16-bit registers, so a
// change to ax shows in al and ah at once.
struct Regs {
  uint16_t ax = 0, bx = 0, cx = 0, dx = 0;
  uint16_t si = 0, di = 0, bp = 0;
  uint16_t ds = 0, es = 0;
  uint16_t flags = 0;

  uint8_t al() const { return uint8_t(ax); }
  uint8_t ah() const { return uint8_t(ax >> 8); }
  uint8_t bl() const { return uint8_t(bx); }
  uint8_t bh() const { return uint8_t(bx >> 8); }
  uint8_t cl() const { return uint8_t(cx); }
  uint8_t ch() const { return uint8_t(cx >> 8); }
  uint8_t dl() const { return uint8_t(dx); }
  uint8_t dh() const { return uint8_t(dx >> 8); }
  // The half setters keep the other half: with ax at 1234h, set_al(56h) gives 1256h and
  // set_ah(56h) gives 5634h.
  void set_al(uint8_t v) { ax = uint16_t((ax & 0xFF00) | v); }
  void set_ah(uint8_t v) { ax = uint16_t((ax & 0x00FF) | v << 8); }
  void set_bl(uint8_t v) { bx = uint16_t((bx & 0xFF00) | v); }
  void set_bh(uint8_t v) { bx = uint16_t((bx & 0x00FF) | v << 8); }
  void set_cl(uint8_t v) { cx = uint16_t((cx & 0xFF00) | v); }
  void set_ch(uint8_t v) { cx = uint16_t((cx & 0x00FF) | v << 8); }
  void set_dl(uint8_t v) { dx = uint16_t((dx & 0xFF00) | v); }
  void set_dh(uint8_t v) { dx = uint16_t((dx & 0x00FF) | v << 8); }

  bool carry() const { return flags & kFlagCarry; }
  // Touches one bit and keeps the others, so flags of 0200h become 0201h; the cast narrows the
  // promoted int back to 16 bits.
  void set_carry(bool on) { flags = uint16_t(on ? flags | kFlagCarry : flags & ~kFlagCarry); }
  bool zero() const { return flags & kFlagZero; }
  void set_zero(bool on) { flags = uint16_t(on ? flags | kFlagZero : flags & ~kFlagZero); }
};

}  // namespace pc
