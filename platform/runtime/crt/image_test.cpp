// The program image: its layout, the block and data segment after each start-up form, the
// program file for DOS exec, and the checked way between near pointers and host pointers.
#include "platform/runtime/crt/image.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/dos/arena.h"
#include "platform/dos/exec.h"
#include "platform/machine/cpu.h"
#include "platform/runtime/crt/test_machine.h"

namespace crt {
namespace {

using testing::kTestImage;
using testing::TestMachine;

// DOS keeps a memory control block in the paragraph just below each block it hands out, so the
// PSP's own block is described at psp - 1. Its size is in paragraphs and leaves the control block
// itself out.
uint16_t block_of_psp(uint16_t psp) { return pc::dos::read_mcb(pc::machine(), uint16_t(psp - 1)).size; }

TEST(CrtImage, LayoutPlacesEveryAreaAndRefusesImpossibleSizes) {
  constexpr Layout l = layout(kTestImage);
  static_assert(l.valid);
  EXPECT_EQ(l.code_paragraphs, 0x300);
  EXPECT_EQ(l.program_data, 0x400);
  EXPECT_EQ(l.data_end, 0x600);
  EXPECT_EQ(l.bss, 0x600);
  EXPECT_EQ(l.heap, 0x700);
  EXPECT_EQ(l.heap_end, 0x2700);
  EXPECT_EQ(l.stack_top, 0x2F00u);
  EXPECT_EQ(l.stack_pointer, 0x2F00 - kArgumentFrameBytes);
  // The block is counted in paragraphs: 0x10 for the PSP, 0x300 for the code, and 0x2F00 bytes of
  // data segment / 16 = 0x2F0.
  EXPECT_EQ(l.block_paragraphs, 0x10 + 0x300 + 0x2F0);
  // Odd sizes keep every area on an even offset.
  constexpr Layout odd = layout({.code_bytes = 17, .data_bytes = 3, .bss_bytes = 5, .heap_bytes = 7, .stack_bytes = 0x401});
  static_assert(odd.valid);
  EXPECT_EQ(odd.code_paragraphs, 2);
  // Each area's end is rounded up before the next begins: 0x400 + 3 = 0x403 gives 0x404, then + 5
  // = 0x409 gives 0x40A, then + 7 = 0x411 gives 0x412. The 0x401 stack bytes count as 0x402.
  EXPECT_EQ(odd.bss, 0x404);
  EXPECT_EQ(odd.heap, 0x40A);
  EXPECT_EQ(odd.heap_end, 0x412);
  EXPECT_EQ(odd.stack_top, 0x412u + 0x402);

  struct Case {
    const char* what;
    Image image;
  };
  const Case refused[] = {
      {"no code", {.code_bytes = 8, .stack_bytes = 0x400}},
      {"a stack without room for the arguments", {.code_bytes = 0x100, .stack_bytes = kMinimumStackBytes - 2}},
      {"a data segment past 64 KB", {.code_bytes = 0x100, .data_bytes = 0x8000, .heap_bytes = 0x8000, .stack_bytes = 0x400}},
      {"more initial data than data", {.code_bytes = 0x100, .data_bytes = 2, .stack_bytes = 0x400, .initial_data = testing::kTestData, .initial_data_bytes = 3}},
      {"an own start-up with a heap", {.start_up = StartUp::own, .code_bytes = 0x100, .heap_bytes = 2}},
      {"more than conventional memory", {.code_bytes = 0xA0000, .stack_bytes = 0x400}},
  };
  for (const Case& c : refused) EXPECT_FALSE(layout(c.image).valid) << c.what;
}

TEST(CrtImage, RuntimeStartUpGivesTheBlockTheImagesSizeAndFillsTheDataSegment) {
  TestMachine pc;
  const Layout l = layout(kTestImage);
  const uint16_t psp = pc::current_psp(*pc.m);
  EXPECT_EQ(block_of_psp(psp), l.block_paragraphs);
  EXPECT_EQ(data_segment(), psp + 0x10 + l.code_paragraphs);
  EXPECT_EQ(near_top(), l.stack_top);
  EXPECT_EQ(stack_pointer(), l.stack_pointer);
  EXPECT_STREQ(reinterpret_cast<char*>(near_bytes(l.program_data, sizeof testing::kTestData)), "initialised data");
  const uint8_t* rest = near_bytes(l.bss, uint16_t(l.stack_pointer - l.bss));
  ASSERT_NE(rest, nullptr);
  // Zero data and stack are zero; the heap is one free block.
  EXPECT_EQ(rest[0], 0);
  // The heap's first word is its length less two bytes, 0x2000 - 2 = 0x1FFE. Only the low byte,
  // 0xFE, is compared here.
  EXPECT_EQ(rest[l.heap - l.bss], uint8_t(l.heap_end - l.heap - 2));
  EXPECT_EQ(rest[l.stack_bottom - l.bss], 0);
  // argv lives in the argument frame at the top of the stack.
  ASSERT_EQ(argument_count(), 3);
  EXPECT_STREQ(argument(0), "C:\\CRTTEST.EXE");
  EXPECT_STREQ(argument(1), "one");
  EXPECT_STREQ(argument(2), "two");
  EXPECT_EQ(argument(3), nullptr);
  uint16_t at = 0;
  // Four bytes cover "one" and its NUL.
  ASSERT_TRUE(near_offset(argument(1), 4, at));
  EXPECT_GE(at, l.stack_pointer);
}

TEST(CrtImage, TheImageAloneLeavesSizingToTheProgram) {
  constexpr Image own{.start_up = StartUp::own, .code_bytes = 0x9000, .data_bytes = 0x1234, .bss_bytes = 0x800};
  constexpr Layout l = layout(own);
  // 0x400 + 0x1234 = 0x1634 bytes of data round up to 0x164 paragraphs. The 0x800 bytes of zero
  // data are not part of the block this form asks for.
  static_assert(l.valid && l.block_paragraphs == 0x10 + 0x900 + 0x164);
  TestMachine pc(own);
  const uint16_t psp = pc::current_psp(*pc.m);
  // The word at offset 2 of a PSP is the segment just past the program's memory, so top - psp is
  // the block's size in paragraphs.
  const uint16_t top = pc::peek16(psp, 2);
  EXPECT_EQ(block_of_psp(psp), top - psp);  // untouched: all of memory
  EXPECT_EQ(near_top(), 0x10000u);          // the block reaches past 64 KB of data segment
  // A full segment's top, 0x10000, does not fit a 16-bit SP and reads as 0.
  EXPECT_EQ(stack_pointer(), 0);
  // The program sets its near top and builds its stack frame there.
  ASSERT_TRUE(set_near_top(0x4000));
  EXPECT_EQ(stack_pointer(), 0x4000);
  // Pushes are rounded up to an even size: 3 bytes take 4.
  EXPECT_EQ(stack_push(3), 0x4000 - 4);
  // This push would end two bytes below data_end. It returns 0 and leaves the stack pointer alone,
  // which the next push shows by landing exactly on data_end.
  EXPECT_EQ(stack_push(0x4000 - 4 - l.data_end + 2), 0) << "below the initialised data";
  EXPECT_EQ(stack_push(0x4000 - 4 - l.data_end), l.data_end);
  EXPECT_EQ(near_bytes(0x4000, 1), nullptr);
  EXPECT_NE(near_bytes(0x3FFF, 1), nullptr);
  EXPECT_FALSE(set_near_top(0x10001));
}

TEST(CrtImage, NearPointersAreCheckedAgainstTheDataSegment) {
  TestMachine pc;
  const uint32_t top = near_top();
  uint8_t* base = near_bytes(0, top);
  ASSERT_NE(base, nullptr);
  EXPECT_EQ(base, pc.m->ram_view(data_segment(), 0, top));
  EXPECT_EQ(near_bytes(0, top + 1), nullptr);
  // Five bytes from top - 4 reach one byte past the near top.
  EXPECT_EQ(near_bytes(uint16_t(top - 4), 5), nullptr);
  // Offset plus length overflows 32 bits here, and the answer must still be null.
  EXPECT_EQ(near_bytes(0xFFFF, 0xFFFFFFFF), nullptr);
  EXPECT_EQ(near_ptr<uint16_t>(0x801), nullptr) << "misaligned";
  EXPECT_NE(near_ptr<uint16_t>(0x800), nullptr);
  uint16_t at = 0;
  EXPECT_TRUE(near_offset(base + 0x123, 10, at));
  EXPECT_EQ(at, 0x123);
  EXPECT_TRUE(near_offset(base + top - 1, 1, at));
  EXPECT_FALSE(near_offset(base + top - 1, 2, at));
  // An empty range needs a start inside the segment too: the near top itself is already outside.
  EXPECT_FALSE(near_offset(base + top, 0, at));
  EXPECT_FALSE(near_offset(base - 1, 1, at));
  int host = 0;
  EXPECT_FALSE(near_offset(&host, sizeof host, at));
  EXPECT_FALSE(near_offset(nullptr, 0, at));
}

TEST(CrtImage, ProgramFileStatesTheImageToDosExec) {
  const std::vector<uint8_t> file = program_file(kTestImage, "crt_probe");
  pc::dos::ProgramImage image;
  ASSERT_EQ(pc::dos::parse_program_image(file, image), 0);
  EXPECT_EQ(image.native, "crt_probe");
  EXPECT_EQ(image.min_paragraphs, layout(kTestImage).block_paragraphs);
  // The load module begins with the code, not the PSP, so the data segment starts 0x300 * 16 =
  // 0x3000 bytes into it.
  const size_t data = size_t(layout(kTestImage).code_paragraphs) * 16 + kProgramDataOffset;
  ASSERT_GE(image.load_module.size(), data + sizeof testing::kTestData);
  EXPECT_EQ(std::memcmp(image.load_module.data() + data, testing::kTestData, sizeof testing::kTestData), 0);
  // A refused name or image gives an empty file, so callers test for emptiness.
  EXPECT_TRUE(program_file(kTestImage, "../sh").empty());
  EXPECT_TRUE(program_file(Image{}, "crt_probe").empty());
}

TEST(CrtImage, WithoutTheRunTimeEveryCallFailsQuietly) {
  // Booting a machine directly, without TestMachine, leaves the run-time unstarted; each query
  // then answers 0, null or false.
  std::unique_ptr<pc::Machine> m = pc::Machine::boot(pc::Profile{});
  EXPECT_EQ(data_segment(), 0);
  EXPECT_EQ(near_bytes(0, 1), nullptr);
  EXPECT_EQ(argument(0), nullptr);
  EXPECT_FALSE(set_near_top(0x1000));
  EXPECT_EQ(stack_push(2), 0);
}

}  // namespace
}  // namespace crt
