#include "viewer/pic_block.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "tools/media/format_checks.h"
#include "tools/media/marker_rle.h"
#include "viewer/far_memory.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes encode(const Bytes& source) {
  Bytes block(pic_block_buffer_bytes(uint32_t(source.size())));
  const uint16_t size = pic_rle_encode(source, block);
  block.resize(size);
  return block;
}

Bytes decode(const Bytes& block, size_t room, uint32_t* described = nullptr) {
  Bytes out(room, 0xEE);
  const uint32_t n = pic_rle_decode(block, out);
  if (described) *described = n;
  return out;
}

Bytes all_values_but(int missing, int extra = -1) {
  Bytes b;
  for (int v = 0; v < 256; ++v)
    if (v != missing) b.insert(b.end(), {uint8_t(v), uint8_t(v)});
  if (extra >= 0) b.push_back(uint8_t(extra));
  return b;
}

TEST(PicBlock, MarkerIsTheLowestAbsentValueElseTheLowestLeastFrequent) {
  struct Case {
    Bytes source;
    uint8_t marker;
  } cases[] = {
      {{}, 0},
      {{1, 2, 3}, 0},
      {all_values_but(0), 0},
      {all_values_but(77), 77},
      {all_values_but(-1), 0},          // every value twice
      {all_values_but(-1, 0), 1},       // 0 three times: 1 is the first of the least frequent
      {all_values_but(200, 0), 200},
  };
  for (const Case& c : cases) EXPECT_EQ(pic_choose_marker(c.source), c.marker) << c.source.size();
  // The least frequent value that comes after the first absent one is never looked at.
  Bytes b = all_values_but(5);
  b.erase(std::find(b.begin(), b.end(), 9));  // 9 once, 5 never
  EXPECT_EQ(pic_choose_marker(b), 5);
}

TEST(PicBlock, GoldenBlocks) {
  struct Case {
    const char* what;
    Bytes source;
    Bytes block;
  } cases[] = {
      {"three equal bytes stand as they are", {7, 7, 7}, {8, 0, 3, 0, 0, 7, 7, 7}},
      {"four equal bytes are a run", {7, 7, 7, 7}, {8, 0, 4, 0, 0, 0, 4, 7}},
      {"255 is the longest short run", Bytes(255, 9), {8, 0, 255, 0, 0, 0, 255, 9}},
      {"256 takes the 16-bit count", Bytes(256, 9), {10, 0, 0, 1, 0, 0, 0, 0, 1, 9}},
      {"8192 equal bytes", Bytes(8192, 0x41), {10, 0, 0, 0x20, 0, 0, 0, 0, 0x20, 0x41}},
      {"values other than the marker", {0, 0, 1}, {8, 0, 3, 0, 2, 0, 0, 1}},
  };
  for (const Case& c : cases) {
    const Bytes block = encode(c.source);
    EXPECT_EQ(block, c.block) << c.what;
    EXPECT_EQ(decode(block, c.source.size()), c.source) << c.what;
  }
  // A single occurrence of the marker value: marker, 1, marker; two of them a run of two.
  Bytes lone = all_values_but(-1);
  lone.erase(lone.begin() + 6);  // value 3 once: the marker
  Bytes block = encode(lone);
  ASSERT_EQ(block[4], 3);
  EXPECT_EQ(Bytes(block.begin() + 5 + 6, block.begin() + 5 + 9), (Bytes{3, 1, 3}));
  EXPECT_EQ(decode(block, lone.size()), lone);
  block = encode(all_values_but(-1));  // marker 0, which occurs twice
  EXPECT_EQ(Bytes(block.begin() + 5, block.begin() + 8), (Bytes{0, 2, 0}));
}

TEST(PicBlock, WorstCaseFitsItsBufferAndEveryBlockReadsBackIndependently) {
  std::mt19937 random(15);
  for (size_t count : {1u, 2u, 255u, 256u, 1000u, 4096u, 8191u, 8192u}) {
    for (int kind = 0; kind < 3; ++kind) {
      Bytes source(count);
      for (size_t i = 0; i < count; ++i)
        source[i] = kind == 0 ? uint8_t(i) : kind == 1 ? uint8_t(random() % 3) : uint8_t(random() >> (i % 9));
      const Bytes block = encode(source);
      ASSERT_FALSE(block.empty());
      EXPECT_LE(block.size(), pic_block_buffer_bytes(uint32_t(count)));
      size_t at = 0;
      Bytes out;
      std::string error;
      ASSERT_TRUE(media::checks::decode_pic_block(block, at, out, error)) << error;
      EXPECT_EQ(out, source) << count << " " << kind;
      // The fixture writer's blocks decode here.
      const Bytes theirs = media::encode_pic_block(source.data(), source.size());
      EXPECT_EQ(decode(theirs, count), source);
    }
  }
  Bytes too_small(pic_block_buffer_bytes(100) - 1);
  EXPECT_EQ(pic_rle_encode(Bytes(100, 1), too_small), 0);
  Bytes room(pic_block_buffer_bytes(8193));
  EXPECT_EQ(pic_rle_encode(Bytes(8193, 1), room), 0);
}

TEST(PicBlock, DecodingStaysInsideItsInputAndOutput) {
  uint32_t described = 0;
  // Output: a run longer than the room is cut; the count of what the data describe says so.
  const Bytes run = {8, 0, 100, 0, 0, 0, 200, 5};
  Bytes out = decode(run, 10, &described);
  EXPECT_EQ(out, Bytes(10, 5));
  EXPECT_EQ(described, 200u);
  // Input: the packed size bounds the data, and so does the buffer when it is smaller.
  EXPECT_EQ(decode({7, 0, 2, 0, 0, 1, 2, 3, 4}, 4, &described), (Bytes{1, 2, 0xEE, 0xEE}));
  EXPECT_EQ(described, 2u);
  EXPECT_EQ(decode({200, 0, 3, 0, 0, 1, 2}, 4, &described), (Bytes{1, 2, 0xEE, 0xEE}));
  // Runs cut off by the block's end end the data; a 16-bit count of 0 writes nothing.
  for (const Bytes& cut : {Bytes{6, 0, 9, 0, 0, 0}, Bytes{7, 0, 9, 0, 0, 0, 3}, Bytes{8, 0, 9, 0, 0, 0, 0, 5},
                           Bytes{9, 0, 9, 0, 0, 0, 0, 5, 0}}) {
    EXPECT_EQ(decode(cut, 4, &described), Bytes(4, 0xEE));
    EXPECT_EQ(described, 0u);
  }
  EXPECT_EQ(decode({10, 0, 1, 0, 0, 0, 0, 0, 0, 5}, 2, &described), Bytes(2, 0xEE));
  // Fewer than the five header bytes hold no data at all.
  for (uint8_t size : {0, 1, 4, 5}) {
    EXPECT_EQ(decode({size, 0, 1, 0, 0, 9}, 2, &described), Bytes(2, 0xEE));
    EXPECT_EQ(described, 0u);
  }
}

TEST(PicBlock, FarFormsWorkOnConventionalMemoryAndAcrossSegments) {
  testing::ViewerPc pc;
  const uint16_t source = far_alloc_bytes(0x14000);
  const uint16_t block = far_alloc_bytes(pic_block_buffer_bytes(8192));
  ASSERT_NE(source, 0);
  ASSERT_NE(block, 0);
  // A piece that starts 4 bytes before the end of a 64 KB segment's offsets.
  const FarAddress piece{0xFFFC, source};
  uint8_t* host = pc.m->ram_view(source, 0xFFFC, 8192);
  for (int i = 0; i < 8192; ++i) host[i] = uint8_t(i / 5);
  const uint16_t size = pic_rle_encode_block(piece, {0, block}, 8192);
  ASSERT_GT(size, 0);
  const uint16_t out = uint16_t(source + 0x1200);
  uint32_t described = 0;
  EXPECT_EQ(pic_rle_decode_block({0, block}, size, {0, out}, 8192, &described), 8192);
  EXPECT_EQ(described, 8192u);
  EXPECT_EQ(std::memcmp(pc.m->ram_view(out, 0, 8192), host, 8192), 0);
  // Video memory is not plain RAM: nothing is coded or decoded there.
  EXPECT_EQ(pic_rle_encode_block({0, 0xA000}, {0, block}, 100), 0);
  EXPECT_EQ(pic_rle_decode_block({0, block}, size, {0, 0xA000}, 100), 0);
}

}  // namespace
}  // namespace vumex
