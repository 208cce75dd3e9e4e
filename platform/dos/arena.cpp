/*
 * Keeps the allocator's whole state in emulated memory: each operation walks the chain afresh from
 * `first_mcb`, so edits made by programs are seen, and damage shows up as error 7. Lookups by data
 * segment go through `find_block`; allocation and resizing join free neighbours, then cut the
 * block to size with `split`. Freeing only changes the owner, which leaves the joining to a later
 * allocate, resize or largest-block query. `arena_init` must run first, because the walk relies on
 * the bounds it stores.
 */
#include "platform/dos/arena.h"

#include "platform/dos/dos_state.h"

namespace pc::dos {

namespace {

constexpr uint32_t kMcbTypeOffset = 0;
constexpr uint32_t kMcbOwnerOffset = 1;
constexpr uint32_t kMcbSizeOffset = 3;
// A chain longer than this cannot fit in 1 MB: it loops, so it is trashed.
constexpr uint32_t kMaxBlocks = 0x10000;

bool valid_type(uint8_t type) { return type == kMcbMiddle || type == kMcbLast; }

// Walks the chain; `visit` returns true to stop. Returns 0, or 7 when a control block is
// damaged or the chain runs past the end of conventional memory.
template <class Visit>
uint16_t walk(Machine& m, Visit visit) {
  State& s = state(m);
  uint16_t segment = s.first_mcb;
  for (uint32_t i = 0; i < kMaxBlocks; ++i) {
    Mcb b = read_mcb(m, segment);
    // The sum is made in 32 bits so that a huge size cannot wrap round and pass. A block may end
    // exactly at `top_segment`.
    if (!valid_type(b.type) || uint32_t(segment) + 1 + b.size > s.top_segment) return kErrArenaTrashed;
    if (visit(b)) return 0;
    if (b.type == kMcbLast) return 0;
    segment = b.next();
  }
  return kErrArenaTrashed;
}

// Joins the free blocks that follow a free block into it.
void merge_following(Machine& m, Mcb& b) {
  State& s = state(m);
  while (b.owner == kMcbOwnerFree && b.type == kMcbMiddle) {
    Mcb n = read_mcb(m, b.next());
    // A damaged neighbour only ends the merging here; reporting it is left to the walk, if it gets
    // that far.
    if (!valid_type(n.type) || n.owner != kMcbOwnerFree || uint32_t(n.segment) + 1 + n.size > s.top_segment) return;
    b.type = n.type;
    // The absorbed control block becomes usable memory too: free blocks of 5 and 4 paragraphs join
    // into 5 + 1 + 4 = 10.
    b.size = uint16_t(b.size + 1 + n.size);
    write_mcb(m, b.segment, b.type, b.owner, b.size);
  }
}

// Finds the control block of the block whose data starts at `segment`.
uint16_t find_block(Machine& m, uint16_t segment, Mcb& found) {
  bool hit = false;
  uint16_t error = walk(m, [&](const Mcb& b) {
    if (uint16_t(b.segment + 1) != segment) return false;
    found = b;
    hit = true;
    return true;
  });
  if (hit) return 0;
  return error ? error : uint16_t(kErrInvalidBlock);
}

// Gives block `b` exactly `paragraphs`, the rest becoming a free block behind it.
void split(Machine& m, Mcb& b, uint16_t paragraphs) {
  if (b.size <= paragraphs) return;
  // One paragraph goes to the new control block: cutting 100 down to 40 leaves 59. A surplus of
  // just one leaves a free block of size 0.
  uint16_t rest = uint16_t(b.size - paragraphs - 1);
  // The remainder inherits the type, so it becomes the last block if `b` was; only then may `b`
  // turn into a middle one.
  write_mcb(m, uint16_t(b.segment + 1 + paragraphs), b.type, kMcbOwnerFree, rest);
  b.type = kMcbMiddle;
  b.size = paragraphs;
  write_mcb(m, b.segment, b.type, b.owner, b.size);
}

}  // namespace

Mcb read_mcb(Machine& m, uint16_t segment) {
  uint32_t at = linear(segment, 0);
  Mcb b;
  b.segment = segment;
  b.type = m.read8(at + kMcbTypeOffset);
  b.owner = m.read16(at + kMcbOwnerOffset);
  b.size = m.read16(at + kMcbSizeOffset);
  return b;
}

void write_mcb(Machine& m, uint16_t segment, uint8_t type, uint16_t owner, uint16_t size) {
  uint32_t at = linear(segment, 0);
  m.write8(at + kMcbTypeOffset, type);
  m.write16(at + kMcbOwnerOffset, owner);
  m.write16(at + kMcbSizeOffset, size);
  for (uint32_t i = 5; i < 16; ++i) m.write8(at + i, 0);
}

void arena_init(Machine& m, uint16_t first_mcb, uint16_t top_segment) {
  State& s = state(m);
  s.first_mcb = first_mcb;
  s.top_segment = top_segment;
  // With a first block at 0060h and the top at A000h the size is 9F9Fh, which ends the block
  // exactly at the top.
  write_mcb(m, first_mcb, kMcbLast, kMcbOwnerFree, uint16_t(top_segment - first_mcb - 1));
}

uint16_t arena_allocate(Machine& m, uint16_t paragraphs, uint16_t owner, uint16_t& segment, uint16_t& largest) {
  largest = 0;
  bool taken = false;
  uint16_t error = walk(m, [&](const Mcb& found) {
    if (found.owner != kMcbOwnerFree) return false;
    Mcb b = found;
    // Merging changes this copy and memory, not the walk's own block. The walk therefore steps on
    // through the absorbed control blocks, still intact in memory, but they are tails of the run
    // just measured and cannot raise `largest`.
    merge_following(m, b);
    if (b.size > largest) largest = b.size;
    if (b.size < paragraphs) return false;
    b.owner = owner;
    write_mcb(m, b.segment, b.type, b.owner, b.size);
    split(m, b, paragraphs);
    segment = uint16_t(b.segment + 1);
    taken = true;
    return true;
  });
  // The walk stops at the block it takes, so damage further up the chain does not fail an
  // allocation that fits below it.
  if (error) return error;
  return taken ? 0 : uint16_t(kErrInsufficientMemory);
}

uint16_t arena_largest(Machine& m, uint16_t& largest) {
  largest = 0;
  return walk(m, [&](const Mcb& found) {
    if (found.owner != kMcbOwnerFree) return false;
    Mcb b = found;
    merge_following(m, b);
    if (b.size > largest) largest = b.size;
    return false;
  });
}

uint16_t arena_free(Machine& m, uint16_t segment) {
  Mcb b;
  if (uint16_t error = find_block(m, segment, b)) return error;
  write_mcb(m, b.segment, b.type, kMcbOwnerFree, b.size);
  return 0;
}

uint16_t arena_set_owner(Machine& m, uint16_t segment, uint16_t owner) {
  Mcb b;
  if (uint16_t error = find_block(m, segment, b)) return error;
  write_mcb(m, b.segment, b.type, owner, b.size);
  return 0;
}

uint16_t arena_resize(Machine& m, uint16_t segment, uint16_t paragraphs, uint16_t& largest) {
  Mcb b;
  largest = 0;
  if (uint16_t error = find_block(m, segment, b)) return error;
  // The free blocks right behind it can be taken in.
  uint32_t room = b.size;
  if (b.type == kMcbMiddle) {
    Mcb n = read_mcb(m, b.next());
    if (valid_type(n.type) && n.owner == kMcbOwnerFree) {
      merge_following(m, n);
      // With 10 paragraphs held and 5 free behind, the room is 10 + 1 + 5 = 16.
      room += 1u + n.size;
    }
  }
  // On failure the block keeps its size, though free blocks behind it may already have been joined
  // together.
  if (room < paragraphs) {
    largest = uint16_t(room > 0xFFFF ? 0xFFFF : room);
    return kErrInsufficientMemory;
  }
  // This runs for a shrink as well, so the released part joins the free neighbour: 10 paragraphs
  // with 5 free behind, cut to 4, leave one free block of 16 - 4 - 1 = 11.
  if (room > b.size) {
    Mcb n = read_mcb(m, b.next());
    b.type = n.type;
    b.size = uint16_t(room);
    write_mcb(m, b.segment, b.type, b.owner, b.size);
  }
  split(m, b, paragraphs);
  if (b.type == kMcbMiddle) {
    Mcb n = read_mcb(m, b.next());
    merge_following(m, n);
  }
  return 0;
}

void arena_free_owner(Machine& m, uint16_t owner) {
  if (owner == kMcbOwnerFree) return;
  walk(m, [&](const Mcb& b) {
    // Only the owner changes, so the walk's copy still leads to the right next block.
    if (b.owner == owner) write_mcb(m, b.segment, b.type, kMcbOwnerFree, b.size);
    return false;
  });
}

uint16_t arena_block_size(Machine& m, uint16_t segment) {
  Mcb b;
  return find_block(m, segment, b) ? 0 : b.size;
}

}  // namespace pc::dos
