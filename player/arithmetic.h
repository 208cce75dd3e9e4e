// Scaling with a 32-bit product and the byte-order reversal of big-endian file fields.
#pragma once
#include <cstdint>

namespace play {

// (a * b) / c; FFFFh when the quotient does not fit 16 bits or c is 0.
uint16_t scale_word(uint16_t a, uint16_t b, uint16_t c);
// (a * b + c / 2) / c, the same widths and the same answer to an overflow.
uint16_t scale_word_rounded(uint16_t a, uint16_t b, uint16_t c);
void swap_word(uint16_t& field);
void swap_long(uint32_t& field);

}  // namespace play
