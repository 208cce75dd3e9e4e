#include "viewer/near_heap.h"

#include <gtest/gtest.h>

#include <cstring>

#include "viewer/test_machine.h"
#include "viewer/transfers.h"

namespace vumex {
namespace {

using testing::run_to_exit;
using testing::ViewerPc;

uint16_t size_of(uint16_t block) { return near_block_header(block).size; }
uint16_t first_free() { return zero_data().heap_head.link; }

TEST(NearHeap, RoundingWholeBlocksAndSplits) {
  ViewerPc pc;
  const uint16_t start = heap_break();
  const uint16_t one = near_alloc(1);
  EXPECT_EQ(one, start + 4);
  EXPECT_EQ(size_of(one), 2);  // a 1-byte request takes 2
  EXPECT_EQ(near_block_header(one).link, start);
  EXPECT_EQ(heap_break(), start + 6);

  const uint16_t a = near_alloc(10);
  const uint16_t keep = near_alloc(2);  // holds the top, so that a stays a free block
  near_free(a);
  EXPECT_EQ(first_free(), a - 4);
  const uint16_t whole = near_alloc(8);  // 2 spare bytes: the whole block, its size 10
  EXPECT_EQ(whole, a);
  EXPECT_EQ(size_of(whole), 10);
  near_free(whole);
  const uint16_t split = near_alloc(4);  // 6 spare bytes: split, the rest stays free
  EXPECT_EQ(split, a);
  EXPECT_EQ(size_of(split), 4);
  EXPECT_EQ(first_free(), a + 4);
  EXPECT_EQ(near_record<NearBlockHeader>(first_free()).size, 2);
  (void)keep;
}

TEST(NearHeap, FreeingMergesNeighboursAndTrimsTheTop) {
  ViewerPc pc;
  const uint16_t start = heap_break();
  const uint16_t a = near_alloc(16), b = near_alloc(16), c = near_alloc(16), d = near_alloc(16);
  near_free(a);
  near_free(c);
  near_free(b);  // between two free blocks: one block of all three
  EXPECT_EQ(first_free(), a - 4);
  EXPECT_EQ(near_record<NearBlockHeader>(a - 4).size, 16 * 3 + 8);
  EXPECT_EQ(near_record<NearBlockHeader>(a - 4).link, 0);
  near_free(d);  // the top block, merged with the one below it: the heap is empty again
  EXPECT_EQ(heap_break(), start);
  EXPECT_EQ(first_free(), 0);
}

TEST(NearHeap, RequestsTooLargeForTheSegmentOrTheStackReserveFail) {
  ViewerPc pc;
  EXPECT_EQ(near_alloc(0xFFFF), 0);  // would round to 0
  EXPECT_EQ(near_alloc(0xFCFD), 0);  // size + 4 above FD00h
  EXPECT_EQ(near_grow(0xFD01), 0);
  const uint16_t free = near_free_space();
  EXPECT_EQ(free, uint16_t(crt::stack_pointer() - heap_break() - kStackReserveBytes));
  EXPECT_EQ(near_alloc(uint16_t(free - 2)), 0);  // with its header it would pass the reserve
  EXPECT_NE(near_alloc(uint16_t(free - 4)), 0);
  EXPECT_EQ(near_free_space(), 0);
}

TEST(NearHeap, ReallocKeepsContentsAndMovesOnlyWhatTheOldBlockHeld) {
  ViewerPc pc;
  const uint16_t a = near_alloc(10);
  std::memcpy(near_bytes(a, 10), "0123456789", 10);
  const uint16_t guard = near_alloc(6);
  std::memcpy(near_bytes(guard, 6), "GUARD!", 6);
  // Growing past its neighbour: the block moves to the top; its 10 bytes go with it.
  const uint16_t grown = near_realloc(a, 40);
  ASSERT_NE(grown, 0);
  EXPECT_GT(grown, guard);
  EXPECT_EQ(std::memcmp(near_bytes(grown, 10), "0123456789", 10), 0);
  EXPECT_EQ(std::memcmp(near_bytes(guard, 6), "GUARD!", 6), 0);
  // Shrinking the top block, when no lower free block holds the new size, keeps its place
  // and gives the rest back to the break.
  const uint16_t shrunk = near_realloc(grown, 12);
  EXPECT_EQ(shrunk, grown);
  EXPECT_EQ(heap_break(), shrunk + 12);
  EXPECT_EQ(std::memcmp(near_bytes(shrunk, 10), "0123456789", 10), 0);
  // Size 0 keeps the size; a size that the old place (10 bytes, free) holds moves there.
  EXPECT_EQ(size_of(near_realloc(shrunk, 0)), 12);
  const uint16_t lower = near_realloc(shrunk, 8);
  EXPECT_EQ(lower, a);
  EXPECT_EQ(std::memcmp(near_bytes(lower, 8), "01234567", 8), 0);
  // The old block is already free when the new size does not fit.
  EXPECT_EQ(near_realloc(guard, 0xFFF0), 0);
  EXPECT_NE(near_block_header(guard).link, uint16_t(guard - 4));
}

TEST(NearHeap, DamagedAndRepeatedFreesEndTheProgram) {
  const char kText[] = "Internal memory deallocation error in free()\r\n";
  EXPECT_EQ(run_to_exit({}, 1,
                        [](ViewerPc&) {
                          const uint16_t a = near_alloc(8);
                          near_alloc(8);
                          near_free(a);
                          near_free(a);
                        })
                .out,
            kText);
  EXPECT_EQ(run_to_exit({}, 1,
                        [](ViewerPc&) {
                          const uint16_t a = near_alloc(8);
                          near_block_header(a).link = 0x1234;
                          near_free(a);
                        })
                .out,
            kText);
}

}  // namespace
}  // namespace vumex
