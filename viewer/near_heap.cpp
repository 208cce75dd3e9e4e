/*
 * Hands out, frees and resizes blocks between the heap break and the stack, all by near offsets.
 * near_alloc takes the first free block that is large enough and asks near_grow for fresh space
 * only when the list has none. near_free puts a block back in address order, joins it with
 * touching neighbours and lowers the break when the result lies at the top. near_realloc and
 * near_shrink build on these, and the free list and the break are the shared state.
 */
#include "viewer/near_heap.h"

#include "platform/runtime/crt/image.h"
#include "viewer/image.h"
#include "viewer/start_up.h"
#include "viewer/transfers.h"

namespace vumex {

namespace {

// The list head is handled like a block header so that the first free block has a predecessor too;
// near_free keeps it out of merging.
uint16_t head() { return near_offset(&zero_data().heap_head); }

uint16_t even(uint32_t size) { return uint16_t((size + 1) & ~1u); }

// The modelled stack pointer as a 32-bit offset (0 stands for the top of a full segment).
uint32_t stack_position() {
  const uint16_t sp = crt::stack_pointer();
  return sp == 0 ? 0x10000 : sp;
}

}  // namespace

uint16_t& heap_break() { return initialised_data().heap_break; }

NearBlockHeader& near_block_header(uint16_t pointer) {
  return near_record<NearBlockHeader>(uint16_t(pointer - kNearHeaderBytes));
}

uint16_t near_grow(uint16_t size) {
  if (size > kLargestNearGrow) return 0;
  size = even(size);
  uint16_t& brk = heap_break();
  // The gap must hold the request plus the reserve: with the break at 4000h and the stack at
  // 5000h, 4096 - 512 = 3584 bytes can still be given.
  if (uint32_t(size) + kStackReserveBytes > stack_position() - brk) return 0;
  const uint16_t old = brk;
  brk = uint16_t(brk + size);
  return old;
}

uint16_t near_alloc(uint16_t size) {
  // FFFFh rounded up to even would be 0, and size + 4 would wrap: such requests never fit.
  if (size > kLargestNearRequest) return 0;
  size = even(size);
  uint16_t previous = head();
  uint16_t block = near_record<NearBlockHeader>(previous).link;
  while (block != 0 && near_record<NearBlockHeader>(block).size < size) {
    previous = block;
    block = near_record<NearBlockHeader>(block).link;
  }
  if (block == 0) {
    const uint16_t header = near_grow(uint16_t(size + kNearHeaderBytes));
    if (header == 0) return 0;
    near_record<NearBlockHeader>(header) = {header, size};
    return uint16_t(header + kNearHeaderBytes);
  }
  NearBlockHeader& b = near_record<NearBlockHeader>(block);
  // A split needs room for a second header. From a free block of 10, a request for 4 leaves a rest
  // of 2, one for 6 leaves a bare header of size 0, and one for 8 takes the whole block.
  if (uint32_t(size) + kNearHeaderBytes <= b.size) {
    const uint16_t rest = uint16_t(block + kNearHeaderBytes + size);
    near_record<NearBlockHeader>(rest) = {b.link, uint16_t(b.size - size - kNearHeaderBytes)};
    near_record<NearBlockHeader>(previous).link = rest;
  } else {
    size = b.size;  // fewer than 4 bytes would be left: the whole block
    near_record<NearBlockHeader>(previous).link = b.link;
  }
  b = {block, size};
  return uint16_t(block + kNearHeaderBytes);
}

void near_free(uint16_t pointer) {
  const uint16_t freed = uint16_t(pointer - kNearHeaderBytes);
  if (near_record<NearBlockHeader>(freed).link != freed) fatal_text(near_text(kDeallocationErrorText));
  const uint16_t list_head = head();
  uint16_t before_previous = 0;
  uint16_t previous = list_head;
  uint16_t next = near_record<NearBlockHeader>(list_head).link;
  while (next != 0 && next < freed) {
    before_previous = previous;
    previous = next;
    next = near_record<NearBlockHeader>(next).link;
  }
  if (next == freed) fatal_text(near_text(kDeallocationErrorText));

  near_record<NearBlockHeader>(freed).link = next;
  near_record<NearBlockHeader>(previous).link = freed;
  uint16_t current = freed;
  uint16_t before_current = previous;
  NearBlockHeader& p = near_record<NearBlockHeader>(previous);
  if (previous != list_head && uint16_t(previous + kNearHeaderBytes + p.size) == freed) {
    const NearBlockHeader f = near_record<NearBlockHeader>(freed);
    p.size = uint16_t(p.size + f.size + kNearHeaderBytes);
    p.link = f.link;
    // The merged block starts at the lower neighbour, so its predecessor moves down too; the trim
    // below must unlink from that one.
    current = previous;
    before_current = before_previous;
  }
  NearBlockHeader& c = near_record<NearBlockHeader>(current);
  if (c.link != 0 && uint16_t(current + kNearHeaderBytes + c.size) == c.link) {
    const NearBlockHeader n = near_record<NearBlockHeader>(c.link);
    c.size = uint16_t(c.size + n.size + kNearHeaderBytes);
    c.link = n.link;
  }
  if (uint16_t(current + kNearHeaderBytes + c.size) == heap_break()) {
    heap_break() = current;
    // Address order makes the block at the break the last in the list, so its predecessor becomes
    // the end.
    near_record<NearBlockHeader>(before_current).link = 0;
  }
}

uint16_t near_realloc(uint16_t pointer, uint16_t size) {
  const uint16_t old_size = near_block_header(pointer).size;
  const bool fits = size <= kLargestNearRequest;
  size = size == 0 ? old_size : fits ? even(size) : size;
  // Freed before the new size is known to fit, so the old pointer is lost even when 0 is returned.
  near_free(pointer);
  if (!fits) return 0;
  // Only the bytes the old block had are moved: a growing block takes its old contents.
  const uint16_t kept = old_size < size ? old_size : size;
  uint16_t data = pointer;
  uint16_t block = near_record<NearBlockHeader>(head()).link;
  while (block != 0 && near_record<NearBlockHeader>(block).size < size) block = near_record<NearBlockHeader>(block).link;
  // near_alloc will choose this same block. The contents go there first, because the header it
  // writes when splitting could land on the freed bytes.
  if (block != 0 && block != uint16_t(pointer - kNearHeaderBytes)) {
    near_move(data, uint16_t(block + kNearHeaderBytes), kept);
    data = uint16_t(block + kNearHeaderBytes);
  }
  const uint16_t result = near_alloc(size);
  if (result != 0 && result != data) near_move(data, result, kept);
  return result;
}

void near_shrink(uint16_t pointer, uint16_t size) {
  NearBlockHeader& block = near_block_header(pointer);
  size = even(size);
  // Shrinking 10 to 5 rounds to 6 and frees a tail of size 0; 10 to 8 leaves no room for a header
  // and changes nothing.
  if (uint32_t(size) + kNearHeaderBytes > block.size) return;
  // The tail becomes a used block of its own, then goes back to the heap.
  const uint16_t tail = uint16_t(pointer + size);
  near_record<NearBlockHeader>(tail) = {tail, uint16_t(block.size - size - kNearHeaderBytes)};
  block.size = size;
  near_free(uint16_t(tail + kNearHeaderBytes));
}

uint16_t near_free_space() {
  return uint16_t(stack_position() - heap_break() - kStackReserveBytes);
}

}  // namespace vumex
