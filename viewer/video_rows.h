// One row of screen bytes as the drawing operations move it: the bank of each piece
// selected when it differs from the current one, and a row that runs past the end of its
// 64 KB bank split there and continued from offset 0 of the next bank. The window copy,
// the blit, the image capture and the rectangle fill all go through it.
#pragma once
#include <cstdint>

#include "platform/machine/cpu.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"

namespace vumex {

inline constexpr uint32_t kBankBytes = 0x10000;

// Calls piece(linear address, index of the piece's first byte in the row, length) for the
// bytes [column_byte, column_byte + count) of screen line y in the current video segment.
template <class Piece>
void for_each_row_piece(uint16_t y, uint32_t column_byte, uint32_t count, Piece piece) {
  const LineAddress at = line_address(y);
  uint32_t offset = at.offset + column_byte;
  uint16_t bank = uint16_t(at.bank + (offset >> 16));  // a carry moves to the next bank
  offset &= 0xFFFF;
  const uint32_t segment_base = pc::linear(plane_state().video_segment, 0);
  for (uint32_t done = 0; done < count;) {
    if (bank != current_bank()) set_bank(bank);
    const uint32_t n = count - done < kBankBytes - offset ? count - done : kBankBytes - offset;
    piece(segment_base + offset, done, n);
    done += n;
    offset = 0;
    ++bank;
  }
}

// The row's bytes from `data` onto the screen: copied, or exclusive-or'ed with the screen.
void write_video_row(uint16_t y, uint32_t column_byte, const uint8_t* data, uint32_t count, bool exclusive_or = false);
// The row's bytes from the screen into `data`.
void read_video_row(uint16_t y, uint32_t column_byte, uint8_t* data, uint32_t count);

}  // namespace vumex
