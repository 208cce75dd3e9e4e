// PCX pictures: every form ppmtopcx writes read against pcxtoppm, the line decoder's
// carried runs, the writer's bytes and its files read back by pcxtoppm and ImageMagick.
#include "viewer/pcx_format.h"

#include <gtest/gtest.h>

#include "tools/media/pcx_writer.h"
#include "viewer/far_memory.h"
#include "viewer/format_test_support.h"
#include "viewer/mode_table.h"
#include "viewer/picture_files.h"

namespace vumex {
namespace {

namespace oc = media::oracles;
using testing::Bytes;
using testing::ViewerPc;

// A P6 picture of `colours` distinct colours.
struct RgbPicture {
  int width, height;
  // Each entry is packed as RRGGBBh, red in bits 16-23; `indices` holds one entry number per
  // pixel, row by row.
  std::vector<uint32_t> colours;
  Bytes indices;
  Bytes ppm() const {
    std::string head = "P6 " + std::to_string(width) + " " + std::to_string(height) + " 255\n";
    Bytes b(head.begin(), head.end());
    for (uint8_t i : indices) b.insert(b.end(), {uint8_t(colours[i] >> 16), uint8_t(colours[i] >> 8), uint8_t(colours[i])});
    return b;
  }
};

RgbPicture rgb_picture(int width, int height, int colours, uint32_t seed) {
  RgbPicture p{width, height, {}, testing::random_indices(size_t(width) * height, unsigned(colours), seed)};
  // The mask clears the two low bits of each component and whatever the product carries above bit
  // 23. Entry 0 is 102030h; entry 1 is 1B3F67h before the mask and 183C64h after it.
  for (int i = 0; i < colours; ++i) p.colours.push_back(uint32_t(i * 0x0B1F37 + 0x102030) & 0xFCFCFC);
  // Every colour occurs, so ppmtopcx keeps the count.
  for (int i = 0; i < colours && i < width * height; ++i) p.indices[size_t(i)] = uint8_t(i);
  // When there are more colours than pixels the last ones go unused: a 13 x 9 picture asked for
  // 200 colours has 117 pixels and holds indices 0 to 116, still too many for 4 bits a pixel.
  return p;
}

// Looks a pixel value up in the file's own palette, as the order of the entries there need not be
// that of RgbPicture. At depth 8 the palette is the last 768 bytes of the file, below that the 16
// entries at header offset 16: entry 5 of a 4-bit picture lies at bytes 31 to 33.
uint32_t file_colour(const Bytes& pcx, int depth, uint8_t index) {
  const size_t at = depth == 8 ? pcx.size() - 768 + 3 * size_t(index) : 16 + 3 * size_t(index);
  return uint32_t(pcx[at]) << 16 | uint32_t(pcx[at + 1]) << 8 | pcx[at + 2];
}

TEST(PcxReader, EveryFormOfPpmtopcxReadsAsPcxtoppmShowsIt) {
  if (!oc::have_program("ppmtopcx") || !oc::have_program("pcxtoppm")) GTEST_SKIP() << "netpbm missing";
  ViewerPc pc;
  struct Case {
    int colours;
    const char* options;
    int bits, planes;
  } cases[] = {
      {2, "", 1, 1},         {4, "", 1, 2},       {8, "", 1, 3},        {16, "", 1, 4},
      {4, "-packed", 2, 1},  {16, "-packed", 4, 1}, {200, "", 8, 1},    {16, "-xpos=5 -ypos=7", 1, 4},
  };
  // At 1 bit a pixel, 13 leaves a partly used last byte, 64 fills 8 bytes exactly, and 321 takes
  // 41 bytes with one pixel in the last. A width of 321 also needs the high byte of the window
  // fields.
  for (int width : {13, 64, 321}) {
    for (const Case& c : cases) {
      const RgbPicture rgb = rgb_picture(width, 9, c.colours, uint32_t(width + c.colours));
      oc::TempDir dir;
      dir.write("in.ppm", rgb.ppm());
      int status = 0;
      oc::run(std::string("ppmtopcx ") + c.options + " '" + dir.path("in.ppm") + "' > '" + dir.path("o.pcx") + "' 2>/dev/null", &status);
      ASSERT_EQ(status, 0);
      const Bytes pcx = oc::read_bytes(dir.path("o.pcx"));
      // The header is checked before the load, so that a case cannot pass on a form other than the
      // one its row names.
      ASSERT_EQ(pcx[3], c.bits);
      ASSERT_EQ(pcx[65], c.planes);
      oc::Pnm oracle;
      std::string error;
      ASSERT_TRUE(oc::netpbm_decode("pcxtoppm", pcx, oracle, error)) << error;
      uint16_t picture = testing::load_file(pc, pcx, load_pcx);
      ASSERT_NE(picture, 0) << c.options;
      EXPECT_EQ(picture_file_type(), kFilePcx);
      EXPECT_EQ(suggested_mode(), 0);
      const Picture p = picture_record(picture);
      EXPECT_EQ(p.width, width);
      EXPECT_EQ(p.height, 9);
      EXPECT_EQ(p.bits_per_pixel, c.bits);
      EXPECT_EQ(p.planes_minus_1, c.planes - 1);
      const media::checks::Pixels pixels = testing::picture_pixels(picture);
      const int depth = c.bits * c.planes;
      int wrong = 0;
      // Indices become colours through the file's palette before they are compared with what
      // pcxtoppm shows. The misses are summed so that a bad picture gives one failure, not one per
      // pixel.
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < width; ++x)
          wrong += file_colour(pcx, depth, pixels.at(x, y)) != oracle.rgb(x, y);
      EXPECT_EQ(wrong, 0) << width << " " << c.colours << " " << c.options;
      // The palette block by depth: 16 colours type 5, 256 colours type 4, others none.
      const uint16_t block = p.palette;
      if (depth == 4) {
        ASSERT_NE(block, 0);
        EXPECT_EQ(palette_block_type(block), 5);
        // Byte 3 of the block is the red of entry 1, at 16 + 3 = 19 in the file; the shift takes
        // the file's 8-bit component to the 6 bits of the block.
        EXPECT_EQ(testing::palette_data(picture)[3], pcx[19] >> 2);
      } else if (depth == 8) {
        ASSERT_NE(block, 0);
        EXPECT_EQ(palette_block_type(block), 4);
        Bytes builtin(768);
        fill_builtin_palette(builtin.data());
        const Bytes data = testing::palette_data(picture);
        // Byte 47 is the blue of entry 15, the last component that comes from the header (16 + 47
        // = 63). Entries 16 to 255 have to be the built-in ones although this file carries a
        // 256-colour palette at its end.
        EXPECT_EQ(data[47], pcx[63] >> 2);
        EXPECT_EQ(Bytes(data.begin() + 48, data.end()), Bytes(builtin.begin() + 48, builtin.end()));
      } else {
        EXPECT_EQ(block, 0);
      }
      picture_free(picture);
    }
  }
}

TEST(PcxReader, RunsCarryOverTheLineEndAndEmptyRunsStoreNothing) {
  ViewerPc pc;
  // 4 x 3 pixels of 8 bits: one run of 6 fills the first line and half the second, the
  // empty run C0h takes its value byte along, a run of 63 fills the rest and is dropped at
  // the picture's end.
  Bytes file(128, 0);
  file[0] = 0x0A, file[1] = 5, file[2] = 1, file[3] = 8;
  // The window's start stays 0, so the ends 3 and 2 give 4 x 3 pixels. The line size at bytes
  // 66-67 also stays 0: the right picture can come out only if the reader works the line length
  // out from the width.
  file[8] = 3, file[10] = 2, file[65] = 1;
  const Bytes lines = {0xC6, 7, 0xC0, 0x55, 1, 2, 0xFF, 9};
  file.insert(file.end(), lines.begin(), lines.end());
  uint16_t picture = testing::load_file(pc, file, load_pcx);
  ASSERT_NE(picture, 0);
  EXPECT_EQ(testing::picture_pixels(picture).indices, (Bytes{7, 7, 7, 7, 7, 7, 1, 2, 9, 9, 9, 9}));
  picture_free(picture);
  // A run that fills more than one whole line of a narrow picture.
  file[3] = 1, file[8] = 7, file[10] = 3;  // 8 x 4 pixels of 1 bit: a byte a line
  // Drops the line data of the first picture and keeps the changed header.
  file.resize(128);
  file.insert(file.end(), {0xC3, 0xF0, 0x0F});
  picture = testing::load_file(pc, file, load_pcx);
  ASSERT_NE(picture, 0);
  const Bytes planes = testing::picture_planes(picture);
  EXPECT_EQ(planes, (Bytes{0x0F, 0xF0, 0xF0, 0xF0}));  // bottom line first
  picture_free(picture);
}

TEST(PcxReader, ShortAndMalformedFiles) {
  ViewerPc pc;
  Bytes good(128, 0);
  // A header for 10 x 10 pixels of 8 bits in one plane. The cases below each change or cut one
  // thing in it, so a refusal can be put down to that change.
  good[0] = 0x0A, good[1] = 5, good[2] = 1, good[3] = 8, good[8] = 9, good[10] = 9, good[65] = 1;
  const auto with = [&](size_t at, std::initializer_list<uint8_t> bytes) { return testing::with_bytes(good, at, bytes); };
  struct Case {
    const char* what;
    Bytes file;
    uint16_t result;
  } cases[] = {
      {"cut in the header", Bytes(good.begin(), good.begin() + 67), kLoadInvalid},
      {"a manufacturer other than 0Ah", with(0, {0x0B}), kLoadInvalid},
      {"an encoding other than 1", with(2, {0}), kLoadInvalid},
      {"three bits a pixel", with(3, {3}), kLoadInvalid},
      {"five planes", with(65, {5}), kLoadInvalid},
      {"a window ending before its start", with(4, {10}), kLoadInvalid},
      {"a window of 65,536 lines", with(10, {0xFF, 0xFF}), kLoadInvalid},
      {"a picture larger than memory", with(8, {0xFF, 0x7F, 0xFF, 0x0F}), kLoadNoMemory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::load_file(pc, c.file, load_pcx), 0) << c.what;
    EXPECT_EQ(load_result(), c.result) << c.what;
  }
  // No line data at all: a short file is not detected; the lines decode from the zeroed
  // input. Nothing but empty runs: the lines from there on stay 0.
  far_free(far_alloc(1));
  for (const Bytes& data : {Bytes{}, Bytes(4000, 0xC0), Bytes{0xC3, 5}}) {
    // Memory is filled with leftovers before each load, so that zeros in the picture must have
    // been put there by the reader.
    testing::dirty_far_memory();
    Bytes f = good;
    f.insert(f.end(), data.begin(), data.end());
    uint16_t picture = testing::load_file(pc, f, load_pcx);
    ASSERT_NE(picture, 0);
    const Bytes indices = testing::picture_pixels(picture).indices;
    // Of the 100 pixels the first three are left out, because the input C3h 5 stores three 5s
    // there; the other 97 must be 0 for all three inputs.
    EXPECT_EQ(std::count(indices.begin() + 3, indices.end(), 0), 97);
    picture_free(picture);
  }
  // A header of planes 0 reads as one plane.
  Bytes f = with(65, {0});
  // 11h is below C0h, so the 100 bytes stand for themselves and fill the 10 x 10 pixels exactly.
  f.insert(f.end(), 100, 0x11);
  uint16_t picture = testing::load_file(pc, f, load_pcx);
  ASSERT_NE(picture, 0);
  EXPECT_EQ(picture_record(picture).planes_minus_1, 0);
  EXPECT_EQ(testing::picture_pixels(picture).indices, Bytes(100, 0x11));
  picture_free(picture);
}

TEST(PcxWriter, LineCodeGoldenBytes) {
  struct Case {
    Bytes source, coded;
  } cases[] = {
      {Bytes(64, 0x80), {0xFF, 0x80, 0xC1, 0x80}},
      {Bytes(64, 0x20), {0xFF, 0x20, 0x20}},
      {{0x3F}, {0x3F}},
      {{0x40}, {0xC1, 0x40}},
      {{0x80}, {0xC1, 0x80}},
      {{0xC5}, {0xC1, 0xC5}},
      {{1, 1, 2}, {0xC2, 1, 2}},
      {Bytes(126, 0xC0), {0xFF, 0xC0, 0xFF, 0xC0}},
  };
  for (const Case& c : cases) {
    // Twice the source is the worst case, reached when no byte repeats and all are 40h or above:
    // each then takes a C1h in front. The 64 bytes of 80h show the split at 63, FFh 80h for the
    // run and C1h 80h for the byte left over.
    Bytes out(2 * c.source.size());
    const uint32_t n = pcx_encode_line(c.source, out);
    out.resize(n);
    EXPECT_EQ(out, c.coded);
  }
}

TEST(PcxWriter, HeaderAndFilesThatPcxtoppmAndImageMagickRead) {
  ViewerPc pc;
  select_mode('M');
  struct Case {
    int width, height, bits, planes;
  } cases[] = {{33, 7, 1, 4}, {640, 480, 1, 4}, {13, 5, 4, 1}, {10, 3, 1, 1}, {9, 4, 2, 1}, {17, 3, 1, 2}};
  for (const Case& c : cases) {
    const int depth = c.bits * c.planes;
    const Bytes indices = testing::random_indices(size_t(c.width) * c.height, 1u << depth, uint32_t(c.width));
    const Bytes palette = testing::dac_ramp(16);
    uint16_t picture = testing::make_picture(c.width, c.height, c.bits, c.planes, indices, 5, palette);
    // Starts at a value other than 0, so that the 0 expected below has to come from the writer.
    uint16_t result = 9;
    const Bytes file = testing::write_file(pc, picture, write_pcx_file, &result);
    EXPECT_EQ(result, 0);
    // Bytes of one line in one plane, rounded up: 33 pixels of 1 bit take 5, 13 of 4 bits take 7
    // and 9 of 2 bits take 3.
    const uint16_t line = uint16_t((c.bits * c.width + 7) / 8);
    // The window runs from 1, 1 to width, height, both ends included. The last four bytes are
    // 0280h and 01E0h, 640 x 480, whatever the picture's size.
    const Bytes head = {0x0A, 5, 1, uint8_t(c.bits), 1, 0, 1, 0, uint8_t(c.width), uint8_t(c.width >> 8),
                        uint8_t(c.height), uint8_t(c.height >> 8), 0x80, 2, 0xE0, 1};
    EXPECT_EQ(Bytes(file.begin(), file.begin() + 16), head);
    EXPECT_EQ(file[16 + 3], widen_dac(palette[3]));
    EXPECT_EQ(file[64], 0);
    EXPECT_EQ(file[65], c.planes);
    EXPECT_EQ(file[66] | file[67] << 8, line);
    EXPECT_EQ(Bytes(file.begin() + 68, file.begin() + 128), Bytes(60, 0));
    // Both oracles take xmin 1 and xmax width: the picture is the buffer's size.
    oc::Pnm oracle;
    std::string error;
    ASSERT_TRUE(oc::netpbm_decode("pcxtoppm", file, oracle, error)) << error;
    ASSERT_EQ(oracle.width, c.width);
    ASSERT_EQ(oracle.height, c.height);
    oc::Pnm magick;
    if (oc::have_program("convert")) {
      ASSERT_TRUE(oc::netpbm_decode("convert pcx:- -depth 8 ppm:- <", file, magick, error)) << error;
    }
    int wrong = 0, wrong_magick = 0;
    for (int y = 0; y < c.height; ++y)
      for (int x = 0; x < c.width; ++x) {
        const uint8_t i = indices[size_t(y) * c.width + x];
        const uint32_t rgb = uint32_t(widen_dac(palette[3 * i])) << 16 | uint32_t(widen_dac(palette[3 * i + 1])) << 8 |
                             widen_dac(palette[3 * i + 2]);
        // 2-colour files are black and white to pcxtoppm, which ignores their palette.
        if (depth > 1) wrong += oracle.rgb(x, y) != rgb;
        // ImageMagick's picture is compared only if it was decoded above; without the program its
        // width is taken as 0 and the check drops out.
        if (magick.width && depth > 1) wrong_magick += magick.rgb(x, y) != rgb;
      }
    EXPECT_EQ(wrong, 0) << c.width << " " << depth;
    EXPECT_EQ(wrong_magick, 0) << c.width << " " << depth;
    // And back through the reader.
    uint16_t again = testing::load_file(pc, file, load_pcx);
    ASSERT_NE(again, 0);
    // This also covers the 2-colour picture, whose pixels the colour comparison above leaves out.
    EXPECT_EQ(testing::picture_pixels(again).indices, indices);
    picture_free(again);
    picture_free(picture);
  }
}

TEST(PcxWriter, An8BitPictureIsWrittenWithoutIts256ColourPalette) {
  ViewerPc pc;
  select_mode('L');
  const Bytes indices = testing::random_indices(50 * 20, 256, 4);
  Bytes palette = testing::dac_ramp(256);
  uint16_t picture = testing::make_picture(50, 20, 8, 1, indices, 4, palette);
  uint16_t result = 9;
  const Bytes file = testing::write_file(pc, picture, write_pcx_file, &result);
  EXPECT_EQ(result, 0);
  picture_free(picture);
  // pcxtoppm wants the 256-colour palette behind the data, which is not there.
  oc::Pnm oracle;
  std::string error;
  EXPECT_FALSE(oc::netpbm_decode("pcxtoppm", file, oracle, error));
  // Read back: the same indices, the header's 16 colours and the built-in entries 16-255.
  picture = testing::load_file(pc, file, load_pcx);
  ASSERT_NE(picture, 0);
  EXPECT_EQ(testing::picture_pixels(picture).indices, indices);
  Bytes expected(768);
  fill_builtin_palette(expected.data());
  // 48 bytes are 16 entries of three components. They must come back unchanged after being widened
  // to 8 bits in the header and cut to 6 again.
  for (int i = 0; i < 48; ++i) expected[size_t(i)] = palette[size_t(i)];
  EXPECT_EQ(testing::palette_data(picture), expected);
  picture_free(picture);
}

TEST(PcxWriter, FailedWritesAreReported) {
  // 4096 random pixels hardly form runs, so the coded lines need far more than the 300 bytes free,
  // while the 128-byte header alone would still fit.
  ViewerPc pc({.disk_free = 300});
  uint16_t picture = testing::make_picture(64, 64, 8, 1, testing::random_indices(4096, 256, 1), 4, Bytes(768, 1));
  // Starts at 0, the value of a good write, so that the 1 has to be set by the failure.
  uint16_t result = 0;
  testing::write_file(pc, picture, write_pcx_file, &result);
  EXPECT_EQ(result, 1);
  picture_free(picture);
}

}  // namespace
}  // namespace vumex
