// The run-time's near heap, for programs of the run-time start-up: first fit over the heap
// area of the image (Layout::heap .. heap_end), each block behind a one-word header (its
// size in bytes, bit 0 set while in use), free neighbours joined as the search passes them.
// A full heap answers null; it is never a run-time error.
#pragma once

namespace crt {

// A block of at least `size` bytes (even; 2 at least) in the data segment, or null.
void* malloc(unsigned size);
// Gives a block back; null, or a pointer that is no block in use, is ignored.
void free(void* block);

}  // namespace crt
