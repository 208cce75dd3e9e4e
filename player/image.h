// The program image of play: a small-model program of its time, about 40 KB of data segment.
#pragma once
#include "platform/runtime/crt/image.h"
#include "player/player_data.h"

namespace play {

inline constexpr crt::Image kImage{
    .code_bytes = 0x7400,
    .data_bytes = 0x0C00,
    .bss_bytes = uint16_t(sizeof(PlayerData)),
    .heap_bytes = 0x6000,
    .stack_bytes = 0x1000,
};
static_assert(crt::layout(kImage).valid);
static_assert(sizeof(PlayerData) < 0x4000, "the static data fits the data segment beside heap and stack");

inline constexpr uint16_t kPlayerDataOffset = crt::layout(kImage).bss;
static_assert(kPlayerDataOffset % alignof(PlayerData) == 0);

}  // namespace play
