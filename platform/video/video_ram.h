// Video memory of every adapter, kept in the shared machine record so that a child process
// sees the same screen. EGA/VGA-class memory is four planes interleaved byte by byte: plane p
// at plane offset o is byte o * 4 + p, so a chain-4 frame is simply linear. CGA, MDA and
// Hercules use the first bytes as plain memory.
#pragma once
#include <algorithm>
#include <cstdint>
#include <cstring>

namespace pc {

inline constexpr uint32_t kVideoRamBytes = 1u << 20;

struct VideoRam {
  uint8_t bytes[kVideoRamBytes];
};

inline constexpr const char* kVideoRamRecord = "video.ram";

// Consecutive bytes from `offset` up into memory that wraps every `mask + 1` bytes (a power
// of two) at `base`, as byte writes of `offset + i & mask` would put them: `data`, or `value`
// repeated when there is no data. The span write of cards whose memory is plain.
inline void store_wrapped(uint8_t* base, uint32_t mask, uint32_t offset, const uint8_t* data, uint8_t value,
                          uint32_t count) {
  offset &= mask;
  while (count > 0) {
    uint32_t n = std::min(count, mask + 1 - offset);
    if (data) {
      std::memcpy(base + offset, data, n);
      data += n;
    } else {
      std::memset(base + offset, value, n);
    }
    count -= n;
    offset = 0;
  }
}

}  // namespace pc
