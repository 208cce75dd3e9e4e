// The PNG reading's fuzz entry over damaged palette PNGs, and the size bound it showed.
#include <gtest/gtest.h>
#include <png.h>
#include <zlib.h>

#include <random>
#include <string>
#include <vector>

#include "tools/picture_builder/picture_builder.h"

namespace picture_builder {
void check_png_bytes(const uint8_t* data, size_t size);

namespace {

void append(png_structp png, png_bytep data, png_size_t length) {
  auto* out = static_cast<std::vector<uint8_t>*>(png_get_io_ptr(png));
  out->insert(out->end(), data, data + length);
}

// A palette PNG written by libpng: pixels (x + y) modulo the palette's size.
std::vector<uint8_t> palette_png(uint32_t width, uint32_t height, int bit_depth, int colours, bool interlaced) {
  std::vector<uint8_t> out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return {};
  }
  png_set_write_fn(png, &out, append, nullptr);
  png_set_IHDR(png, info, width, height, bit_depth, PNG_COLOR_TYPE_PALETTE,
               interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  std::vector<png_color> palette(static_cast<size_t>(colours));
  for (int i = 0; i < colours; ++i) palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 7)};
  png_set_PLTE(png, info, palette.data(), colours);
  png_set_packing(png);
  png_write_info(png, info);
  std::vector<uint8_t> row(width);
  int passes = png_set_interlace_handling(png);
  for (int pass = 0; pass < passes; ++pass)
    for (uint32_t y = 0; y < height; ++y) {
      for (uint32_t x = 0; x < width; ++x) row[x] = uint8_t((x + y) % uint32_t(colours));
      png_write_row(png, row.data());
    }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// Changes the size in the header chunk and puts its CRC right, so the reader believes it.
std::vector<uint8_t> with_size(std::vector<uint8_t> png, uint32_t width, uint32_t height) {
  constexpr size_t kIhdrData = 16, kIhdrCrc = 29;
  for (int i = 0; i < 4; ++i) {
    png[kIhdrData + size_t(i)] = uint8_t(width >> (24 - 8 * i));
    png[kIhdrData + 4 + size_t(i)] = uint8_t(height >> (24 - 8 * i));
  }
  uint32_t crc = uint32_t(crc32(0, png.data() + 12, 17));
  for (int i = 0; i < 4; ++i) png[kIhdrCrc + size_t(i)] = uint8_t(crc >> (24 - 8 * i));
  return png;
}

void check(const std::vector<uint8_t>& bytes) { check_png_bytes(bytes.data(), bytes.size()); }

bool read_bytes(const std::vector<uint8_t>& bytes, IndexedImage& image, std::string& error) {
  std::unique_ptr<FILE, int (*)(FILE*)> in(fmemopen(const_cast<uint8_t*>(bytes.data()), bytes.size(), "rb"),
                                           std::fclose);
  return in && read_indexed_png(in.get(), "input", image, error);
}

TEST(PngFuzzCorpus, DamagedPalettePngsAreReadSafely) {
  std::vector<std::vector<uint8_t>> valid = {
      palette_png(1, 1, 8, 1, false),     palette_png(13, 7, 1, 2, false),  palette_png(33, 9, 2, 4, false),
      palette_png(17, 11, 4, 16, false),  palette_png(40, 24, 8, 256, false), palette_png(19, 23, 8, 200, true),
      palette_png(9, 5, 4, 16, true),
  };
  std::vector<std::vector<uint8_t>> corpus = valid;
  for (const std::vector<uint8_t>& png : valid) {
    for (size_t cut = 0; cut < png.size(); cut += 1 + png.size() / 24)
      corpus.emplace_back(png.begin(), png.begin() + ptrdiff_t(cut));
    corpus.push_back(with_size(png, 0, 5));
    corpus.push_back(with_size(png, 65536, 1));
    corpus.push_back(with_size(png, 65535, 65535));
    corpus.push_back(with_size(png, 1, 65535));
    corpus.push_back(with_size(png, 4096, 4096));
  }
  std::mt19937 random(13);
  for (int round = 0; round < 1500; ++round) {
    std::vector<uint8_t> png = valid[size_t(round) % valid.size()];
    for (int k = 0; k < 1 + round % 4; ++k) png[random() % png.size()] = uint8_t(random());
    corpus.push_back(png);
  }
  for (const std::vector<uint8_t>& png : corpus) check(png);
}

TEST(ReadIndexedPng, RefusesASizeItsFileCannotHold) {
  // A header announcing 65535x65535 over a few bytes of data would have the reader fill 4 GB
  // of pixels before it meets the end of the data.
  const std::vector<uint8_t> small = palette_png(8, 8, 8, 4, false);
  IndexedImage image;
  std::string error;
  EXPECT_FALSE(read_bytes(with_size(small, 65535, 65535), image, error));
  EXPECT_EQ(error, "input: the file is too short for its image size");
  EXPECT_TRUE(image.pixels.empty());
  // A large image of one colour packs about as well as deflate can, and still reads.
  const std::vector<uint8_t> one_colour = palette_png(4000, 4000, 8, 1, false);
  ASSERT_TRUE(read_bytes(one_colour, image, error)) << error << " (" << one_colour.size() << " bytes)";
  EXPECT_EQ(image.pixels.size(), size_t(4000) * 4000);
}

TEST(ReadIndexedPng, SkipsTheChunksItHasNoUseFor) {
  // Text, gamma and the like are skipped unread: one behind the header that claims 1.7 GB
  // ends the reading at the file's end instead of having 1.7 GB allocated for it first.
  std::vector<uint8_t> png = palette_png(8, 8, 8, 4, false);
  const uint8_t huge_text[] = {0x65, 0x69, 0x61, 0x8E, 't', 'E', 'X', 't', 'd', 'a', 't', 'e', '9', '9', '9'};
  std::vector<uint8_t> damaged = png;
  damaged.insert(damaged.begin() + 33, std::begin(huge_text), std::end(huge_text));
  IndexedImage image;
  std::string error;
  EXPECT_FALSE(read_bytes(damaged, image, error));
  EXPECT_EQ(error, "input: Read Error");
  // Well-formed ancillary chunks (here a text and a damaged gamma chunk) do not disturb the reading.
  const uint8_t text_and_gamma[] = {0, 0, 0, 3, 't', 'E', 'X', 't', 'a', 0, 'b', 0, 0, 0, 0,
                                    0, 0, 0, 1, 'g', 'A', 'M', 'A', 9, 0, 0, 0, 0};
  png.insert(png.begin() + 33, std::begin(text_and_gamma), std::end(text_and_gamma));
  ASSERT_TRUE(read_bytes(png, image, error)) << error;
  EXPECT_EQ(image.width, 8);
  EXPECT_EQ(image.at(7, 7), (7 + 7) % 4);
}

}  // namespace
}  // namespace picture_builder
