// External memory: conventional memory above the program, taken by walking DOS's memory
// control blocks and splitting them directly (interrupts off), merged again with interrupts
// on when blocks are freed or measured. Sizes in paragraphs unless said; a block is known
// by the segment of its first data paragraph; 0 is failure.
#pragma once
#include <cstdint>

namespace vumex {

uint16_t far_alloc(uint16_t paragraphs);
uint16_t far_alloc_or_die(uint16_t paragraphs);
// Byte counts up to FFFF0h (the paragraphs are counted in 32 bits).
uint16_t far_alloc_bytes(uint32_t bytes);
uint16_t far_alloc_bytes_or_die(uint32_t bytes);
uint16_t far_free(uint16_t segment);  // returns the largest free size
void far_release(uint16_t& segment);
uint16_t far_largest_free();
uint16_t far_realloc(uint16_t segment, uint16_t paragraphs);
uint16_t far_realloc_or_die(uint16_t segment, uint16_t paragraphs);
void far_move_paragraphs(uint16_t count, uint16_t from, uint16_t to);

uint16_t first_arena_block();
uint16_t far_high_water();

// A walk of the arena that meets a control block of a damaged chain (one that points
// backwards or wraps, reaches video memory, or never ends) gives up after this many blocks.
inline constexpr uint32_t kMaxArenaSteps = 65536;
inline constexpr uint16_t kArenaEnd = 0xA000;

inline constexpr char kFarOverflowText[] = "External Memory allocation overflow, ";
inline constexpr char kFarReallocOverflowText[] = "External Memory reallocation overflow, ";
inline constexpr char kKilobytesRequestedText[] = "k requested,  ";
inline constexpr char kKilobytesFreeText[] = "k free\r\n\r\n";

}  // namespace vumex
