// DOS memory blocks and far fills and copies.
#pragma once
#include <cstdint>

namespace play {

// DOS allocate of size / 16 paragraphs, plus one for a remainder; the segment, or 0.
uint16_t alloc_block(uint16_t size);
// DOS free unless the segment is 0; always 0, which callers store back.
uint16_t free_block(uint16_t segment);
void far_fill(uint16_t segment, uint16_t offset, uint16_t count, uint8_t value);
// Copies forwards; a count of 0 copies nothing. Offsets wrap inside their segments.
void far_copy(uint16_t source_segment, uint16_t source_offset, uint16_t destination_segment,
              uint16_t destination_offset, uint16_t count);

}  // namespace play
