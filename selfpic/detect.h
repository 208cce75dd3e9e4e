// Finding the display adapter when no option named one.
#pragma once
#include <cstdint>

namespace vun {

// The adapter code found, or kAdapterNone. The BIOS state buffer is the 64 bytes at
// `image_segment`:0D86h.
uint16_t detect_adapter(uint16_t image_segment);
bool probe_hercules();
bool probe_video_ram(uint16_t segment);
uint32_t read_tick_count();

}  // namespace vun
