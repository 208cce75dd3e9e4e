#include "viewer/far_memory.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/dos/arena.h"
#include "platform/dos/dos_state.h"
#include "platform/dos/psp.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using pc::dos::Mcb;
using testing::run_to_exit;
using testing::ViewerPc;

// The arena from the program's block on: (owner is the program?, size) of each block.
struct Block {
  char kind;  // 'P' the program's, 'F' free, 'O' other
  uint16_t size;
  friend bool operator==(const Block&, const Block&) = default;
};
std::ostream& operator<<(std::ostream& o, const Block& b) { return o << b.kind << std::hex << b.size; }

std::vector<Block> arena_from_program(ViewerPc& pc) {
  std::vector<Block> blocks;
  uint16_t segment = uint16_t(pc.psp() - 1);
  for (int i = 0; i < 64; ++i) {
    const Mcb b = pc::dos::read_mcb(*pc.m, segment);
    blocks.push_back({b.owner == 0 ? 'F' : b.owner == pc.psp() ? 'P' : 'O', b.size});
    if (b.type != 'M') break;
    segment = b.next();
  }
  return blocks;
}

uint16_t program_paragraphs(ViewerPc& pc) { return pc::dos::read_mcb(*pc.m, uint16_t(pc.psp() - 1)).size; }

TEST(FarMemory, FirstRequestFindsTheArenaThroughDos) {
  {
    // Larger than the 64h paragraphs DOS was asked for: that block stays free below it.
    ViewerPc pc;
    const uint16_t program = program_paragraphs(pc);
    const uint16_t rest = uint16_t(pc::dos::read_mcb(*pc.m, uint16_t(pc.psp() + program)).size);
    const uint16_t segment = far_alloc(0x80);
    EXPECT_EQ(first_arena_block(), pc.psp() + program);
    EXPECT_EQ(segment, first_arena_block() + 1 + 0x64 + 1);
    EXPECT_EQ(arena_from_program(pc),
              (std::vector<Block>{{'P', program}, {'F', 0x64}, {'P', 0x80}, {'F', uint16_t(rest - 0x64 - 1 - 0x80 - 1)}}));
    EXPECT_EQ(far_high_water(), segment + 0x80);
  }
  {
    // Smaller: split off the 64h block.
    ViewerPc pc;
    const uint16_t program = program_paragraphs(pc);
    const uint16_t segment = far_alloc(0x20);
    EXPECT_EQ(segment, first_arena_block() + 1);
    const std::vector<Block> blocks = arena_from_program(pc);
    ASSERT_GE(blocks.size(), 4u);
    EXPECT_EQ(blocks[0], (Block{'P', program}));
    EXPECT_EQ(blocks[1], (Block{'P', 0x20}));
    EXPECT_EQ(blocks[2], (Block{'F', 0x64 - 0x20 - 1}));
    EXPECT_EQ(blocks[3].kind, 'F');
  }
}

TEST(FarMemory, ExactFitWritesNoControlBlock) {
  ViewerPc pc;
  const uint16_t a = far_alloc(0x70);
  const uint16_t b = far_alloc(0x70);
  EXPECT_EQ(b, a + 0x71);
  far_free(a);  // merged with the free 64h block below it
  const uint16_t merged = 0x64 + 1 + 0x70;
  const Mcb before = pc::dos::read_mcb(*pc.m, uint16_t(b - 1));
  EXPECT_EQ(far_alloc(merged), first_arena_block() + 1);
  const Mcb taken = pc::dos::read_mcb(*pc.m, first_arena_block());
  EXPECT_EQ(taken.size, merged);
  EXPECT_EQ(taken.owner, pc.psp());
  const Mcb after = pc::dos::read_mcb(*pc.m, uint16_t(b - 1));
  EXPECT_EQ(after.type, before.type);
  EXPECT_EQ(after.owner, before.owner);
  EXPECT_EQ(after.size, before.size);
}

TEST(FarMemory, WithLessThan64hParagraphsFreeEveryRequestFails) {
  // A near area below 16 KB reaches up to 60h paragraphs below the top of memory.
  ViewerPc pc({.memory_kb = 64});
  EXPECT_EQ(far_alloc(1), 0);
  EXPECT_EQ(far_alloc(1), 0);
  EXPECT_EQ(first_arena_block(), 0);
  EXPECT_EQ(far_largest_free(), 0);
  EXPECT_EQ(far_alloc_bytes(1), 0);
}

TEST(FarMemory, ByteCountsAreCountedIn32Bits) {
  ViewerPc pc;
  const uint16_t segment = far_alloc_bytes(0xFFF1);
  ASSERT_NE(segment, 0);
  EXPECT_EQ(pc::dos::read_mcb(*pc.m, uint16_t(segment - 1)).size, 0x1000);
  EXPECT_EQ(pc::dos::read_mcb(*pc.m, uint16_t(far_alloc_bytes(16) - 1)).size, 1);
  EXPECT_EQ(far_alloc_bytes(0x100000), 0);
}

TEST(FarMemory, OverflowMessagesGiveKilobytes) {
  // The memory size at which 560 KB stay free in one block above the program.
  uint32_t program_end = 0;
  {
    ViewerPc pc;
    program_end = uint32_t(pc.psp()) + program_paragraphs(pc);
  }
  const uint16_t kb = uint16_t((560u * 64 + program_end + 1 + 63) / 64);
  EXPECT_EQ(run_to_exit({.memory_kb = kb}, 1, [](ViewerPc&) { far_alloc_or_die(600 * 64); }).out,
            "External Memory allocation overflow, 600k requested,  560k free\r\n\r\n");
  EXPECT_EQ(run_to_exit({.memory_kb = kb}, 1,
                        [](ViewerPc&) {
                          const uint16_t s = far_alloc_or_die(10);
                          far_realloc_or_die(s, 0xFFFF);
                        })
                .out,
            "External Memory reallocation overflow, 1024k requested,  560k free\r\n\r\n");
}

TEST(FarMemory, ReallocGrowsInPlaceIntoAFreeNeighbourOrMoves) {
  ViewerPc pc;
  ASSERT_NE(far_alloc(0x64), 0);  // takes the 64h block: nothing free lies below
  const uint16_t a = far_alloc(10);
  const uint16_t b = far_alloc(30);
  for (uint16_t i = 0; i < 160; ++i) pc::poke8(a, i, uint8_t(i * 7));
  far_free(b);
  EXPECT_EQ(far_realloc(a, 20), a);
  for (uint16_t i = 0; i < 160; ++i) ASSERT_EQ(pc::peek8(a, i), uint8_t(i * 7)) << i;
  EXPECT_EQ(pc::dos::read_mcb(*pc.m, uint16_t(a - 1)).size, 20);

  // With a used block behind it, the block moves above it and takes its contents along.
  const uint16_t c = far_alloc(5);
  EXPECT_EQ(c, a + 21);
  const uint16_t moved = far_realloc(a, 40);
  EXPECT_GT(moved, c);
  for (uint16_t i = 0; i < 160; ++i) ASSERT_EQ(pc::peek8(moved, i), uint8_t(i * 7)) << i;
  EXPECT_EQ(pc::dos::read_mcb(*pc.m, uint16_t(a - 1)).owner, 0);
  EXPECT_EQ(far_realloc(0, 10), 0);
}

TEST(FarMemory, ADamagedChainFailsTheRequestInsteadOfHanging) {
  struct Damage {
    const char* what;
    uint8_t type;
    uint16_t owner;
    uint16_t size;
  } cases[] = {
      {"a size that wraps round to the block itself", 'M', 1, 0xFFFF},
      {"a chain that reaches video memory", 'M', 1, 0x9000},
  };
  for (const Damage& d : cases) {
    SCOPED_TRACE(d.what);
    ViewerPc pc;
    const uint16_t a = far_alloc(0x70);  // finds the arena: [free 64h][a][free rest]
    pc::dos::write_mcb(*pc.m, uint16_t(a + 0x70), d.type, d.owner, d.size);
    EXPECT_EQ(far_alloc(0x200), 0);
    EXPECT_EQ(far_largest_free(), 0x64);
    EXPECT_TRUE(pc::machine().interrupts_enabled());
  }
}

TEST(FarMemory, DosTakesEveryBlockBackAtTheEnd) {
  ViewerPc pc;
  const uint16_t a = far_alloc(0x100);
  far_alloc(0x10);
  far_alloc(0x80);
  far_free(a);
  far_realloc(far_alloc(0x20), 0x40);
  // What DOS does when the program ends (INT 21h AH=4Ch).
  const uint16_t psp = pc.psp();
  pc::dos::release_process(*pc.m, psp);
  uint16_t largest = 0;
  EXPECT_EQ(pc::dos::arena_largest(*pc.m, largest), 0);  // the chain walks to its end
  uint16_t segment = pc::dos::state(*pc.m).first_mcb;
  for (;;) {
    const Mcb b = pc::dos::read_mcb(*pc.m, segment);
    ASSERT_TRUE(b.type == 'M' || b.type == 'Z');
    EXPECT_NE(b.owner, psp);
    if (b.type == 'Z') {
      EXPECT_EQ(uint32_t(b.next()), uint32_t(pc.m->profile().memory_kb) * 64);
      break;
    }
    segment = b.next();
  }
}

}  // namespace
}  // namespace vumex
