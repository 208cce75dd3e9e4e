// The writers' files read back by readers written from the layouts alone, and decoded by the
// independent tools where one exists (giflib, netpbm, ffmpeg).
#include <gtest/gtest.h>

#include <random>

#include "platform/host/testing.h"
#include "tools/media/anm_writer.h"
#include "tools/media/bsave_writer.h"
#include "tools/media/clip_writer.h"
#include "tools/media/frame_sets.h"
#include "tools/media/format_checks.h"
#include "tools/media/gif_writer.h"
#include "tools/media/iff_writer.h"
#include "tools/media/marker_rle.h"
#include "tools/media/oracles.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/pic_writer.h"
#include "tools/media/run_skip_dump.h"

namespace media {
namespace {

namespace ck = checks;
namespace oc = oracles;

// A picture of `colours` colours with flat stretches, short runs and noise, so that every
// kind of code is needed; distinct palette channels show a swapped component.
IndexedImage test_image(int width, int height, int colours, unsigned seed = 1) {
  IndexedImage image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.pixels.resize(size_t(width) * size_t(height));
  // The fixed seed gives the same noise in each run, since the standard lays down the output of
  // mt19937, so a failing case can be repeated.
  std::mt19937 random(seed);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The kind changes every three rows and every 29 columns. Kind 0 steps once in seven pixels
      // and gives short runs, kind 1 is the constant 5, and kind 2 is noise. The modulo below
      // keeps the value a legal index: with two colours the constant 5 becomes 1.
      const int kind = (y / 3 + x / 29) % 3;
      const unsigned v = kind == 0 ? unsigned(x / 7 + y) : kind == 1 ? 5u : random();
      image.pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(v % unsigned(colours));
    }
  // The products wrap at 256. As 7 and 13 are odd, each channel runs through 256 different values,
  // so no two indices share a red, a green or a blue: entry 0 is {3, 255, 100}, entry 1 is {10,
  // 254, 113}. A wrong index therefore shows in decoded colours too.
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i * 7 + 3), uint8_t(255 - i), uint8_t(i * 13 + 100)};
  return image;
}

// Packs the entry as 0xRRGGBB, the form in which palettes and decoded pixels are compared; index 0
// of a test_image gives 0x03FF64.
uint32_t colour(const IndexedImage& image, int index) {
  const Rgb8 c = image.palette[size_t(index)];
  return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}
uint32_t rgb(const IndexedImage& image, int x, int y) { return colour(image, image.at(x, y)); }

// Returns void because ASSERT_EQ leaves the function it stands in with a plain return. The first
// wrong pixel thus ends this comparison but not the calling test. The mask trims the expected side
// alone.
void expect_indices(const ck::Pixels& got, const IndexedImage& image, int mask = 0xFF) {
  ASSERT_EQ(got.width, image.width);
  ASSERT_EQ(got.height, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(got.at(x, y), image.at(x, y) & mask) << x << "," << y;
}

// Compares colours and not indices, for decoders that deliver RGB: one that numbers its colours
// differently still matches.
void expect_colours(const oc::Pnm& got, const IndexedImage& image) {
  ASSERT_EQ(got.width, image.width);
  ASSERT_EQ(got.height, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(got.rgb(x, y), rgb(image, x, y)) << x << "," << y;
}

// The picture is split into planes, written, read by read_pic and joined into pixels again by
// from_planes, so an error in the header, in the packing or in the order of the planes ends in a
// mismatch.
TEST(PicWriter, ReadsBackAtEveryDepth) {
  struct Case {
    int width, height, bits, planes;
    bool raw;
  };
  // Many widths leave part bytes at the row ends: 33 pixels at 1 bit take 5 bytes with 7 bits
  // over, and 13 pixels at 4 bits take 7 bytes with 4 bits over. By contrast, 8 pixels at 2 bits
  // fill 2 bytes exactly.
  const Case cases[] = {{1, 1, 8, 1, false}, {2, 1, 8, 1, false}, {1, 4, 1, 4, false}, {8, 1, 2, 1, false},
                        {13, 7, 4, 1, false}, {33, 5, 1, 4, false}, {9, 3, 2, 2, false}, {17, 4, 1, 1, false},
                        {77, 9, 8, 1, true},  {33, 5, 1, 4, true},  {5, 3, 4, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << "x" << c.planes << (c.raw ? " raw" : ""));
    // The depth of a pixel is bits times planes, so 2x2 and 1x4 both give 16 colours and 4x2 gives
    // 256.
    const IndexedImage image = test_image(c.width, c.height, 1 << (c.bits * c.planes));
    const Bytes palette(48, 9);
    const Bytes file = write_pic(planar_picture(image, c.bits, c.planes),
                                 {.mode_letter = 'M', .scroll_x = -3, .scroll_y = 40, .palette_type = 5,
                                  .palette_data = palette, .raw = c.raw});
    ck::PicFile pic;
    std::string error;
    ASSERT_TRUE(ck::read_pic(file, pic, error)) << error;
    EXPECT_EQ(pic.mode_letter, 'M');
    // The scroll value is stored as a 16-bit word, -3 being FFFDh; the cast brings back the sign
    // before comparing.
    EXPECT_EQ(int16_t(pic.x), -3);
    EXPECT_EQ(pic.y, 40);
    EXPECT_EQ(pic.palette_type, 5);
    EXPECT_EQ(pic.palette, palette);
    // One comparison holds both ways: a raw file must show no blocks, and a packed one must show
    // some.
    EXPECT_EQ(pic.block_count == 0, c.raw);
    expect_indices(ck::from_planes(pic.data, pic.width, pic.height, pic.bits, pic.planes), image);
  }
}

TEST(PicWriter, CutsEachPlaneIntoBlocksOf8192) {
  struct Case {
    int width, height, bits, planes;
    std::vector<int> blocks;
  };
  // 640x480 at 8 bits is 307200 bytes, which is 37 full blocks of 8192 (303104) and a last one of
  // 4096.
  std::vector<int> big(37, 8192);
  big.push_back(4096);
  // 100x100 gives 10000 bytes, cut into 8192 and 1808. 128x64 is exactly 8192 and must not be
  // followed by an empty block. In the four-plane case each plane is 100 bytes by 100 rows, again
  // 10000, and the cut starts afresh with each plane instead of running on through the whole
  // picture.
  const Case cases[] = {{100, 100, 8, 1, {8192, 1808}}, {128, 64, 8, 1, {8192}}, {640, 480, 8, 1, big},
                        {800, 100, 1, 4, {8192, 1808, 8192, 1808, 8192, 1808, 8192, 1808}}};
  for (const Case& c : cases) {
    const IndexedImage image = test_image(c.width, c.height, 1 << (c.bits * c.planes));
    ck::PicFile pic;
    std::string error;
    ASSERT_TRUE(ck::read_pic(write_pic(planar_picture(image, c.bits, c.planes), {}), pic, error)) << error;
    EXPECT_EQ(pic.block_unpacked, c.blocks) << c.width << "x" << c.height;
    // With no options given, the file carries palette type 0 and no palette data.
    EXPECT_EQ(pic.palette_type, 0);
    EXPECT_TRUE(pic.palette.empty());
    expect_indices(ck::from_planes(pic.data, pic.width, pic.height, pic.bits, pic.planes), image);
  }
}

// The expected blocks show the layout: two bytes of block size, two of unpacked size, both low
// byte first, then the marker and the coded data. A run is the marker, a count byte and the value;
// a count byte of 0 says that a 16-bit count follows before the value.
TEST(PicBlock, MarkerChoiceAndRunForms) {
  struct Case {
    Bytes data;
    Bytes block;
  };
  Bytes every(256);
  // With each of the 256 values present there is no absent one to serve as marker, which forces
  // the choice by frequency.
  for (int i = 0; i < 256; ++i) every[size_t(i)] = uint8_t(i);
  Bytes every_plus = every;
  every_plus.insert(every_plus.end(), {0, 1});  // 2 is now the lowest of the least frequent
  // The first two bytes hold the place of the block size. Then come the unpacked size, 258 stored
  // as 2, 1, and the marker 2.
  Bytes every_block = {0, 0, 2, 1, 2};
  for (int i = 0; i < 256; ++i) {
    if (i == 2) every_block.insert(every_block.end(), {2, 1, 2});  // the lone marker value as a run of one
    else every_block.push_back(uint8_t(i));
  }
  every_block.insert(every_block.end(), {0, 1});
  // The size is filled in last because it counts the whole block with its header: 5 header bytes,
  // 255 plain values, 3 bytes for the lone 2 and the closing 0 and 1 make 265, stored as 9, 1.
  every_block[0] = uint8_t(every_block.size()), every_block[1] = uint8_t(every_block.size() >> 8);
  const Case cases[] = {
      {Bytes(8192, 7), {10, 0, 0x00, 0x20, 0, 0, 0, 0x00, 0x20, 7}},  // 16-bit count 2000h
      {{5, 5, 5}, {8, 0, 3, 0, 0, 5, 5, 5}},                          // three equal bytes stand as they are
      {{5, 5, 5, 5}, {8, 0, 4, 0, 0, 0, 4, 5}},                       // four are a run
      {{0, 1, 3}, {8, 0, 3, 0, 2, 0, 1, 3}},                          // the lowest absent value is the marker
      {every_plus, every_block},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_pic_block(c.data.data(), c.data.size()), c.block);
}

TEST(ClipWriter, RawAndCompressedReadBack) {
  struct Case {
    int width, height, bits, planes;
    bool compressed;
  };
  // Raw and compressed cases both include a width that does not fill its last byte, such as 33 at
  // 1 bit and 13 at 4 bits.
  const Case cases[] = {{1, 1, 8, 1, false}, {33, 5, 1, 4, false}, {13, 7, 4, 1, true}, {77, 9, 8, 1, true}, {9, 3, 2, 2, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << (c.compressed ? " compressed" : " raw"));
    const IndexedImage image = test_image(c.width, c.height, 1 << (c.bits * c.planes));
    const Bytes file = write_clip(planar_picture(image, c.bits, c.planes), {.x = 12, .y = -1, .compressed = c.compressed});
    ck::ClipFile clip;
    std::string error;
    ASSERT_TRUE(ck::read_clip(file, clip, error)) << error;
    EXPECT_EQ(clip.compressed, c.compressed);
    EXPECT_EQ(clip.x, 12);
    // The position is an unsigned word on reading, so the -1 given to the writer comes back as
    // FFFFh.
    EXPECT_EQ(clip.y, 0xFFFF);
    expect_indices(ck::from_planes(clip.data, clip.width, clip.height, clip.bits, clip.planes), image);
  }
}

TEST(ClipWriter, LargeRawSizeWrapsAndRunsCrossPlanes) {
  // 800x600 in four planes of 60,000 bytes: the size word holds the file size in 16 bits.
  const IndexedImage large = test_image(800, 600, 16);
  const Bytes raw = write_clip(planar_picture(large, 1, 4), {});
  // Eleven header bytes precede the planes; a raw file holds them without any packing.
  ASSERT_EQ(raw.size(), 11u + 240000u);
  ck::ClipFile clip;
  std::string error;
  ASSERT_TRUE(ck::read_clip(raw, clip, error)) << error;
  // 240011 less three times 65536 leaves 43403. The reader must therefore not take this word for
  // the true length of a large raw file.
  EXPECT_EQ(clip.size_word, (11 + 240000) & 0xFFFF);
  expect_indices(ck::from_planes(clip.data, clip.width, clip.height, clip.bits, clip.planes), large);

  // A blank picture codes as one run through all its planes.
  IndexedImage blank = test_image(64, 16, 16);
  // At 64x16 a plane has 8 bytes by 16 rows, 128 in all, so the four planes form 512 equal bytes
  // that a packer stopping at plane ends would cut into four runs.
  std::fill(blank.pixels.begin(), blank.pixels.end(), 0);
  ASSERT_TRUE(ck::read_clip(write_clip(planar_picture(blank, 1, 4), {.compressed = true}), clip, error)) << error;
  EXPECT_TRUE(clip.run_crosses_plane);
  // The raw form lets its size word wrap, but the compressed form is refused, and the refusal is
  // an empty result.
  EXPECT_TRUE(write_clip(planar_picture(large, 1, 4), {.compressed = true}).empty());  // over 64 KB
}

TEST(BsaveWriter, EverySizeClassRawAndPacked) {
  for (char letter : {'A', 'E', 'O', 'B', 'H', 'L'}) {
    // The pointer is used without a check, so the list above may hold only letters that
    // bsave_screen knows.
    const BsaveScreen& screen = *bsave_screen(letter);
    const IndexedImage image = test_image(screen.width, screen.height, 1 << screen.bits, unsigned(letter));
    // Both ends of the size range are tried, because the reader works out the letter from the
    // size; where the upper limit is 65535, 64000 is used in its place.
    for (size_t size : {screen.min_bytes, screen.max_bytes == 65535 ? size_t(64000) : screen.max_bytes}) {
      const Bytes data = bsave_screen_data(image, screen, size);
      ASSERT_EQ(data.size(), size);
      // The same data goes out raw, packed with a block count and packed without one, and the
      // reader has to tell the three apart from the file alone.
      const BsaveOptions forms[] = {{}, {.packed = true}, {.packed = true, .block_count = false}};
      for (const BsaveOptions& form : forms) {
        SCOPED_TRACE(testing::Message() << letter << " " << size << (form.packed ? form.block_count ? " counted" : " uncounted" : " raw"));
        ck::BsaveFile bsave;
        std::string error;
        ASSERT_TRUE(ck::read_bsave(write_bsave(data, form), bsave, error)) << error;
        EXPECT_EQ(bsave.packed, form.packed);
        EXPECT_EQ(bsave.segment, 0xB800);
        EXPECT_EQ(bsave.data, data);
        // The letter is worked out again from the data size, helped by a flag that is true for 'B'
        // alone.
        EXPECT_EQ(ck::bsave_letter(bsave.data.size(), letter == 'B'), letter);
        ck::Pixels pixels;
        ASSERT_TRUE(ck::bsave_pixels(bsave.data, letter, pixels));
        expect_indices(pixels, image);
      }
    }
  }
}

TEST(BsaveWriter, PcPaintPaletteAndRefusals) {
  Bytes data = bsave_screen_data(test_image(320, 200, 4), *bsave_screen('A'), 16384);
  add_pcpaint_palette(data, 3, 1);
  // A CGA screen of 16384 bytes has two banks of 8192 with 8000 bytes of pixels in each, so offset
  // 8000 lies in the gap after the first bank and the signature covers no pixels. The explicit
  // length 8 makes the closing zero byte part of the comparison.
  EXPECT_EQ(std::string(data.begin() + 8000, data.begin() + 8008), std::string("PCPaint\0", 8));
  EXPECT_EQ(data[8012], 3);
  EXPECT_EQ(data[8013], 1);
  EXPECT_TRUE(write_bsave(Bytes(4000, 1), {.packed = true, .block_count = false}).empty());  // would read as a count
  // 70000 is more than a 16-bit length can hold; here too an empty result means refusal.
  EXPECT_TRUE(write_bsave(Bytes(70000, 1), {}).empty());
  // 16 bytes in blocks of 4 make 4 blocks. Each comes to 8 bytes, twice what it holds, and 11 more
  // stand outside the blocks: 43 in all.
  EXPECT_EQ(write_bsave(Bytes(16, 1), {.packed = true, .block_bytes = 4}).size(), 11u + 4 * 8);
}

// The first byte picks the operation: 00 is a short run with count and value, 01 to 7F a dump of
// that many bytes, 81 to FF a skip by the low seven bits. 80 brings in a word, low byte first:
// zero ends the frame, a clear top bit means a skip, 8000h and up a dump and C000h and up a run,
// the last two with 14-bit counts.
TEST(RunSkipDumpWriter, EveryFormsBytes) {
  const uint8_t abc[3] = {0x61, 0x62, 0x63};
  // 16383 is 3FFFh, the largest count that 14 bits hold.
  const Bytes many(16383, 0x33);
  struct Case {
    RunSkipDumpWriter ops;
    Bytes head;    // the first bytes written
    size_t size;   // all bytes written
  };
  // The plain calls write exactly the form they name, even with a count of 0, while the add_ calls
  // choose the form and split what is too long. A run of 20000 becomes 16383 and 3617, and 3617 is
  // 0E21h, giving the word CE21h. A skip of 40000 becomes 32767 and 7233, which is 1C41h.
  const Case cases[] = {
      {RunSkipDumpWriter().run(2, 0x78), {0x00, 0x02, 0x78}, 3},
      {RunSkipDumpWriter().run(0, 0x55), {0x00, 0x00, 0x55}, 3},
      {RunSkipDumpWriter().dump(abc, 3), {0x03, 0x61, 0x62, 0x63}, 4},
      {RunSkipDumpWriter().skip(2), {0x82}, 1},
      {RunSkipDumpWriter().skip(127), {0xFF}, 1},
      {RunSkipDumpWriter().long_skip(32767), {0x80, 0xFF, 0x7F}, 3},
      {RunSkipDumpWriter().long_dump(many.data(), 16383), {0x80, 0xFF, 0xBF, 0x33}, 3 + 16383},
      {RunSkipDumpWriter().long_dump(many.data(), 0), {0x80, 0x00, 0x80}, 3},
      {RunSkipDumpWriter().long_run(16383, 0x55), {0x80, 0xFF, 0xFF, 0x55}, 4},
      {RunSkipDumpWriter().long_run(0, 0x55), {0x80, 0x00, 0xC0, 0x55}, 4},
      {RunSkipDumpWriter().end(), {0x80, 0x00, 0x00}, 3},
      {RunSkipDumpWriter().add_skip(0x4000), {0x80, 0xFF, 0x3F, 0x81}, 4},  // never the word 4000h
      {RunSkipDumpWriter().add_skip(40000), {0x80, 0xFF, 0x7F, 0x80, 0x41, 0x1C}, 6},
      {RunSkipDumpWriter().add_dump(many.data(), 200), {0x80, 0xC8, 0x80, 0x33}, 203},
      {RunSkipDumpWriter().add_dump(many.data(), 127), {0x7F, 0x33}, 128},
      {RunSkipDumpWriter().add_run(300, 9), {0x80, 0x2C, 0xC1, 9}, 4},
      {RunSkipDumpWriter().add_run(255, 9), {0x00, 0xFF, 9}, 3},
      {RunSkipDumpWriter().add_run(20000, 9), {0x80, 0xFF, 0xFF, 9, 0x80, 0x21, 0xCE, 9}, 8},
  };
  for (const Case& c : cases) {
    const Bytes& b = c.ops.bytes();
    EXPECT_EQ(b.size(), c.size);
    // The minimum keeps the end iterator inside the buffer when fewer bytes were written than
    // expected; the comparison then fails in the ordinary way.
    EXPECT_EQ(Bytes(b.begin(), b.begin() + ptrdiff_t(std::min(b.size(), c.head.size()))), c.head);
  }
}

// Frame pairs that need every kind of operation.
std::vector<std::pair<Bytes, Bytes>> frame_pairs() {
  std::mt19937 random(5);
  auto noise = [&] {
    Bytes f(kFrameBytes);
    for (uint8_t& b : f) b = uint8_t(random());
    return f;
  };
  std::vector<std::pair<Bytes, Bytes>> pairs;
  const Bytes a = noise(), flat(kFrameBytes, 17);
  pairs.push_back({a, a});      // nothing changes
  pairs.push_back({a, noise()});  // everything changes, in long dumps
  pairs.push_back({a, flat});   // long runs
  Bytes edges = a;              // the first and the last byte only: long skips
  // Flipping a bit is sure to change the byte, whatever the noise put there.
  edges[0] ^= 1, edges[kFrameBytes - 1] ^= 1;
  pairs.push_back({a, edges});
  Bytes sprinkled = a;          // short skips, dumps and runs in turn
  // The edits reach at most to at + 29, so the limit of 40 keeps them inside the frame.
  for (size_t at = 100; at + 40 < kFrameBytes; at += 311) {
    sprinkled[at] ^= 0x40;
    // The fill value is worked out from the old byte before the fill starts. Adding one makes sure
    // that at least the first of the seven bytes changes.
    std::fill_n(sprinkled.begin() + ptrdiff_t(at + 10), 7, uint8_t(sprinkled[at + 10] + 1));
    // k is never zero here, so all ten bytes change, and by different amounts, which makes a dump
    // and not a run.
    for (size_t k = 20; k < 30; ++k) sprinkled[at + k] ^= uint8_t(k);
  }
  pairs.push_back({a, sprinkled});
  Bytes skip_4000 = a;          // changes 16384 bytes apart
  // Between offsets 10 and 10 + 4001h lie exactly 4000h unchanged bytes, the skip length that the
  // writer has to split.
  skip_4000[10] ^= 1, skip_4000[10 + 0x4001] ^= 1;
  pairs.push_back({a, skip_4000});
  return pairs;
}

TEST(EncodeFrameDelta, TurnsEachFrameIntoTheNext) {
  ck::DeltaStats all;
  for (const auto& [previous, next] : frame_pairs()) {
    for (bool from_nothing : {false, true}) {
      // A null previous frame asks for a frame that depends on nothing drawn before it.
      const Bytes ops = encode_frame_delta(from_nothing ? nullptr : previous.data(), next.data());
      // Without a previous frame every byte is written: it holds over any screen.
      Bytes frame = from_nothing ? Bytes(kFrameBytes, 0xEE) : previous;
      ck::DeltaStats stats;
      std::string error;
      ASSERT_TRUE(ck::apply_run_skip_dump(ops.data(), ops.size(), frame, stats, error)) << error;
      ASSERT_EQ(frame, next);
      EXPECT_EQ(stats.odd_words, 0);
      if (from_nothing) {
        // A skip would leave the filler EEh standing, so none may occur here.
        EXPECT_EQ(stats.short_skips + stats.long_skips, 0);
      }
      all.short_runs += stats.short_runs, all.short_dumps += stats.short_dumps, all.short_skips += stats.short_skips;
      all.long_runs += stats.long_runs, all.long_dumps += stats.long_dumps, all.long_skips += stats.long_skips;
    }
  }
  // The totals check the test data itself: if frame_pairs stopped calling for one kind of
  // operation, the round trips would still pass without having tried it.
  for (int used : {all.short_runs, all.short_dumps, all.short_skips, all.long_runs, all.long_dumps, all.long_skips}) EXPECT_GT(used, 0);
  const Bytes same(kFrameBytes, 3);
  // An unchanged frame is just the end code; no skip over the whole screen is written ahead of it.
  EXPECT_EQ(encode_frame_delta(same.data(), same.data()), (Bytes{0x80, 0x00, 0x00}));
}

TEST(AnmWriter, LayoutAsTheFormatLaysItDown) {
  IndexedImage colours = test_image(1, 1, 2);
  // Asking for the loop adds a record that leads from the last frame back to the first, so 300
  // frames give 301 records.
  AnmFile anm = animation_from_frames(moving_frames(300, 3), colours.palette, 25, true);
  anm.records_per_page = 100;
  // The first and the last of the 16 slots are filled, so a wrong slot size or a shifted table
  // shows up at one end or the other.
  anm.cycles[0] = {.rate = 16384, .flags = 2, .low = 10, .high = 20};
  anm.cycles[15] = {.rate = 1000, .flags = 0, .low = 200, .high = 255};
  anm.cycle_rate_version = 1;
  Bytes file;
  std::string error;
  ASSERT_TRUE(write_anm(anm, file, error)) << error;
  ck::AnmFile read;
  ASSERT_TRUE(ck::read_anm(file, read, error)) << error;
  EXPECT_EQ(read.pages, 4);  // 301 records, 100 a page
  EXPECT_EQ(read.record_count, 301);
  EXPECT_EQ(read.frames, 301);
  EXPECT_EQ(read.frames_per_second, 25);
  EXPECT_EQ(read.width, 320);
  EXPECT_EQ(read.height, 200);
  EXPECT_EQ(read.has_last_delta, 1);
  EXPECT_EQ(read.last_delta_valid, 1);
  EXPECT_EQ(read.cycle_rate_version, 1);
  EXPECT_EQ(read.cycles[0].rate, 16384);
  EXPECT_EQ(read.cycles[0].flags, 2);
  EXPECT_EQ(read.cycles[0].low, 10);
  EXPECT_EQ(read.cycles[15].high, 255);
  EXPECT_EQ(read.cycles[3].rate, 0);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(read.palette[size_t(i)], colour(colours, i));
  // Records count from 0: pages 0 to 2 take 0 to 299, and page 3 starts at 300 with the loop
  // record alone.
  EXPECT_EQ(read.page_table[3].first, 300);
  EXPECT_EQ(read.page_table[3].count, 1);
  ASSERT_EQ(read.records.size(), anm.records.size());
  for (size_t r = 0; r < anm.records.size(); ++r) ASSERT_EQ(read.records[r], anm.records[r]) << r;

  // 65600 bytes are more than the 65536 of a page, so no placing of the records can help. The new
  // record has index 301, as 0 to 300 are taken, and the message has to name it.
  anm.records.push_back(Bytes(65600, 0x42));
  EXPECT_FALSE(write_anm(anm, file, error));
  EXPECT_EQ(error, "record 301 does not fit a page");
}

TEST(AnmWriter, FfmpegDecodesEveryRecordAsTheFramesWere) {
  if (!oc::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    bool loop;
    unsigned per_page;
  };
  std::vector<Case> cases = {
      {"24 frames and the loop record", moving_frames(24, 1), true, 256},
      {"300 frames over 3 pages", moving_frames(300, 2), false, 100},
      {"noise: one record a page", noise_frames(6), true, 256},
  };
  // Long runs and long skips: flat screens, and screens changing at their two ends.
  std::vector<Bytes> flat;
  for (int f = 0; f < 6; ++f) {
    Bytes frame(kFrameBytes, uint8_t(f % 2 ? 200 : 3));
    frame[f] = frame[kFrameBytes - 1 - size_t(f)] = uint8_t(f);
    flat.push_back(frame);
  }
  cases.push_back({"long runs and skips", flat, true, 256});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    AnmFile anm = animation_from_frames(c.frames, test_image(1, 1, 2).palette, 10, c.loop);
    anm.records_per_page = c.per_page;
    Bytes file;
    std::string error;
    ASSERT_TRUE(write_anm(anm, file, error)) << error;
    std::vector<Bytes> decoded;
    ASSERT_TRUE(oc::ffmpeg_pal8_frames(file, "anm", kFrameBytes, decoded, error)) << error;
    // ffmpeg leaves the loop record out only when it starts a page of its own.
    std::vector<Bytes> expected = c.frames;
    // The loop record shows the first frame again. The two bounds below accept a decoder that
    // gives it out as well as one that leaves it out, but no lost frame and no extra one.
    if (c.loop) expected.push_back(c.frames.front());
    ASSERT_GE(decoded.size(), c.frames.size());
    ASSERT_LE(decoded.size(), expected.size());
    for (size_t f = 0; f < decoded.size(); ++f) ASSERT_TRUE(decoded[f] == expected[f]) << "frame " << f;
  }
}

TEST(AnmWriter, RawRecordsAndTheLoopDeltaReadBack) {
  const std::vector<Bytes> frames = noise_frames(3);
  AnmFile anm = animation_from_frames(frames, {}, 0, true);
  // A raw record may replace a delta in mid-sequence because it leaves the same screen behind; the
  // delta in record 2 still starts from frame 1.
  anm.records[1] = raw_record(frames[1].data());
  Bytes file;
  std::string error;
  ASSERT_TRUE(write_anm(anm, file, error)) << error;
  ck::AnmFile read;
  ASSERT_TRUE(ck::read_anm(file, read, error)) << error;
  EXPECT_EQ(read.frames_per_second, 0);
  // One screen is carried through all the records, as a delta makes sense only on the result of
  // the record before.
  Bytes screen(kFrameBytes, 0);
  ck::DeltaStats stats;
  for (size_t r = 0; r < read.records.size(); ++r) {
    ASSERT_TRUE(ck::apply_anm_record(read.records[r], screen, stats, error)) << error;
    // With three frames and a loop there are four records, and the modulo makes the last one, r =
    // 3, compare with frame 0.
    EXPECT_TRUE(screen == frames[r % frames.size()]) << r;
  }
}

// A control byte n up to 7Fh is followed by n + 1 literal bytes; from 81h up it repeats the next
// byte 257 - n times, so FEh means 3 and 81h means 128. Longer stretches are split: 129 equal
// bytes give a run of 128 and a single literal.
TEST(ByteRun1, Rows) {
  struct Case {
    Bytes row, code;
  };
  Bytes literal(130);
  for (size_t i = 0; i < literal.size(); ++i) literal[i] = uint8_t(i);
  Bytes literal_code = {0x7F};
  literal_code.insert(literal_code.end(), literal.begin(), literal.begin() + 128);
  literal_code.insert(literal_code.end(), {0x01, 128, 129});
  const Case cases[] = {
      {{1, 2, 3}, {0x02, 1, 2, 3}},
      {{5, 5, 5}, {0xFE, 5}},
      {{5, 5}, {0xFF, 5}},
      {{1, 5, 5, 2}, {0x00, 1, 0xFF, 5, 0x00, 2}},
      {Bytes(128, 7), {0x81, 7}},
      {Bytes(129, 7), {0x81, 7, 0x00, 7}},
      {literal, literal_code},
  };
  for (const Case& c : cases) EXPECT_EQ(byterun1_row(c.row.data(), c.row.size()), c.code);
}

TEST(IffWriter, ChunksInTheirOrderAndLayout) {
  IndexedImage image = test_image(100, 20, 8);
  const Bytes file = write_iff(image, {.planes = 3, .transparent = 4, .cmap_colours = 3,
                                       .cycles = {{.rate = 4915, .flags = 3, .low = 20, .high = 10}, {}},
                                       .grab = {{7, 9}}, .tiny = true, .dpan = true, .extra = {{"ABCD", {1, 2, 3}}}});
  std::string type, error;
  std::vector<ck::IffChunk> chunks;
  ASSERT_TRUE(ck::read_iff_chunks(file, type, chunks, error)) << error;
  EXPECT_EQ(type, "ILBM");
  std::vector<std::string> ids;
  for (const ck::IffChunk& c : chunks) ids.push_back(c.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"BMHD", "CMAP", "GRAB", "CRNG", "CRNG", "DPAN", "TINY", "ABCD", "BODY"}));
  const Bytes& bmhd = chunks[0].data;
  // Numbers are stored high byte first: 0, 100 is the width and 0, 20 the height, both given again
  // at the end as the page size. The 3 is the plane count, the 1 after the zero marks ByteRun1,
  // and 0, 4 is the transparent index.
  EXPECT_EQ(bmhd, (Bytes{0, 100, 0, 20, 0, 0, 0, 0, 3, 0, 1, 0, 0, 4, 5, 6, 0, 100, 0, 20}));
  EXPECT_EQ(chunks[1].data.size(), 9u);  // odd: padded in the file, as the read-back shows
  EXPECT_EQ(chunks[2].data, (Bytes{0, 7, 0, 9}));
  // The rate 4915 is 1333h. The range 20 to 10 goes out as given, without putting the lower index
  // first.
  EXPECT_EQ(chunks[3].data, (Bytes{0, 0, 0x13, 0x33, 0, 3, 20, 10}));
  EXPECT_EQ(chunks[5].data, (Bytes{0, 4, 0, 1, 0, 0, 0, 0}));
  // The thumbnail is a quarter of the picture each way: 100x20 becomes 25x5.
  EXPECT_EQ(Bytes(chunks[6].data.begin(), chunks[6].data.begin() + 4), (Bytes{0, 25, 0, 5}));
  const Bytes pbm = write_iff(test_image(7, 2, 256), {.pbm = true, .compress = false, .cmap_colours = 0});
  ASSERT_TRUE(ck::read_iff_chunks(pbm, type, chunks, error)) << error;
  EXPECT_EQ(type, "PBM ");
  // A cmap_colours of 0 drops the CMAP chunk, which leaves BMHD and BODY.
  ASSERT_EQ(chunks.size(), 2u);
  EXPECT_EQ(chunks[1].data.size(), 16u);  // rows of 8 bytes for a width of 7
}

TEST(IffWriter, IlbmAndPbmAsIlbmtoppmAndFfmpegDecodeThem) {
  if (!oc::have_program("ilbmtoppm") || !oc::have_program("ffmpeg")) GTEST_SKIP() << "needs ilbmtoppm and ffmpeg";
  struct Case {
    const char* name;
    int width, height, colours;
    IffOptions options;
    bool ffmpeg;
  };
  const Case cases[] = {
      {"8 planes, ByteRun1", 320, 200, 256, {}, true},
      {"8 planes, raw rows", 64, 30, 256, {.compress = false}, true},
      {"4 planes, 100 wide", 100, 40, 16, {.planes = 4, .cmap_colours = 16}, true},
      {"1 plane", 48, 8, 2, {.planes = 1, .cmap_colours = 2}, true},
      {"odd width", 33, 9, 32, {.planes = 5, .cmap_colours = 32}, true},
      {"mask plane", 64, 16, 16, {.planes = 4, .mask = true, .transparent = 5, .cmap_colours = 16}, false},
      {"with CRNG, GRAB, TINY", 96, 50, 256, {.cycles = {{.rate = 8192, .low = 32, .high = 63}}, .grab = {{1, 2}}, .tiny = true}, true},
      {"PBM, ByteRun1", 320, 200, 256, {.pbm = true}, true},
      {"PBM, raw rows", 64, 30, 256, {.pbm = true, .compress = false}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const IndexedImage image = test_image(c.width, c.height, c.colours);
    const Bytes file = write_iff(image, c.options);
    oc::Pnm decoded;
    std::string error;
    ASSERT_TRUE(oc::netpbm_decode("ilbmtoppm", file, decoded, error)) << error;
    expect_colours(decoded, image);
    if (!c.ffmpeg) continue;
    std::vector<Bytes> frames;
    ASSERT_TRUE(oc::ffmpeg_pal8_frames(file, c.options.pbm ? "lbm" : "iff", size_t(c.width) * size_t(c.height), frames, error)) << error;
    ASSERT_EQ(frames.size(), 1u);
    // ffmpeg hands back palette indices, so this also catches a change of numbering that the
    // colour comparison above would let through.
    EXPECT_TRUE(frames[0] == image.pixels);
  }
}

TEST(PcxWriter, PcxtoppmDecodesEveryForm) {
  if (!oc::have_program("pcxtoppm")) GTEST_SKIP() << "pcxtoppm is not installed";
  struct Case {
    int width, height, bits, planes;
  };
  const Case cases[] = {{33, 9, 1, 1}, {33, 9, 1, 2}, {77, 5, 1, 3},   {640, 48, 1, 4},
                        {31, 7, 2, 1}, {29, 7, 4, 1}, {321, 20, 8, 1}, {320, 200, 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " " << c.bits << "x" << c.planes);
    const IndexedImage image = test_image(c.width, c.height, 1 << (c.bits * c.planes));
    // A window that starts at 3, 2 and not at the origin makes sure that the far corner is written
    // as an offset and not as a size.
    const Bytes file = write_pcx(image, {.bits = c.bits, .planes = c.planes, .x_min = 3, .y_min = 2});
    ASSERT_GT(file.size(), 128u);
    EXPECT_EQ(file[65], c.planes);
    // Bytes 66 and 67 give the bytes per line, low byte first, which must be even: 33 pixels at 1
    // bit need 5 bytes and are stored as 6.
    EXPECT_EQ((file[66] | file[67] << 8) % 2, 0);
    oc::Pnm decoded;
    std::string error;
    ASSERT_TRUE(oc::netpbm_decode("pcxtoppm", file, decoded, error)) << error;
    expect_colours(decoded, image);
  }
}

TEST(GifWriter, GiflibReadsBackWhatWasWritten) {
  struct Case {
    int width, height, colours;
    GifOptions options;
  };
  // The interlaced heights matter: GIF passes start at rows 0, 4, 2 and 1, so with 3 rows the
  // second pass is empty, while with 17 rows all four hold something.
  const Case cases[] = {
      {320, 200, 256, {}},
      {37, 17, 16, {.colours = 16, .interlaced = true}},
      {5, 3, 2, {.colours = 2, .interlaced = true}},
      {33, 9, 8, {.colours = 8, .gif89 = true, .local_table = true}},
      {100, 50, 4, {.colours = 4, .screen_width = 640, .screen_height = 480, .left = 10, .top = 20}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    const IndexedImage image = test_image(c.width, c.height, c.colours);
    Bytes file;
    std::string error;
    ASSERT_TRUE(write_gif(image, c.options, file, error)) << error;
    EXPECT_EQ(std::string(file.begin(), file.begin() + 6), c.options.gif89 ? "GIF89a" : "GIF87a");
    oc::GifPicture gif;
    ASSERT_TRUE(oc::gif_slurp(file, gif, error)) << error;
    EXPECT_EQ(gif.interlaced, c.options.interlaced);
    EXPECT_EQ(gif.colours, c.colours);
    EXPECT_EQ(gif.left, c.options.left);
    // A screen size left at 0 means the size of the picture itself.
    EXPECT_EQ(gif.screen_width, c.options.screen_width ? c.options.screen_width : c.width);
    EXPECT_TRUE(gif.pixels == image.pixels);
    for (int i = 0; i < c.colours; ++i) EXPECT_EQ(gif.palette[size_t(i)], colour(image, i));
  }
  Bytes file;
  std::string error;
  // The noise in a 256-colour picture goes far beyond index 15, so a table of 16 cannot hold it,
  // and the writer has to refuse instead of cutting the values down.
  EXPECT_FALSE(write_gif(test_image(40, 40, 256), {.colours = 16}, file, error));
  EXPECT_EQ(error, "a pixel lies outside the colour table");
}

TEST(MediaConvert, WritesFilesFromAPalettePng) {
  if (!oc::have_program("convert") || !oc::have_program("pcxtoppm") || !oc::have_program("giftopnm"))
    GTEST_SKIP() << "needs convert, pcxtoppm and giftopnm";
  oc::TempDir dir;
  const std::string tool = pc::testing::bin_dir() + "/../tools-bin/media_convert";
  int status = 0;
  // The seed keeps the plasma repeatable, and PNG8 with 60 colours makes it a palette picture.
  oc::run("convert -seed 4 -size 64x40 plasma:fractal -colors 60 PNG8:'" + dir.path("in.png") + "' 2>/dev/null", &status);
  ASSERT_EQ(status, 0);
  oc::Pnm expected;
  std::string error;
  // The reference is the PNG decoded by an independent program, so the tool's own reading of the
  // PNG is tested too.
  ASSERT_TRUE(oc::netpbm_decode("pngtopnm", oc::read_bytes(dir.path("in.png")), expected, error)) << error;
  struct Case {
    const char* format;
    const char* options;
    const char* decoder;
  };
  const Case cases[] = {{"pcx", "", "pcxtoppm"}, {"gif", "interlaced", "giftopnm"}, {"ilbm", "raw", "ilbmtoppm"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.format);
    const std::string out = dir.path(std::string("out.") + c.format);
    oc::run(tool + " " + c.format + " '" + out + "' '" + dir.path("in.png") + "' " + c.options, &status);
    ASSERT_EQ(status, 0);
    oc::Pnm decoded;
    ASSERT_TRUE(oc::netpbm_decode(c.decoder, oc::read_bytes(out), decoded, error)) << error;
    EXPECT_EQ(decoded.samples, expected.samples);
  }
  // Two colours are too few for this picture, so the tool must end with status 1; its message is
  // expected and therefore hidden.
  oc::run(tool + " gif '" + dir.path("x.gif") + "' '" + dir.path("in.png") + "' colours=2 2>/dev/null", &status);
  EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace media
