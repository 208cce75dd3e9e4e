// The GIF writer: its header bytes, the structure of its code stream, its files decoded by
// giflib, ImageMagick and giftopnm, and load, write, load for all three formats.
#include "viewer/gif_writer.h"

#include <gtest/gtest.h>

#include "viewer/gif_reader.h"
#include "viewer/gif_test_support.h"
#include "viewer/mode_table.h"
#include "viewer/picture_files.h"

namespace vumex {
namespace {

namespace oc = media::oracles;
using testing::Bytes;
using testing::ViewerPc;

struct Stream {
  size_t data_at = 0;               // the code size byte
  std::vector<size_t> block_sizes;  // the data sub-blocks
  Bytes data;
  size_t end = 0;                   // after the zero-size sub-block
};

Stream parse_stream(const Bytes& file, int depth) {
  Stream s;
  s.data_at = 13 + 3 * (size_t(1) << depth) + 10;
  size_t at = s.data_at + 1;
  while (at < file.size() && file[at] != 0) {
    s.block_sizes.push_back(file[at]);
    s.data.insert(s.data.end(), file.begin() + long(at) + 1, file.begin() + long(at) + 1 + file[at]);
    at += 1 + file[at];
  }
  s.end = at + 1;
  return s;
}

// The codes of the stream with the widths a decoder reads them at (entries counted as a
// decoder adds them), up to the end code.
struct Code {
  unsigned code, size;
};
std::vector<Code> read_codes(const Bytes& data, unsigned min_size) {
  std::vector<Code> codes;
  const unsigned clear = 1u << min_size, end = clear + 1;
  unsigned size = min_size + 1, next_free = clear + 2;
  bool after_clear = true;
  for (size_t bit = 0; bit + size <= data.size() * 8;) {
    unsigned code = 0;
    for (unsigned i = 0; i < size; ++i, ++bit) code |= unsigned(data[bit / 8] >> (bit % 8) & 1) << i;
    codes.push_back({code, size});
    if (code == end) break;
    if (code == clear) {
      size = min_size + 1, next_free = clear + 2, after_clear = true;
      continue;
    }
    if (!after_clear && next_free < 4096) ++next_free;
    after_clear = false;
    if (next_free == (1u << size) && size < 12) ++size;
  }
  return codes;
}

TEST(GifWriter, HeaderBytesTablesAndCodeSizes) {
  ViewerPc pc;
  struct Case {
    int width, height, bits, planes;
    Bytes head;  // packed byte, then descriptor packed byte and code size
  } cases[] = {
      {320, 200, 8, 1, {0xD7, 0x07, 8}},
      {5, 3, 1, 1, {0xD0, 0x00, 2}},
      {7, 2, 1, 4, {0xD3, 0x03, 4}},
      {9, 9, 2, 1, {0xD1, 0x01, 2}},
      {3, 3, 4, 1, {0xD3, 0x03, 4}},
  };
  Bytes palette(768);
  for (int i = 0; i < 768; ++i) palette[size_t(i)] = uint8_t(i % 64);
  palette[0] = 63, palette[1] = 32, palette[2] = 0;
  for (const Case& c : cases) {
    const int depth = c.bits * c.planes;
    uint16_t picture = testing::make_picture(c.width, c.height, c.bits, c.planes,
                                             testing::random_indices(size_t(c.width) * c.height, 1u << depth, 1), 4, palette);
    uint16_t result = 9;
    const Bytes file = testing::write_file(pc, picture, write_gif_file, &result);
    EXPECT_EQ(result, 0);
    const Bytes screen = {'G', 'I', 'F', '8', '7', 'a', uint8_t(c.width), uint8_t(c.width >> 8), uint8_t(c.height),
                          uint8_t(c.height >> 8), c.head[0], 0, 0};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 13), screen);
    const size_t entries = size_t(1) << depth;
    EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 16), (Bytes{255, 130, 0}));
    for (size_t i = 3; i < 3 * entries; ++i) ASSERT_EQ(file[13 + i], widen_dac(palette[i])) << i;
    const size_t d = 13 + 3 * entries;
    const Bytes descriptor = {',', 0, 0, 0, 0, uint8_t(c.width), uint8_t(c.width >> 8), uint8_t(c.height), uint8_t(c.height >> 8),
                              c.head[1], c.head[2]};
    EXPECT_EQ(Bytes(file.begin() + long(d), file.begin() + long(d) + 11), descriptor);
    EXPECT_EQ(file.back(), ';');
    picture_free(picture);
  }
}

TEST(GifWriter, StreamStructureClearsAndSubBlocks) {
  ViewerPc pc;
  // Noise fills the table quickly: several clears; a smooth picture makes long strings.
  for (bool noise : {true, false}) {
    const Bytes pixels = noise ? testing::random_indices(640 * 480, 256, 2) : testing::smooth_indices(640, 480, 256);
    uint16_t picture = testing::make_picture(640, 480, 8, 1, pixels, 4, Bytes(768, 9));
    uint16_t result = 9;
    const Bytes file = testing::write_file(pc, picture, write_gif_file, &result);
    picture_free(picture);
    EXPECT_EQ(result, 0);
    const Stream s = parse_stream(file, 8);
    EXPECT_EQ(s.end + 1, file.size());
    EXPECT_EQ(Bytes(file.end() - 2, file.end()), (Bytes{0x00, 0x3B}));
    ASSERT_FALSE(s.block_sizes.empty());
    for (size_t i = 0; i + 1 < s.block_sizes.size(); ++i)
      ASSERT_TRUE(s.block_sizes[i] == 253 || s.block_sizes[i] == 254) << i << ": " << s.block_sizes[i];
    EXPECT_GE(s.block_sizes.back(), 1u);
    const std::vector<Code> codes = read_codes(s.data, 8);
    ASSERT_GE(codes.size(), 3u);
    EXPECT_EQ(codes.front().code, 256u);
    EXPECT_EQ(codes.back().code, 257u);
    // The end code is the stream's last: nothing but padding follows it.
    unsigned bits = 0;
    for (const Code& c : codes) bits += c.size;
    EXPECT_EQ((bits + 7) / 8, s.data.size());
    // Each clear after the first follows 4096 - 258 entries and one more code, in 12 bits.
    int clears = 0;
    size_t since = 0;
    for (size_t i = 1; i < codes.size(); ++i) {
      if (codes[i].code == 256) {
        ++clears;
        EXPECT_EQ(i - since, size_t(4096 - 258 + 2)) << i;
        EXPECT_EQ(codes[i].size, 12u);
        since = i;
      }
    }
    if (noise) {
      EXPECT_GE(clears, 10);
    }
  }
}

TEST(GifWriter, TheEndCodeHasTheWidthTheDecoderReadsItAt) {
  // Short streams of every length: where the last string's code fills the table up to the
  // code limit, the end code that follows is one bit wider.
  ViewerPc pc;
  int wider = 0;
  for (int width = 1; width <= 64; ++width) {
    for (int depth : {1, 2, 8}) {
      const Bytes indices = testing::random_indices(size_t(width), 1u << depth, uint32_t(width * 7 + depth));
      uint16_t picture = testing::make_picture(width, 1, depth, 1, indices, 4, Bytes(768, 0));
      const Bytes file = testing::write_file(pc, picture, write_gif_file);
      picture_free(picture);
      const Stream s = parse_stream(file, depth);
      const std::vector<Code> codes = read_codes(s.data, depth < 2 ? 2 : unsigned(depth));
      ASSERT_EQ(codes.back().code, (depth < 2 ? 4u : 1u << depth) + 1) << width << " " << depth;
      unsigned bits = 0;
      for (const Code& c : codes) bits += c.size;
      ASSERT_EQ((bits + 7) / 8, s.data.size()) << width << " " << depth;
      wider += codes.back().size > codes[codes.size() - 2].size;
      oc::GifPicture slurp;
      std::string error;
      ASSERT_TRUE(oc::gif_slurp(file, slurp, error)) << error;
      ASSERT_EQ(slurp.pixels, indices);
    }
  }
  EXPECT_GT(wider, 0);
}

TEST(GifWriter, FilesDecodeByGiflibImageMagickAndGiftopnmToTheBuffer) {
  ViewerPc pc;
  struct Case {
    int width, height, bits, planes;
  } cases[] = {{320, 200, 8, 1}, {33, 17, 8, 1}, {33, 9, 1, 1}, {40, 7, 2, 1}, {35, 11, 4, 1}, {33, 13, 1, 4}, {21, 5, 1, 2}, {1, 1, 8, 1}};
  const Bytes palette = testing::dac_ramp(256);
  for (const Case& c : cases) {
    const int depth = c.bits * c.planes;
    const Bytes indices = testing::random_indices(size_t(c.width) * c.height, 1u << depth, uint32_t(c.width * depth));
    uint16_t picture = testing::make_picture(c.width, c.height, c.bits, c.planes, indices, 4, palette);
    uint16_t result = 9;
    const Bytes file = testing::write_file(pc, picture, write_gif_file, &result);
    picture_free(picture);
    EXPECT_EQ(result, 0);
    const std::string what = std::to_string(c.width) + " " + std::to_string(c.bits) + "x" + std::to_string(c.planes);
    oc::GifPicture slurp;
    std::string error;
    ASSERT_TRUE(oc::gif_slurp(file, slurp, error)) << what << ": " << error;
    EXPECT_EQ(slurp.pixels, indices) << what;
    const auto rgb = [&](uint8_t i) {
      return uint32_t(widen_dac(palette[3 * i])) << 16 | uint32_t(widen_dac(palette[3 * i + 1])) << 8 | widen_dac(palette[3 * i + 2]);
    };
    for (const char* converter : {"giftopnm", "convert gif:- -depth 8 ppm:- <"}) {
      oc::Pnm image;
      ASSERT_TRUE(oc::netpbm_decode(converter, file, image, error)) << what << ": " << error;
      ASSERT_EQ(image.width, c.width);
      ASSERT_EQ(image.height, c.height);
      int wrong = 0;
      for (int y = 0; y < c.height; ++y)
        for (int x = 0; x < c.width; ++x) wrong += image.rgb(x, y) != rgb(indices[size_t(y) * c.width + x]);
      EXPECT_EQ(wrong, 0) << what << " " << converter;
    }
  }
}

TEST(GifWriter, PlanarPicturesTakeOnlyTheirOwnPlanesAndShortPalettesArePadded) {
  ViewerPc pc;
  // Two planes of one bit: values 0-3, a 4-entry table; the block holds only 2 colours.
  const Bytes indices = testing::random_indices(19 * 4, 4, 6);
  uint16_t picture = testing::make_picture(19, 4, 1, 2, indices, 5, {63, 0, 0, 0, 63, 0});
  const Bytes file = testing::write_file(pc, picture, write_gif_file);
  picture_free(picture);
  EXPECT_EQ(file[10], 0xD1);
  EXPECT_EQ(Bytes(file.begin() + 13, file.begin() + 25), (Bytes{255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 0, 0}));
  oc::GifPicture slurp;
  std::string error;
  ASSERT_TRUE(oc::gif_slurp(file, slurp, error)) << error;
  EXPECT_EQ(slurp.pixels, indices);
}

TEST(GifWriter, FailedWritesLeaveNoTrailer) {
  for (int64_t free_bytes : {int64_t(5), int64_t(500), int64_t(3000)}) {
    ViewerPc pc({.disk_free = free_bytes});
    uint16_t picture = testing::make_picture(100, 100, 8, 1, testing::random_indices(10000, 256, 1), 4, Bytes(768, 1));
    uint16_t result = 0;
    const Bytes file = testing::write_file(pc, picture, write_gif_file, &result);
    EXPECT_EQ(result, 1) << free_bytes;
    EXPECT_LE(file.size(), size_t(free_bytes));
    picture_free(picture);
  }
}

TEST(GifWriter, TheHashProbeAlwaysEnds) {
  // Every slot but one full: the probe goes on past the slots the squares reach.
  auto* s = new LzwEncoderState{};
  for (uint16_t i = 0; i < kLzwHashSlots; ++i) {
    s->code_table[i] = 1;
    s->prefix_table[i] = 0xFFFF;
  }
  s->code_table[1234] = 0;
  EXPECT_EQ(lzw_probe(*s, 7, 9), 1234);
  s->code_table[1234] = 77;
  s->prefix_table[1234] = 7;
  s->suffix_table[1234] = 9;
  EXPECT_EQ(lzw_probe(*s, 7, 9), 1234);
  delete s;
}

TEST(FormatRoundTrips, LoadWriteLoadGivesTheSamePicture) {
  ViewerPc pc;
  select_mode('L');
  struct Case {
    testing::Reader reader;
    testing::Writer writer;
    Bytes file;
  };
  const Bytes pixels = testing::random_indices(61 * 23, 256, 3);
  const Bytes small = testing::random_indices(61 * 23, 16, 3);
  std::vector<Case> cases = {
      {load_gif, write_gif_file, testing::giflib_file(testing::indexed(61, 23, pixels, 256), {.colours = 256})},
      {load_gif, write_gif_file, testing::giflib_file(testing::indexed(61, 23, small, 16), {.colours = 16, .interlaced = true})},
  };
  {
    uint16_t picture = testing::make_picture(61, 23, 1, 4, small, 5, testing::dac_ramp(16));
    cases.push_back({load_pic, write_pic_file, testing::write_file(pc, picture, write_pic_file)});
    cases.push_back({load_pcx, write_pcx_file, testing::write_file(pc, picture, write_pcx_file)});
    picture_free(picture);
    picture = testing::make_picture(61, 23, 8, 1, pixels, 4, testing::dac_ramp(256));
    cases.push_back({load_pic, write_pic_file, testing::write_file(pc, picture, write_pic_file)});
    cases.push_back({load_pcx, write_pcx_file, testing::write_file(pc, picture, write_pcx_file)});
    picture_free(picture);
  }
  for (const Case& c : cases) {
    uint16_t first = testing::load_file(pc, c.file, c.reader);
    ASSERT_NE(first, 0);
    const Bytes written = testing::write_file(pc, first, c.writer);
    uint16_t second = testing::load_file(pc, written, c.reader);
    ASSERT_NE(second, 0);
    EXPECT_EQ(testing::picture_planes(second), testing::picture_planes(first));
    EXPECT_EQ(testing::palette_data(second), testing::palette_data(first));
    picture_free(second);
    picture_free(first);
  }
}

}  // namespace
}  // namespace vumex
