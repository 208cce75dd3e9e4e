// What the picture readers and writers share: normalised far addresses for buffers larger
// than a segment, seeking, single bytes and words written through DOS, and the widening of
// 6-bit DAC values to the 8 bits the files store.
#pragma once
#include <cstdint>

#include "viewer/transfers.h"

namespace vumex {

// Little-endian words of file headers.
inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline void put_le16(uint8_t* p, uint32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The far address of a linear address, its offset 0-15.
inline FarAddress far_at(uint32_t linear) { return {uint16_t(linear & 15), uint16_t(linear >> 4)}; }
inline uint32_t linear_of(FarAddress at) { return uint32_t(at.segment) * 16 + at.offset; }

// Reads and writes of any count into or out of conventional memory from a linear address, in
// pieces that each stay within a segment: 0 success, 1 failure.
uint16_t read_linear(uint16_t handle, uint32_t linear, uint32_t count);
uint16_t write_linear(uint16_t handle, uint32_t linear, uint32_t count);

enum SeekFrom : uint8_t { kSeekStart = 0, kSeekCurrent = 1, kSeekEnd = 2 };
// DOS 42h: true with the new position, false when DOS refuses.
bool file_seek(uint16_t handle, SeekFrom from, int32_t distance, uint32_t& position);

// Near data through DOS: 0, or non-zero on failure.
uint16_t write_file_byte(uint16_t handle, uint8_t value);
uint16_t write_file_word(uint16_t handle, uint16_t value);  // low byte first

struct Picture;
// Every byte of the picture's buffer 0: for readers that may leave pixels unwritten.
void zero_picture_buffer(const Picture& picture);

// 6-bit DAC component to 8 bits: v × 4 + v ÷ 16 (its top two bits copied into the low two).
inline uint8_t widen_dac(uint8_t v) { return uint8_t(v * 4 + v / 16); }

}  // namespace vumex
