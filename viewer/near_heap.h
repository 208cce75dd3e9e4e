// The near heap in the data segment, between the zero data and the stack: one first-fit
// free list in address order with merging on both sides and trimming of the top block.
// Sizes are bytes, pointers near; 0 is failure.
#pragma once
#include <cstdint>

namespace vumex {

// In front of every block. Free: `link` = the next free block's header (0 at the end);
// used: `link` = the block's own header. `size` is the usable size (even; header not counted).
struct NearBlockHeader {
  uint16_t link;
  uint16_t size;
};
inline constexpr uint16_t kNearHeaderBytes = sizeof(NearBlockHeader);
inline constexpr uint16_t kStackReserveBytes = 512;  // kept free below the stack
inline constexpr uint16_t kLargestNearGrow = 0xFD00;
// The largest request: a block and its header within what near_grow can give.
inline constexpr uint16_t kLargestNearRequest = kLargestNearGrow - kNearHeaderBytes;

uint16_t near_alloc(uint16_t size);
void near_free(uint16_t pointer);
uint16_t near_realloc(uint16_t pointer, uint16_t size);
uint16_t near_grow(uint16_t size);
// Shrinks a block in place, whatever lies around it: the pointer stays valid.
void near_shrink(uint16_t pointer, uint16_t size);
uint16_t near_free_space();
uint16_t& heap_break();
// The header of a block (pointer - 4).
NearBlockHeader& near_block_header(uint16_t pointer);

inline constexpr char kDeallocationErrorText[] = "Internal memory deallocation error in free()";

}  // namespace vumex
