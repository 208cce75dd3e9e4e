// The GIF reader: index-exact against giflib on files from giflib, ImageMagick, gifbuild
// and pamtogif; the colour offset and the forced depths; refusals and bad code streams.
#include "viewer/gif_reader.h"

#include <gtest/gtest.h>

#include "viewer/far_memory.h"
#include "viewer/gif_test_support.h"
#include "viewer/mode_table.h"
#include "viewer/start_screen.h"

namespace vumex {
namespace {

namespace oc = media::oracles;
using testing::Bytes;
using testing::ViewerPc;

// Loads `file` and compares every pixel with giflib's index plus the colour offset, and the
// palette entries from the file; returns the picture's values.
Bytes expect_as_giflib(ViewerPc& pc, const Bytes& file, const std::string& what) {
  // giflib's decoding is the reference, so the check also holds for encoders that order their
  // colour table differently from the source picture.
  oc::GifPicture oracle;
  std::string error;
  EXPECT_TRUE(oc::gif_slurp(file, oracle, error)) << what << ": " << error;
  uint16_t picture = testing::load_file(pc, file, load_gif);
  EXPECT_NE(picture, 0) << what << ": " << load_result();
  // A refused file has already been recorded as a failure; the empty result means that callers
  // must check the size before they index into it.
  if (!picture) return {};
  EXPECT_EQ(picture_file_type(), kFileGif);
  const Picture p = picture_record(picture);
  EXPECT_EQ(p.width, oracle.width) << what;
  EXPECT_EQ(p.height, oracle.height) << what;
  // The file's colours sit at the top end of the 256 entries: 16 colours give 240 and 2 give 254,
  // while 256 wraps to 0 in the byte.
  const uint8_t offset = uint8_t(256 - oracle.colours);
  const Bytes values = testing::picture_pixels(picture).indices;
  size_t wrong = 0;
  // The loop stops at the shorter of the two, since a size mismatch above is recorded without
  // ending the function. Counting the differences gives one failure per picture instead of one per
  // pixel.
  for (size_t i = 0; i < values.size() && i < oracle.pixels.size(); ++i) wrong += values[i] != uint8_t(oracle.pixels[i] + offset);
  EXPECT_EQ(wrong, 0u) << what;
  const Bytes palette = testing::palette_data(picture);
  EXPECT_EQ(palette_block_type(p.palette), 4) << what;
  // Only the red component is compared. It is bits 16 to 23 of giflib's colour, cut to 6 bits
  // because the palette block holds values of 0 to 63.
  for (int i = 0; i < oracle.colours; ++i)
    EXPECT_EQ(palette[size_t(3 * (offset + i))], (oracle.palette[size_t(i)] >> 16 & 255) >> 2) << what << " " << i;
  picture_free(picture);
  return values;
}

TEST(GifReader, NoiseAndSmoothPicturesFromEveryEncoderAsGiflibDecodesThem) {
  ViewerPc pc;
  const bool magick = oc::have_program("convert"), netpbm = oc::have_program("pamtogif");
  for (auto [width, height] : {std::pair{320, 200}, std::pair{640, 480}}) {
    for (int colours : {256, 16, 2}) {
      for (bool noise : {true, false}) {
        const Bytes pixels = noise ? testing::random_indices(size_t(width) * height, unsigned(colours), uint32_t(width))
                                   : testing::smooth_indices(width, height, unsigned(colours));
        const media::IndexedImage image = testing::indexed(width, height, pixels, colours);
        const std::string what = std::to_string(width) + "x" + std::to_string(colours) + (noise ? " noise" : " smooth");
        expect_as_giflib(pc, testing::giflib_file(image, {.colours = colours}), "giflib " + what);
        if (magick) expect_as_giflib(pc, testing::tool_file(image, "convert IN gif:OUT"), "ImageMagick " + what);
        if (netpbm && width == 320) {
          expect_as_giflib(pc, testing::tool_file(image, "pamtogif IN > OUT"), "pamtogif " + what);
          expect_as_giflib(pc, testing::tool_file(image, "pamtogif -nolzw IN > OUT"), "pamtogif -nolzw " + what);
        }
      }
    }
  }
}

TEST(GifReader, GifbuildPicturesInterlacedWithLocalTablesExtensionsAndASecondImage) {
  ViewerPc pc;
  if (!oc::have_program("gifbuild")) GTEST_SKIP() << "giflib tools missing";
  // The four interlace passes start at rows 0, 4, 2 and 1. Height 1 therefore fills only the first
  // pass, 2 adds the last, 3 the third and 5 the second, and 9 and 17 bring further rows into the
  // first.
  for (int height : {1, 2, 3, 4, 5, 8, 9, 17}) {
    const Bytes pixels = testing::random_indices(size_t(11) * height, 16, uint32_t(height));
    const std::string description = "screen width 11\nscreen height " + std::to_string(height) + "\n" +
                             testing::gifbuild_map(16, "screen") + "image\nimage interlaced\n" +
                             testing::gifbuild_raster(11, height, pixels);
    const Bytes file = testing::gifbuild_file(description);
    // 13 header bytes, 16 colours of 3 bytes and 9 bytes into the descriptor lead to its flags,
    // where 40h marks interlacing. Without this check a sequential file would pass unnoticed.
    ASSERT_EQ(file[13 + 48 + 9] & 0x40, 0x40);
    expect_as_giflib(pc, file, "interlaced height " + std::to_string(height));
    // And the same through giflib's own writer.
    expect_as_giflib(pc, testing::giflib_file(testing::indexed(11, height, pixels, 16), {.colours = 16, .interlaced = true}),
                     "giflib interlaced " + std::to_string(height));
  }
  // A 89a file with a graphic control extension and a comment holding ',' before an image at
  // left 33 (21h after the 2Ch) with a local table of 4 colours, then a second image.
  const Bytes first = testing::random_indices(20 * 6, 4, 1), second = testing::random_indices(5 * 5, 2, 2);
  const std::string description = "screen width 64\nscreen height 40\n" + testing::gifbuild_map(2, "screen") +
                           "comment\n,,,\\x2c!\nend\n"
                           "graphics control\n\tdisposal mode 1\n\tdelay 5\n\ttransparent index 1\nend\n"
                           "image\nimage left 33\nimage top 4\n" + testing::gifbuild_map(4, "image") +
                           testing::gifbuild_raster(20, 6, first) + "image\n" + testing::gifbuild_raster(5, 5, second);
  const Bytes file = testing::gifbuild_file(description);
  const Bytes values = expect_as_giflib(pc, file, "extensions, local table, two images");
  // 120 values are the 20 by 6 image alone, so neither the 64 by 40 screen nor the second image
  // has set the size. The check also guards the indexing below.
  ASSERT_EQ(values.size(), first.size());
  // The offset 252 comes from the local table's 4 colours; the screen's table of 2 would have
  // given 254.
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(values[i], first[i] + 252) << i;
  // A small image on a larger screen: the image's own size.
  const Bytes small = testing::random_indices(100 * 50, 256, 7);
  expect_as_giflib(pc,
                   testing::giflib_file(testing::indexed(100, 50, small, 256),
                                        {.screen_width = 640, .screen_height = 480, .left = 30, .top = 20}),
                   "small on a large screen");
}

TEST(GifReader, ColourOffsetOnA256ColourDisplayAndTheForcedDepths) {
  ViewerPc pc;
  const Bytes pixels = testing::random_indices(30 * 10, 16, 5);
  const Bytes file = testing::giflib_file(testing::indexed(30, 10, pixels, 16), {.colours = 16});
  // 16 colours: type 4, the file's colours in entries 240-255, the built-in palette below.
  uint16_t picture = testing::load_file(pc, file, load_gif);
  ASSERT_NE(picture, 0);
  Bytes builtin(768);
  fill_builtin_palette(builtin.data());
  Bytes palette = testing::palette_data(picture);
  // 720 bytes are the 240 entries of 3 bytes below the colour offset.
  EXPECT_EQ(Bytes(palette.begin(), palette.begin() + 720), Bytes(builtin.begin(), builtin.begin() + 720));
  EXPECT_EQ(palette[720], (0 * 37) >> 2);
  // Byte 767 is the blue of entry 255, which is the file's colour 15: 15 * 11 + 3 = 168, and 168
  // >> 2 = 42.
  EXPECT_EQ(palette[767], (15 * 11 + 3) >> 2);
  EXPECT_EQ(gif_colour_offset(), 240);
  picture_free(picture);
  // 2 colours: 254 and 255.
  const Bytes two = testing::giflib_file(testing::indexed(8, 2, testing::random_indices(16, 2, 1), 2), {.colours = 2});
  expect_as_giflib(pc, two, "two colours");
  EXPECT_EQ(gif_colour_offset(), 254);
  // No colour table at all: offset 0, whatever an earlier file set.
  Bytes bare = two;
  // Clears the global table flag; the 6 bytes erased next are the two colours, so the image
  // descriptor directly follows the 13-byte header.
  bare[10] &= 0x7F;
  bare.erase(bare.begin() + 13, bare.begin() + 19);
  picture = testing::load_file(pc, bare, load_gif);
  ASSERT_NE(picture, 0);
  // The two-colour file must be loaded just before this one: it leaves the offset at 254, which
  // would show here if the reader did not set it anew.
  EXPECT_EQ(gif_colour_offset(), 0);
  EXPECT_EQ(picture_record(picture).palette, 0);
  const Bytes bare_values = testing::picture_pixels(picture).indices;
  EXPECT_LE(*std::max_element(bare_values.begin(), bare_values.end()), 1);
  picture_free(picture);

  // Forced modes: the mode's depth, no offset, values masked; 16 colours a type 5 block.
  const Bytes full = testing::random_indices(37 * 9, 256, 8);
  // A width of 37 ends each row inside a byte in the packed depths: at 1 bit per pixel a row is 4
  // whole bytes and 5 bits.
  const Bytes file256 = testing::giflib_file(testing::indexed(37, 9, full, 256), {.colours = 256});
  viewer_state().mode_forced = 1;
  struct Forced {
    char letter;
    int bits, planes, mask;
    uint8_t type;
  } forced[] = {{'M', 1, 4, 15, 5}, {'A', 2, 1, 3, 5}, {'O', 1, 1, 1, 5}, {'B', 4, 1, 15, 5}, {'I', 2, 2, 3, 5}, {'L', 8, 1, 255, 4}};
  for (const Forced& f : forced) {
    select_mode(uint16_t(f.letter));
    // The 16-colour file shows that a forced depth drops the offset, except with 'L', whose 8 bits
    // still place its values at 240 to 255.
    for (const Bytes* source : {&file256, &file}) {
      picture = testing::load_file(pc, *source, load_gif);
      ASSERT_NE(picture, 0) << f.letter;
      const Picture p = picture_record(picture);
      EXPECT_EQ(p.bits_per_pixel, f.bits);
      EXPECT_EQ(p.planes_minus_1, f.planes - 1);
      EXPECT_EQ(gif_colour_offset(), source == &file && f.letter == 'L' ? 240 : 0) << f.letter;
      EXPECT_EQ(palette_block_type(p.palette), f.type);
      // A type 5 block has 16 entries of 3 bytes, a type 4 block 256.
      EXPECT_EQ(palette_block_data_length(p.palette), f.type == 5 ? 48 : 768);
      const Bytes& expected = source == &file256 ? full : pixels;
      const Bytes values = testing::picture_pixels(picture).indices;
      size_t wrong = 0;
      for (size_t i = 0; i < values.size(); ++i) {
        // Planes past the first of a packed picture stay 0.
        const int plane_mask = f.letter == 'I' ? 3 : f.mask;
        // A value keeps just the low bits that fit the mode: ABh becomes 0Bh under 'M' or 'B', 3
        // under 'A' or 'I' and 1 under 'O'.
        const uint8_t want = uint8_t(f.letter == 'L' && source == &file ? expected[i] + 240 : expected[i] & plane_mask);
        wrong += values[i] != want;
      }
      EXPECT_EQ(wrong, 0u) << f.letter;
      picture_free(picture);
    }
  }
  viewer_state().mode_forced = 0;
}

TEST(GifReader, RefusalsAreInvalidAndTakeNothing) {
  ViewerPc pc;
  // One far block is taken and given back before the free sizes are read, so that a lasting effect
  // of a first allocation does not count as a loss below.
  far_free(far_alloc(1));
  const Bytes good = testing::giflib_file(testing::indexed(40, 30, testing::random_indices(1200, 256, 3), 256), {.colours = 256});
  // With 256 colours the descriptor starts at 781 and the code size byte follows its 10 bytes at
  // 791. The cases patch or cut the file at these places.
  const size_t descriptor = 13 + 768, data = descriptor + 10;
  ASSERT_EQ(good[descriptor], 0x2C);
  const auto with = [&](size_t at, uint8_t b) {
    Bytes f = good;
    f[at] = b;
    return f;
  };
  const uint16_t heap = near_free_space(), far = far_largest_free();
  // The last two cases edit the width of 40, whose bytes are 28h and 0. Clearing the low byte
  // makes it 0; FFh in the high byte makes it 65320, and 30 such rows come to almost 2 million
  // pixels.
  struct Case {
    const char* what;
    Bytes file;
    uint16_t result;
  } cases[] = {
      {"minimum code size 1", with(data, 1), kLoadInvalid},
      {"minimum code size 10", with(data, 10), kLoadInvalid},
      {"lower-case signature", with(0, 'g'), kLoadInvalid},
      {"cut in the header", Bytes(good.begin(), good.begin() + 10), kLoadInvalid},
      {"cut in the table", Bytes(good.begin(), good.begin() + 300), kLoadInvalid},
      {"cut in the descriptor", Bytes(good.begin(), good.begin() + long(descriptor) + 5), kLoadInvalid},
      {"cut before the code size", Bytes(good.begin(), good.begin() + long(data)), kLoadInvalid},
      {"cut in the data", Bytes(good.begin(), good.begin() + long(data) + 100), kLoadInvalid},
      {"no image descriptor", Bytes(good.begin(), good.begin() + long(descriptor)), kLoadInvalid},
      {"an image of width 0", with(descriptor + 5, 0), kLoadInvalid},
      {"an image larger than memory", with(descriptor + 6, 0xFF), kLoadNoMemory},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(testing::load_file(pc, c.file, load_gif), 0) << c.what;
    EXPECT_EQ(load_result(), c.result) << c.what;
    // Both figures are compared with the values from before the first case, so a block kept by one
    // refusal also fails the cases after it.
    EXPECT_EQ(near_free_space(), heap) << c.what;
    EXPECT_EQ(far_largest_free(), far) << c.what;
  }
}

// Hand-made streams of 2-bit pictures (clear 4, end 5, first free 6, codes from 3 bits).
uint16_t load_codes(ViewerPc& pc, uint16_t width, uint16_t height, const testing::CodeStream& codes, bool terminator = true) {
  // The leading 2 is the minimum code size, and the table of 4 colours that goes with it comes
  // from passing 1 to gif_around.
  Bytes data = {2};
  const Bytes blocks = codes.subblocks(terminator);
  data.insert(data.end(), blocks.begin(), blocks.end());
  return testing::load_file(pc, testing::gif_around(width, height, 1, data), load_gif);
}

TEST(GifReader, CodeStreamsOfEveryShape) {
  ViewerPc pc;
  const uint8_t o = 252;  // the colour offset of a 4-colour table: unwritten pixels (0) read 4
  const auto values = [&](uint16_t picture) {
    Bytes v = testing::picture_pixels(picture).indices;
    for (auto& b : v) b = uint8_t(b - o);
    return v;
  };
  // In KwKwK, code 6 is used while it is still the next free one, so it means the previous string
  // and its own first pixel: 1, then 1 1, and the fourth pixel stays unwritten. Without a leading
  // clear, 2 and 3 already define 6 as 2 3. In the last case the third literal makes entry 7, so
  // the next code takes 4 bits, and the stream fills exactly 2 bytes.
  struct Case {
    const char* what;
    std::vector<std::pair<unsigned, unsigned>> codes;  // (code, size)
    uint16_t width, height;
    bool loads;
    Bytes pixels;
  } cases[] = {
      {"KwKwK", {{4, 3}, {1, 3}, {6, 3}, {5, 3}}, 4, 1, true, {1, 1, 1, 4}},
      {"no clear code first", {{2, 3}, {3, 3}, {6, 3}, {5, 3}}, 4, 1, true, {2, 3, 2, 3}},
      {"clear then end", {{4, 3}, {5, 3}}, 2, 1, true, {4, 4}},
      {"clear, clear, end", {{4, 3}, {4, 3}, {5, 3}}, 2, 1, true, {4, 4}},
      {"data after the last pixel", {{4, 3}, {1, 3}, {2, 3}, {3, 3}, {3, 3}, {5, 3}}, 2, 1, true, {1, 2}},
      {"a code above the next free", {{4, 3}, {1, 3}, {7, 3}, {5, 3}}, 4, 1, false, {}},
      {"a string code right after a clear", {{4, 3}, {1, 3}, {2, 3}, {4, 3}, {6, 3}, {5, 3}}, 4, 1, false, {}},
      {"a string code first of all", {{6, 3}, {5, 3}}, 4, 1, false, {}},
      {"data end before the end code", {{4, 3}, {1, 3}, {2, 3}, {1, 3}, {2, 4}}, 6, 1, true, {1, 2, 1, 2, 4, 4}},
  };
  for (const Case& c : cases) {
    testing::CodeStream s;
    for (auto [code, size] : c.codes) s.put(code, size);
    // Comes before each load because the expected 4s hold only if the reader itself zeroes the
    // pixels that the codes do not reach.
    testing::dirty_far_memory();
    uint16_t picture = load_codes(pc, c.width, c.height, s);
    EXPECT_EQ(picture != 0, c.loads) << c.what;
    if (!picture) {
      EXPECT_EQ(load_result(), kLoadInvalid) << c.what;
      continue;
    }
    EXPECT_EQ(values(picture), c.pixels) << c.what;
    picture_free(picture);
  }
  // No zero-size sub-block at the end of the file: the read fails.
  testing::CodeStream unterminated;
  // The trailer 3Bh that gif_around appends now stands where a sub-block size is due, and asks for
  // 59 bytes that the file does not have.
  for (unsigned code : {4u, 1u, 2u}) unterminated.put(code, 3);
  EXPECT_EQ(load_codes(pc, 4, 1, unterminated, false), 0);

  // The table fills without a clear: 12-bit codes and no new entries from there on. Codes
  // 0..3 repeated make new entries until 4096; the code size grows at 8, 16, … 4096.
  testing::CodeStream full;
  full.put(4, 3);
  unsigned next_free = 6, size = 3, pixels = 0, past_full = 0;
  // Follows the decoder's count: each code after the first adds an entry, so the next free code is
  // 8 after the third literal and the fourth goes out in 4 bits. The count reaches 4096 after 4091
  // literals, and 20 more follow with the table full, 4111 pixels in all.
  for (unsigned i = 0; past_full < 20; ++i) {
    if (next_free == 4096) ++past_full;
    full.put(i % 4, size);
    ++pixels;
    if (i > 0 && next_free < 4096) ++next_free;
    // The limit of 12 keeps the width unchanged when the count arrives at 4096.
    if (next_free == (1u << size) && size < 12) ++size;
  }
  full.put(5, 12);
  uint16_t picture = load_codes(pc, uint16_t(pixels), 1, full);
  ASSERT_NE(picture, 0);
  const Bytes v = values(picture);
  size_t wrong = 0;
  for (size_t i = 0; i < v.size(); ++i) wrong += v[i] != i % 4;
  EXPECT_EQ(wrong, 0u);
  picture_free(picture);
}

TEST(GifReader, TheInputIsRefilledAcrossSubBlocksOfEverySize) {
  ViewerPc pc;
  // A long stream of 9-bit literals cut into sub-blocks of 1 to 255 bytes, so that sizes
  // land at every place of the 8192-byte buffer.
  const Bytes pixels = testing::random_indices(40000, 256, 12);
  testing::CodeStream s;
  for (size_t i = 0; i < pixels.size(); ++i) {
    // A clear before every 200 literals keeps the codes at 9 bits: the first free code is 258 and
    // 199 entries lead to 457, short of 512.
    if (i % 200 == 0) s.put(256, 9);
    s.put(pixels[i], 9);
  }
  s.put(257, 9);
  Bytes data = {8};
  size_t at = 0;
  // The size runs from 1 to 255 and starts again at 1. The 40201 codes take 45227 bytes, which is
  // more than five buffers, and the last sub-block gets what remains.
  for (unsigned n = 1; at < s.bytes.size(); n = n % 255 + 1) {
    const size_t k = std::min<size_t>(n, s.bytes.size() - at);
    data.push_back(uint8_t(k));
    data.insert(data.end(), s.bytes.begin() + long(at), s.bytes.begin() + long(at + k));
    at += k;
  }
  data.push_back(0);
  // 7 gives a table of 256 colours, so the offset is 0 and the values can be compared with the
  // source directly.
  const Bytes file = testing::gif_around(200, 200, 7, data);
  uint16_t picture = testing::load_file(pc, file, load_gif);
  ASSERT_NE(picture, 0) << load_result();
  EXPECT_EQ(testing::picture_pixels(picture).indices, pixels);
  picture_free(picture);
}

}  // namespace
}  // namespace vumex
