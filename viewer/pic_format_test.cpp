// PIC pictures: read against the fixture writer (which shares no code with the reader),
// written and read back through the layout reader, refusals of malformed files.
#include "viewer/pic_format.h"

#include <gtest/gtest.h>

#include "tools/media/pic_writer.h"
#include "viewer/far_memory.h"
#include "viewer/format_test_support.h"
#include "viewer/mode_table.h"
#include "viewer/pic_block.h"

namespace vumex {
namespace {

using testing::Bytes;
using testing::ViewerPc;

// Turns one index per pixel, top line first, into the layout PIC planes use: whole planes one
// after another, each with its bottom line first and the leftmost pixel in the top bits.
media::PlanarPicture planar(int width, int height, int bits, int planes, const Bytes& indices) {
  media::PlanarPicture p;
  p.width = uint16_t(width);
  p.height = uint16_t(height);
  p.bits = uint8_t(bits);
  p.planes = uint8_t(planes);
  const size_t line = p.line_bytes();
  p.data.assign(line * height * planes, 0);
  for (int k = 0; k < planes; ++k)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        // Plane k takes the k-th group of bits of the index. With 2 planes of 2 bits, index 13
        // (binary 1101) puts 01 in plane 0 and 11 in plane 1.
        const unsigned v = (indices[size_t(y) * width + x] >> (k * bits)) & ((1u << bits) - 1);
        // At 2 bits a pixel, x = 5 starts at bit 10, which is byte 1 with a shift of 8 - 2 - 2 =
        // 4. The bits are ORed in, which relies on the data having been zeroed above.
        p.data[k * line * height + size_t(height - 1 - y) * line + size_t(x) * bits / 8] |= uint8_t(v << (8 - bits - x * bits % 8));
      }
  return p;
}

// Each round builds a file from known indices, loads it with load_pic and compares header fields,
// palette and pixels with what went in.
TEST(PicReader, ReadsEveryDepthRawAndInBlocksAsTheFixtureWriterWroteIt) {
  ViewerPc pc;
  // The sizes are picked for their edges: 33 pixels of 2 bits end in a partly used byte, 700 x 100
  // makes a plane of 70,000 bytes, more than a segment holds, and 1 x 1 is a single bit.
  struct Case {
    int width, height, bits, planes;
    bool raw;
    size_t block_bytes;
  } cases[] = {
      {320, 200, 8, 1, false, 8192}, {320, 200, 8, 1, true, 8192}, {640, 480, 1, 4, false, 8192},
      {33, 17, 2, 1, false, 100},    {33, 17, 4, 1, false, 8192},  {17, 9, 2, 2, false, 7},
      {1, 1, 1, 1, false, 8192},     {700, 100, 8, 1, false, 8192},
  };
  for (const Case& c : cases) {
    // The number of colours follows from the whole depth, so 4 planes of 1 bit draw from 16 values
    // and every plane gets data.
    const Bytes indices = testing::random_indices(size_t(c.width) * c.height, 1u << (c.bits * c.planes), c.width + c.bits);
    // A negative scroll position checks that the 16-bit header words are read back as signed.
    media::PicOptions o{.mode_letter = 'M', .scroll_x = -3, .scroll_y = 7, .palette_type = 5,
                        .palette_data = testing::dac_ramp(16), .raw = c.raw, .block_bytes = c.block_bytes};
    const Bytes file = media::write_pic(planar(c.width, c.height, c.bits, c.planes, indices), o);
    ASSERT_FALSE(file.empty());
    uint16_t picture = testing::load_file(pc, file, load_pic);
    ASSERT_NE(picture, 0) << c.width << "x" << c.height;
    EXPECT_EQ(load_result(), kLoadOk);
    EXPECT_EQ(suggested_mode(), 'M');
    EXPECT_EQ(picture_file_type(), kFilePicOrClip);
    const Picture p = picture_record(picture);
    EXPECT_EQ(p.scroll_x, -3);
    EXPECT_EQ(p.scroll_y, 7);
    EXPECT_EQ(palette_block_type(p.palette), 5);
    EXPECT_EQ(testing::palette_data(picture), testing::dac_ramp(16));
    EXPECT_EQ(testing::picture_pixels(picture).indices, indices) << c.width << "x" << c.height << " " << c.raw;
    picture_free(picture);
  }
}

// Covers the three ways a stored palette length can relate to its type: none at all, shorter than
// needed, and at least as long as needed.
TEST(PicReader, PaletteBlocksFollowTheLengthAndAreNeverShorterThanTheirType) {
  ViewerPc pc;
  const Bytes indices(4 * 2, 1);
  struct Case {
    uint8_t type;
    Bytes data;
    uint16_t length;  // of the block made
  } cases[] = {
      {0, {}, 0},                       // length 0: no block, whatever the type
      {4, {}, 0},
      {4, Bytes(10, 33), 768},          // padded to what type 4 needs
      {1, {2, 9, 7}, 3},                // longer than the type needs: kept
      {9, {1, 2}, 2},                   // a type without data needs
  };
  for (const Case& c : cases) {
    const Bytes file = media::write_pic(planar(4, 2, 8, 1, indices), {.palette_type = c.type, .palette_data = c.data});
    uint16_t picture = testing::load_file(pc, file, load_pic);
    ASSERT_NE(picture, 0);
    const uint16_t block = picture_record(picture).palette;
    // Length 0 must leave the record's palette at 0 even for type 4, which otherwise needs 768
    // bytes.
    if (c.length == 0) {
      EXPECT_EQ(block, 0);
    } else {
      ASSERT_NE(block, 0);
      EXPECT_EQ(palette_block_type(block), c.type);
      // The expected block is the file's data followed by zeros: for the short type 4 palette, 10
      // bytes of 33 and then 758 zeros.
      Bytes expected = c.data;
      expected.resize(c.length, 0);
      EXPECT_EQ(testing::palette_data(picture), expected);
    }
    picture_free(picture);
  }
}

// Starts from one good file, damages it in one place per case, and checks both the reported reason
// and that the two heaps are back where they began.
TEST(PicReader, MalformedFilesAreInvalidOrShortOfMemoryAndLeaveNothingBehind) {
  ViewerPc pc;
  const Bytes indices = testing::random_indices(40 * 30, 256, 3);
  const Bytes good = media::write_pic(planar(40, 30, 8, 1, indices), {.palette_type = 4, .palette_data = Bytes(768, 1)});
  far_free(far_alloc(1));  // the far memory manager finds the arena
  // Both figures are taken after the throwaway allocation and before the first load, so whatever a
  // refused file leaves allocated shows up as a difference.
  const uint16_t heap_before = near_free_space();
  const uint16_t far_before = far_largest_free();
  // The palette data start at 17, the block count is at 785 and the first block at 787. Within
  // that block the packed size comes first and the unpacked size 2 bytes later.
  const size_t count_at = 17 + 768, first_block = count_at + 2;
  const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) { return testing::with_bytes(good, at, bytes); };
  // The plane holds 40 x 30 = 1200 bytes, so an unpacked size of 0x04B1 (1201) passes its end by
  // one. A width of 0xFFFF at 8 bits gives a line of 524,280 bits, which picture_create refuses;
  // by then the palette block exists and has to be freed.
  struct Case {
    const char* what;
    Bytes file;
    uint16_t result;
  } cases[] = {
      {"wrong magic", with(0, {0x35}), kLoadInvalid},
      {"no FFh at offset 11", with(11, {0xFE}), kLoadInvalid},
      {"three bits a pixel", with(10, {0x03}), kLoadInvalid},
      {"planes times bits above 8", with(10, {0x14}), kLoadInvalid},
      {"no bits", with(10, {0x00}), kLoadInvalid},
      {"more blocks claimed than read", with(count_at, {2, 0}), kLoadInvalid},
      {"fewer blocks claimed than the plane needs", with(count_at, {0xFF, 0xFF}), kLoadInvalid},
      {"a block that passes the plane's end", with(first_block + 2, {0xB1, 0x04}), kLoadInvalid},
      {"packed size below the block header", with(first_block, {4, 0}), kLoadInvalid},
      {"packed size 0", with(first_block, {0, 0}), kLoadInvalid},
      {"cut in the header", Bytes(good.begin(), good.begin() + 12), kLoadInvalid},
      {"cut in the palette", Bytes(good.begin(), good.begin() + 300), kLoadInvalid},
      {"cut in a block", Bytes(good.begin(), good.end() - 1), kLoadInvalid},
      {"a palette the near heap cannot hold", with(15, {0xFF, 0xFF}), kLoadNoMemory},
      {"a picture too large for memory", with(2, {0xFF, 0xFF}), kLoadNoMemory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::load_file(pc, c.file, load_pic), 0) << c.what;
    EXPECT_EQ(load_result(), c.result) << c.what;
    // Compared after every case, not once at the end, so a leak is reported under the name of the
    // case that caused it.
    EXPECT_EQ(near_free_space(), heap_before) << c.what;
    EXPECT_EQ(far_largest_free(), far_before) << c.what;
  }
  // Raw planes: a file cut short of them is invalid.
  const Bytes raw = media::write_pic(planar(40, 30, 8, 1, indices), {.raw = true});
  // One missing byte is enough, since the last raw piece can then not be read in full.
  EXPECT_EQ(testing::load_file(pc, Bytes(raw.begin(), raw.end() - 1), load_pic), 0);
  EXPECT_EQ(load_result(), kLoadInvalid);
  // Data that describe more than the block's size are dropped; fewer leave the rest zero.
  Bytes f = media::write_pic(planar(8, 1, 8, 1, Bytes(8, 5)), {});
  // 17 header bytes and the 2-byte count come to 19, as there is no palette; the single block
  // takes the other 8.
  ASSERT_EQ(f.size(), 19u + 8);
  f[19 + 6] = 9;  // the run of 8 fives becomes 9 fives
  uint16_t picture = testing::load_file(pc, f, load_pic);
  ASSERT_NE(picture, 0);
  EXPECT_EQ(testing::picture_pixels(picture).indices, Bytes(8, 5));
  picture_free(picture);
  f[19 + 6] = 5;
  // Without this the zeros expected below could simply be memory that was never used. Dirtying it
  // first proves that load_pic clears the buffer before decoding.
  testing::dirty_far_memory();
  picture = testing::load_file(pc, f, load_pic);
  ASSERT_NE(picture, 0);
  EXPECT_EQ(testing::picture_pixels(picture).indices, (Bytes{5, 5, 5, 5, 5, 0, 0, 0}));
  picture_free(picture);
}

// Checks the exact header bytes, then has a separate layout reader take the file apart, so an
// error shared by load_pic and write_pic_file cannot hide.
TEST(PicWriter, HeaderBlocksAndThePatchedCount) {
  ViewerPc pc;
  // The letter written at offset 12 is that of the current mode, so the mode has to be chosen
  // before writing.
  select_mode('G');
  // One plane of 10,000 bytes (1 bit, 80 x 1000): blocks of 8192 and 1808.
  const Bytes indices = testing::random_indices(80 * 1000, 2, 9);
  uint16_t picture = testing::make_picture(80, 1000, 1, 1, indices, 5, testing::dac_ramp(16));
  picture_record(picture).scroll_x = 12;
  picture_record(picture).scroll_y = -2;
  // Starts at a value write_pic_file does not return, so the 0 expected below must have come from
  // the call.
  uint16_t result = 9;
  const Bytes file = testing::write_file(pc, picture, write_pic_file, &result);
  EXPECT_EQ(result, 0);
  // In little-endian order, 0xE8, 3 is the height 1000 and 0xFE, 0xFF is the scroll position -2.
  // Depth 0x01 is one plane of 1 bit, and 48 is the palette's length in bytes.
  const Bytes header = {0x34, 0x12, 80, 0, 0xE8, 3, 12, 0, 0xFE, 0xFF, 0x01, 0xFF, 'G', 5, 0, 48, 0};
  EXPECT_EQ(Bytes(file.begin(), file.begin() + 17), header);
  media::checks::PicFile pic;
  std::string error;
  ASSERT_TRUE(media::checks::read_pic(file, pic, error)) << error;
  EXPECT_EQ(pic.block_count, 2);
  EXPECT_EQ(pic.block_unpacked, (std::vector<int>{8192, 1808}));
  EXPECT_EQ(pic.palette, testing::dac_ramp(16));
  EXPECT_EQ(media::checks::from_planes(pic.data, 80, 1000, 1, 1).indices, indices);
  picture_free(picture);

  // Without a palette block: type 0 and length 0, the count right behind.
  picture = testing::make_picture(3, 1, 8, 1, {1, 1, 1});
  const Bytes bare = testing::write_file(pc, picture, write_pic_file, &result);
  EXPECT_EQ(result, 0);
  // After the four zeros come the patched count of 1 and a block whose packed size, 8, includes
  // its own size words and whose unpacked size is the 3 pixels.
  EXPECT_EQ(Bytes(bare.begin() + 13, bare.end()), (Bytes{0, 0, 0, 0, 1, 0, 8, 0, 3, 0, 0, 1, 1, 1}));
  picture_free(picture);
}

// Writes a picture, checks the file's block count, then loads it again and compares planes and
// palette.
TEST(PicWriter, RoundTripsOfSmallAndLargePictures) {
  ViewerPc pc;
  struct Case {
    int width, height, bits, planes;
    // Counts are rounded up per plane: 640 x 480 at 8 bits is 307,200 bytes, or 37.5 pieces of
    // 8192, so 38 blocks. At 1 bit in 4 planes it is 38,400 bytes a plane, 5 blocks each and 20 in
    // all. Even 8 x 1 in 4 planes takes 4 blocks of one byte.
    int blocks;
  } cases[] = {{1, 1, 8, 1, 1}, {2, 1, 1, 1, 1}, {1, 4, 2, 1, 1}, {8, 1, 1, 4, 4}, {9, 3, 2, 2, 2},
               {640, 480, 8, 1, 38}, {640, 480, 1, 4, 20}};
  for (const Case& c : cases) {
    const Bytes indices = testing::random_indices(size_t(c.width) * c.height, 1u << (c.bits * c.planes), c.width);
    uint16_t picture = testing::make_picture(c.width, c.height, c.bits, c.planes, indices, 4, Bytes(768, 7));
    uint16_t result = 9;
    const Bytes file = testing::write_file(pc, picture, write_pic_file, &result);
    EXPECT_EQ(result, 0);
    media::checks::PicFile pic;
    std::string error;
    ASSERT_TRUE(media::checks::read_pic(file, pic, error)) << error;
    EXPECT_EQ(pic.block_count, c.blocks) << c.width << "x" << c.height;
    // The planes are copied out now because the picture is freed before the file is loaded again.
    const Bytes planes = testing::picture_planes(picture);
    picture_free(picture);  // a 640x480 picture leaves no room for a second one
    uint16_t again = testing::load_file(pc, file, load_pic);
    ASSERT_NE(again, 0) << c.width << "x" << c.height << ": " << load_result();
    EXPECT_EQ(testing::picture_planes(again), planes);
    EXPECT_EQ(testing::palette_data(again), Bytes(768, 7));
    picture_free(again);
  }
}

// Covers the two failure results of write_pic_file: 1 for a write that fails and 3 for a block
// buffer that cannot be allocated.
TEST(PicWriter, FailedWritesAndAShortageOfBlockMemoryAreReported) {
  // A disk that fills up in the header, in the palette and in the blocks.
  for (int64_t free_bytes : {int64_t(10), int64_t(100), int64_t(900)}) {
    // The header ends at 17 bytes, the palette at 785 and the count at 787, which places the
    // limits of 10, 100 and 900 in the three parts.
    ViewerPc pc({.disk_free = free_bytes});
    uint16_t picture = testing::make_picture(64, 64, 8, 1, testing::random_indices(4096, 256, 1), 4, Bytes(768, 1));
    uint16_t result = 0;
    testing::write_file(pc, picture, write_pic_file, &result);
    EXPECT_EQ(result, 1) << free_bytes;
    picture_free(picture);
  }
  ViewerPc pc;
  uint16_t picture = testing::make_picture(64, 64, 8, 1, testing::random_indices(4096, 256, 1));
  // Far memory is used up in large pieces first and then paragraph by paragraph, so no gap remains
  // that could hold a block buffer. The picture is made beforehand, as it needs far memory itself.
  std::vector<uint16_t> taken;
  while (uint16_t s = far_alloc(0x100)) taken.push_back(s);
  while (uint16_t s = far_alloc(1)) taken.push_back(s);
  uint16_t result = 0;
  testing::write_file(pc, picture, write_pic_file, &result);
  EXPECT_EQ(result, 3);
  // The segments are given back one by one, since each was a separate allocation.
  for (uint16_t s : taken) far_free(s);
  picture_free(picture);
}

}  // namespace
}  // namespace vumex
