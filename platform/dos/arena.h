// The DOS memory arena: a chain of memory control blocks in conventional memory, each one
// paragraph in front of its block (type 'M' = another follows, 'Z' = the last; owner = PSP
// segment or 0 when free; size in paragraphs). Programs may walk and edit the same blocks.
#pragma once
#include <cstdint>

#include "platform/machine/machine.h"

namespace pc::dos {

inline constexpr uint8_t kMcbMiddle = 'M';
inline constexpr uint8_t kMcbLast = 'Z';
inline constexpr uint16_t kMcbOwnerFree = 0;

struct Mcb {
  uint16_t segment = 0;  // of the control block itself; the block's data starts one above
  uint8_t type = 0;
  uint16_t owner = 0;
  uint16_t size = 0;     // paragraphs, not counting the control block
  uint16_t next() const { return uint16_t(segment + 1 + size); }
};

Mcb read_mcb(Machine& m, uint16_t segment);
void write_mcb(Machine& m, uint16_t segment, uint8_t type, uint16_t owner, uint16_t size);

// One free 'Z' block from `first_mcb` up to `top_segment`.
void arena_init(Machine& m, uint16_t first_mcb, uint16_t top_segment);

// Each returns 0 or a DOS error code (7 arena trashed, 8 insufficient memory, 9 invalid block).
// First fit, merging runs of free blocks on the way; on error 8 `largest` is the largest
// free block.
uint16_t arena_allocate(Machine& m, uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest);
// The largest free block, after merging runs of free blocks.
uint16_t arena_largest(Machine& m, uint16_t& largest);
uint16_t arena_free(Machine& m, uint16_t segment);
// Shrinks or grows the block in place; on error 8 `largest` is the most it can hold.
uint16_t arena_resize(Machine& m, uint16_t segment, uint16_t paragraphs, uint16_t& largest);
uint16_t arena_set_owner(Machine& m, uint16_t segment, uint16_t owner);
// Frees every block of a program (DOS's part of ending a process).
void arena_free_owner(Machine& m, uint16_t owner);
// The size of the block at `segment` (data segment), or 0 when it is no block of the chain.
uint16_t arena_block_size(Machine& m, uint16_t segment);

}  // namespace pc::dos
