#include "platform/runtime/crt/heap.h"

#include "platform/runtime/crt/image.h"
#include "platform/runtime/crt/runtime_data.h"

namespace crt {

namespace {

constexpr uint16_t kUsed = 0x0001;
constexpr uint16_t kHeaderBytes = 2;

// The header word of the block at `at` (the header's offset), or false past the heap.
bool header(uint16_t at, uint16_t*& word) {
  word = near_ptr<uint16_t>(at);
  return word != nullptr;
}

uint32_t block_end(uint32_t at, uint16_t h) { return at + kHeaderBytes + (h & ~kUsed); }

}  // namespace

void* malloc(unsigned size) {
  detail::State* s = detail::state();
  if (!s || s->heap == 0 || size > 0xFFFFu - kHeaderBytes) return nullptr;
  const uint32_t want = size < 2 ? 2 : (size + 1) & ~1u;
  for (uint32_t at = s->heap; at + kHeaderBytes <= s->heap_end;) {
    uint16_t* h = nullptr;
    if (!header(uint16_t(at), h)) return nullptr;
    uint32_t end = block_end(at, *h);
    if (end > s->heap_end) return nullptr;  // a damaged chain: no block past the heap
    if (!(*h & kUsed)) {
      // Join the free blocks that follow.
      uint16_t* next = nullptr;
      while (end + kHeaderBytes <= s->heap_end && header(uint16_t(end), next) && !(*next & kUsed) &&
             block_end(end, *next) <= s->heap_end) {
        *h = uint16_t(*h + kHeaderBytes + *next);
        end = block_end(at, *h);
      }
      if (*h >= want) {
        if (*h - want >= kHeaderBytes + 2) {
          uint16_t* rest = nullptr;
          if (header(uint16_t(at + kHeaderBytes + want), rest)) {
            *rest = uint16_t(*h - want - kHeaderBytes);
            *h = uint16_t(want);
          }
        }
        *h = uint16_t(*h | kUsed);
        return near_bytes(uint16_t(at + kHeaderBytes), *h & ~kUsed);
      }
    }
    at = end;
  }
  return nullptr;
}

void free(void* block) {
  detail::State* s = detail::state();
  uint16_t offset = 0;
  if (!s || s->heap == 0 || !block || !near_offset(block, 1, offset)) return;
  // Only a block in use, found by walking the chain, is given back.
  for (uint32_t at = s->heap; at + kHeaderBytes <= s->heap_end;) {
    uint16_t* h = nullptr;
    if (!header(uint16_t(at), h)) return;
    if (at + kHeaderBytes == offset) {
      if (*h & kUsed) *h = uint16_t(*h & ~kUsed);
      return;
    }
    if (at + kHeaderBytes > offset) return;
    at = block_end(at, *h);
  }
}

}  // namespace crt
