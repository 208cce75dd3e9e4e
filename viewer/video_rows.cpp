/*
 * Copies a row of bytes between a caller's buffer and the screen, in the pieces for_each_row_piece
 * hands out, with `first` keeping buffer and screen in step.
 */
#include "viewer/video_rows.h"

#include <vector>

namespace vumex {

void write_video_row(uint16_t y, uint32_t column_byte, const uint8_t* data, uint32_t count, bool exclusive_or) {
  pc::Machine& m = pc::machine();
  if (!exclusive_or) {
    for_each_row_piece(y, column_byte, count,
                       [&](uint32_t address, uint32_t first, uint32_t n) { m.write_span(address, data + first, n); });
    return;
  }
  std::vector<uint8_t> bytes(count);
  for_each_row_piece(y, column_byte, count, [&](uint32_t address, uint32_t first, uint32_t n) {
    // Each piece is read, combined and written back before the next, while its bank is still
    // selected; `data` itself stays unchanged.
    m.read_block(address, bytes.data() + first, n);
    for (uint32_t i = 0; i < n; ++i) bytes[first + i] ^= data[first + i];
    m.write_span(address, bytes.data() + first, n);
  });
}

void read_video_row(uint16_t y, uint32_t column_byte, uint8_t* data, uint32_t count) {
  pc::Machine& m = pc::machine();
  for_each_row_piece(y, column_byte, count,
                     [&](uint32_t address, uint32_t first, uint32_t n) { m.read_block(address, data + first, n); });
}

}  // namespace vumex
