// Video memory of every adapter, kept in the shared machine record so that a child process
// sees the same screen. EGA/VGA-class memory is four planes interleaved byte by byte: plane p
// at plane offset o is byte o * 4 + p, so a chain-4 frame is simply linear. CGA, MDA and
// Hercules use the first bytes as plain memory.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint32_t kVideoRamBytes = 1u << 20;

struct VideoRam {
  uint8_t bytes[kVideoRamBytes];
};

inline constexpr const char* kVideoRamRecord = "video.ram";

}  // namespace pc
