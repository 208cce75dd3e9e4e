// The near heap: first fit inside the image's heap area, null when full, blocks joined
// again when freed, and frees that are no block of the heap ignored.
#include "platform/runtime/crt/heap.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/runtime/crt/test_machine.h"

namespace crt {
namespace {

using testing::kTestImage;
using testing::TestMachine;

uint16_t offset_of(const void* p) {
  uint16_t at = 0;
  EXPECT_TRUE(near_offset(p, 1, at));
  return at;
}

TEST(CrtHeap, BlocksStayInsideTheHeapUntilItIsFullThenNull) {
  TestMachine pc;
  const Layout l = layout(kTestImage);
  std::vector<std::pair<uint16_t, unsigned>> blocks;
  // Sizes of 1 to 109 bytes, then 2-byte blocks for what is left.
  bool small = false;
  for (unsigned next = 1;; next = next % 97 + 13) {
    const unsigned size = small ? 2 : next;
    void* p = malloc(size);
    if (!p && small) break;
    if (!p) {
      small = true;
      continue;
    }
    const uint16_t at = offset_of(p);
    EXPECT_EQ(at % 2, 0);
    EXPECT_GE(at, l.heap + 2);
    EXPECT_LE(at + size, l.heap_end);
    blocks.push_back({at, size});
  }
  ASSERT_GT(blocks.size(), 50u);
  std::sort(blocks.begin(), blocks.end());
  for (size_t i = 1; i < blocks.size(); ++i)
    EXPECT_GE(blocks[i].first, blocks[i - 1].first + blocks[i - 1].second + 2) << "blocks overlap";
  EXPECT_EQ(malloc(1), nullptr);
  EXPECT_EQ(malloc(0xFFFF), nullptr);
  // Everything given back joins into one block of the whole heap again.
  for (auto [at, size] : blocks) free(near_bytes(at, 1));
  void* all = malloc(l.heap_end - l.heap - 2);
  ASSERT_NE(all, nullptr);
  EXPECT_EQ(offset_of(all), l.heap + 2);
}

TEST(CrtHeap, FirstFitSplitsAndReusesFreedBlocks) {
  TestMachine pc;
  void* a = malloc(1);  // rounded up to 2
  void* b = malloc(100);
  void* c = malloc(100);
  EXPECT_EQ(offset_of(b), offset_of(a) + 4);
  free(b);
  void* d = malloc(40);  // the first block that fits: b's place
  EXPECT_EQ(d, b);
  void* e = malloc(56);  // the rest of b's place, after d's header
  EXPECT_EQ(offset_of(e), offset_of(d) + 42);
  EXPECT_LT(offset_of(e), offset_of(c));
}

TEST(CrtHeap, FreesOfForeignOrFreeBlocksAreIgnored) {
  TestMachine pc;
  char* a = static_cast<char*>(malloc(10));
  void* b = malloc(10);
  int host = 0;
  free(&host);
  free(a + 2);  // inside a block
  free(nullptr);
  free(b);
  free(b);  // already free
  void* c = malloc(10);
  EXPECT_EQ(c, b);
  EXPECT_NE(malloc(10), a) << "a is still in use";
}

TEST(CrtHeap, AProgramWithoutAHeapGetsNull) {
  TestMachine pc(Image{.code_bytes = 0x100, .stack_bytes = kMinimumStackBytes});
  EXPECT_EQ(malloc(2), nullptr);
}

}  // namespace
}  // namespace crt
