/*
 * Scales 16-bit values through a 32-bit product, so the multiplication cannot overflow before the
 * division, and reverses byte order in place.
 */
#include "player/arithmetic.h"

namespace play {

namespace {

constexpr uint16_t kOverflow = 0xFFFF;

uint16_t quotient(uint32_t dividend, uint16_t divisor) {
  if (divisor == 0) return kOverflow;
  const uint32_t q = dividend / divisor;
  return q > 0xFFFF ? kOverflow : uint16_t(q);
}

}  // namespace

uint16_t scale_word(uint16_t a, uint16_t b, uint16_t c) { return quotient(uint32_t(a) * b, c); }

// For 66, 70 and 18 this is (4620 + 9) / 18 = 257, where scale_word gives 256.
uint16_t scale_word_rounded(uint16_t a, uint16_t b, uint16_t c) {
  return quotient(uint32_t(a) * b + c / 2u, c);  // at most FFFE8000h: no carry out of 32 bits
}

void swap_word(uint16_t& field) { field = uint16_t(field >> 8 | field << 8); }

void swap_long(uint32_t& field) {
  field = (field >> 24) | ((field >> 8) & 0xFF00u) | ((field << 8) & 0xFF0000u) | (field << 24);
}

}  // namespace play
