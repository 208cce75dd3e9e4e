// The image of crt_probe: sized like a small DOS tool of its time (about 49 KB).
#pragma once
#include "platform/runtime/crt/image.h"

namespace crt_probe {

inline constexpr uint8_t kInitialData[] = "crt_probe data";
inline constexpr crt::Image kImage{
    .code_bytes = 0x6000,
    .data_bytes = 0x800,
    .bss_bytes = 0x400,
    .heap_bytes = 0x4000,
    .stack_bytes = 0x1000,
    .initial_data = kInitialData,
    .initial_data_bytes = sizeof kInitialData,
};

}  // namespace crt_probe
