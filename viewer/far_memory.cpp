#include "viewer/far_memory.h"

#include "platform/machine/cpu.h"
#include "viewer/image.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"
#include "viewer/transfers.h"

namespace vumex {

namespace {

constexpr uint8_t kMcbMiddle = 'M';
constexpr uint16_t kMcbFree = 0;
constexpr uint16_t kFirstRequestParagraphs = 100;  // 64h: asked of DOS to find the arena
constexpr uint32_t kParagraphsPerKb = 64;

// One memory control block as DOS keeps it, one paragraph in front of its block.
struct ControlBlock {
  uint16_t segment;
  uint8_t type;
  uint16_t owner;
  uint16_t size;
};

ControlBlock read_block(uint16_t segment) {
  return {segment, pc::peek8(segment, 0), pc::peek16(segment, 1), pc::peek16(segment, 3)};
}

void write_block(const ControlBlock& b) {
  pc::poke8(b.segment, 0, b.type);
  pc::poke16(b.segment, 1, b.owner);
  pc::poke16(b.segment, 3, b.size);
}

// The walk over the chain: each step must move upwards and stay below video memory, and
// no chain in 1 MB has more blocks than kMaxArenaSteps; a damaged chain ends the walk.
class ArenaWalk {
 public:
  explicit ArenaWalk(uint16_t first) : segment_(first) {}
  uint16_t segment() const { return segment_; }
  bool step_to(uint32_t next) {
    if (++steps_ > kMaxArenaSteps || next <= segment_ || next >= kArenaEnd) return false;
    segment_ = uint16_t(next);
    return true;
  }
  bool advance(const ControlBlock& b) { return step_to(uint32_t(b.segment) + 1 + b.size); }
  bool count_step() { return ++steps_ <= kMaxArenaSteps; }

 private:
  uint16_t segment_;
  uint32_t steps_ = 0;
};

// Gives block `b` exactly `paragraphs` and the program as owner; a larger block leaves
// the rest as a free block behind it with the old type.
void take_block(ControlBlock b, uint16_t paragraphs) {
  if (b.size > paragraphs) {
    write_block({uint16_t(b.segment + 1 + paragraphs), b.type, kMcbFree, uint16_t(b.size - paragraphs - 1)});
    b.type = kMcbMiddle;
  }
  b.owner = initialised_data().psp_segment;
  b.size = paragraphs;
  write_block(b);
}

// The first free block of at least `paragraphs`, or 0.
uint16_t find_free_block(uint16_t paragraphs) {
  ArenaWalk walk(first_arena_block());
  for (;;) {
    const ControlBlock b = read_block(walk.segment());
    if (b.owner == kMcbFree && b.size >= paragraphs) return b.segment;
    if (b.type != kMcbMiddle || !walk.advance(b)) return 0;
  }
}

uint16_t kilobytes_requested(uint32_t paragraphs) { return uint16_t((paragraphs + kParagraphsPerKb - 1) / kParagraphsPerKb); }

[[noreturn]] void far_overflow(const char* text, uint32_t paragraphs) {
  restore_start_screen();
  print_dos_string(near_text(text));
  print_decimal(kilobytes_requested(paragraphs));
  print_dos_string(near_text(kKilobytesRequestedText));
  print_decimal(uint16_t(far_largest_free() / kParagraphsPerKb));
  print_dos_string(near_text(kKilobytesFreeText));
  exit_program(1);
}

}  // namespace

uint16_t first_arena_block() { return zero_data().first_arena_block; }
uint16_t far_high_water() { return zero_data().far_high_water; }

uint16_t far_alloc(uint16_t paragraphs) {
  ZeroData& z = zero_data();
  if (z.first_arena_block == 0) {
    // A block from DOS shows where the free arena starts; it goes back at once.
    pc::Regs r;
    r.ax = 0x4800;
    r.bx = kFirstRequestParagraphs;
    pc::intr(0x21, r);
    if (r.carry()) return 0;
    const uint16_t segment = r.ax;
    z.first_arena_block = uint16_t(segment - 1);
    z.far_high_water = z.first_arena_block;
    r = pc::Regs{};
    r.ax = 0x4900;
    r.es = segment;
    pc::intr(0x21, r);
  }
  uint16_t taken = 0;
  pc::cli();
  ArenaWalk walk(z.first_arena_block);
  for (;;) {
    const ControlBlock b = read_block(walk.segment());
    if (b.owner == kMcbFree && b.size >= paragraphs) {
      take_block(b, paragraphs);
      taken = uint16_t(b.segment + 1);
      break;
    }
    if (b.type != kMcbMiddle || !walk.advance(b)) break;
  }
  pc::sti();
  if (taken == 0) return 0;
  const uint16_t end = uint16_t(taken + paragraphs);
  if (end > zero_data().far_high_water) zero_data().far_high_water = end;
  return taken;
}

uint16_t far_alloc_or_die(uint16_t paragraphs) {
  const uint16_t segment = far_alloc(paragraphs);
  if (segment == 0) far_overflow(kFarOverflowText, paragraphs);
  return segment;
}

// (bytes + 15) / 16 in 32 bits: FFF1h-FFFFh bytes are 1000h paragraphs, not 0.
uint16_t far_alloc_bytes(uint32_t bytes) {
  const uint32_t paragraphs = bytes_to_paragraphs(bytes);
  if (paragraphs > 0xFFFF) return 0;
  return far_alloc(uint16_t(paragraphs));
}

uint16_t far_alloc_bytes_or_die(uint32_t bytes) {
  const uint16_t segment = far_alloc_bytes(bytes);
  if (segment == 0) far_overflow(kFarOverflowText, bytes_to_paragraphs(bytes));
  return segment;
}

uint16_t far_largest_free() {
  if (first_arena_block() == 0) return 0;
  uint16_t largest = 0;
  ArenaWalk walk(first_arena_block());
  for (;;) {
    ControlBlock b = read_block(walk.segment());
    if (b.owner != kMcbFree) {
      if (b.type != kMcbMiddle || !walk.advance(b)) break;
      continue;
    }
    if (b.size > largest) largest = b.size;
    if (b.type != kMcbMiddle) break;
    const uint32_t next_segment = uint32_t(b.segment) + 1 + b.size;
    if (next_segment >= kArenaEnd) break;
    const ControlBlock n = read_block(uint16_t(next_segment));
    const uint32_t merged = uint32_t(b.size) + n.size + 1;
    if (n.owner == kMcbFree && merged <= 0xFFFF) {
      if (!walk.count_step()) break;
      b.type = n.type;
      b.size = uint16_t(merged);
      write_block(b);
      continue;  // the merged block is looked at again
    }
    if (!walk.advance(b)) break;
  }
  return largest;
}

uint16_t far_free(uint16_t segment) {
  pc::poke16(uint16_t(segment - 1), 1, kMcbFree);
  return far_largest_free();
}

void far_release(uint16_t& segment) {
  if (segment != 0 && segment != 0xFFFF) far_free(segment);
  segment = 0;
}

uint16_t far_realloc(uint16_t segment, uint16_t paragraphs) {
  if (segment == 0) return 0;
  const uint16_t old_size = read_block(uint16_t(segment - 1)).size;
  far_free(segment);
  if (paragraphs == 0) paragraphs = old_size;
  if (first_arena_block() == 0) return 0;
  const uint16_t found = find_free_block(paragraphs);
  if (found == 0) return 0;
  const uint16_t data = uint16_t(found + 1);
  far_move_paragraphs(old_size < paragraphs ? old_size : paragraphs, segment, data);
  take_block(read_block(found), paragraphs);
  return data;
}

uint16_t far_realloc_or_die(uint16_t segment, uint16_t paragraphs) {
  if (segment == 0) return 0;
  const uint16_t result = far_realloc(segment, paragraphs);
  if (result == 0) far_overflow(kFarReallocOverflowText, paragraphs);
  return result;
}

// In ascending address order, so that a move to a lower address is safe when the two
// areas overlap.
void far_move_paragraphs(uint16_t count, uint16_t from, uint16_t to) {
  if (from == to || count == 0) return;
  move_up(pc::linear(from, 0), pc::linear(to, 0), uint32_t(count) * 16, count < 0x1000);
}

}  // namespace vumex
