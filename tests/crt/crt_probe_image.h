// The image of crt_probe: sized like a small DOS tool of its time (about 49 KB).
#pragma once
#include <cstdint>

#include "platform/runtime/crt/image.h"

namespace crt_probe {

// Initialised data: a text that DOS prints from the data segment (09h).
struct ProbeData {
  char banner[32];
};
inline constexpr ProbeData kInitialData{"crt_probe data\r\n$"};
inline constexpr crt::Image kImage{
    .code_bytes = 0x6000,
    .data_bytes = 0x800,
    .bss_bytes = 0x400,
    .heap_bytes = 0x4000,
    .stack_bytes = 0x1000,
    .initial_data = &kInitialData,
    .initial_data_bytes = sizeof kInitialData,
};

}  // namespace crt_probe
