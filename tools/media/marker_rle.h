// The marker run-length code of PIC blocks, packed BSAVE data and compressed clip pictures:
// every byte other than the marker stands for itself; the marker starts a run: marker, a
// count byte of 1-255, the value; or marker, 0, a 16-bit count (low byte first), the value.
#pragma once
#include <cstddef>
#include <cstdint>

#include "tools/media/bytes.h"

namespace media {

// The lowest byte value that does not occur, or, when all 256 occur, the lowest of the least
// frequent ones.
uint8_t choose_marker(const uint8_t* data, size_t count);

// Appends the coded bytes (no marker, no sizes) of `count` bytes. Runs of four or more equal
// bytes, and every run of the marker's value, take the run form; runs of 256 or more the
// 16-bit count (split above 65535); shorter runs of other values stand as they are.
void marker_rle_encode(const uint8_t* data, size_t count, uint8_t marker, Bytes& out);

// One PicBlock: packed size (the whole block), unpacked size, marker, coded data. Empty when
// the block would not fit its 16-bit sizes.
Bytes encode_pic_block(const uint8_t* data, size_t count);

}  // namespace media
