/*
 * Checks the builder from both ends: built bytes are read back by code that shares nothing with
 * the encoder, and PNG input is compared with what ImageMagick makes of the same file. decode_line
 * undoes the run-length code, and check_layout_and_decode uses it to walk a whole file from the MZ
 * header to the last line. Both the synthetic images and the ten issue pictures go through that
 * walk. The layout offsets are written out as numbers here, so a change to the layout has to be
 * made in this file too.
 */
#include "tools/picture_builder/picture_builder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <random>
#include <sstream>

#include <unistd.h>

#include "platform/host/testing.h"
#include "tools/picture_builder/issue_pictures.h"

namespace picture_builder {
namespace {

using pc::testing::issue_dir;  // the sample issue of this build

// Low byte first: DEh 1Dh reads as 1DDEh. The caller must make sure that both bytes exist.
uint16_t word(const std::vector<uint8_t>& b, size_t at) { return uint16_t(b[at] | b[at + 1] << 8); }

// An independent reading of the run-length code: (byte and 3Fh) copies of the next byte
// after a byte with both top bits set, every other byte itself. Returns the bytes of one
// line of `length` and moves `at`; fails on a run that passes the line.
bool decode_line(const std::vector<uint8_t>& file, size_t& at, size_t length, std::vector<uint8_t>& line) {
  line.clear();
  while (line.size() < length) {
    if (at >= file.size()) return false;
    const uint8_t b = file[at++];
    if ((b & 0xC0) == 0xC0) {
      // A count of zero is refused although it could be decoded, because the encoder promises
      // never to write C0h as a count.
      if (b == 0xC0 || at >= file.size()) return false;
      line.insert(line.end(), size_t(b & 0x3F), file[at++]);
    } else {
      line.push_back(b);
    }
  }
  // A run is inserted whole, so one that crosses the line's end leaves the line too long and fails
  // here.
  return line.size() == length;
}

TEST(EncodeRleLine, CodesRunsAsABuilderMust) {
  struct Case {
    std::vector<uint8_t> line;
    std::vector<uint8_t> code;
  };
  const Case cases[] = {
      {{}, {}},
      {{0x05}, {0x05}},
      {{0xC5}, {0xC1, 0xC5}},                       // a single C0h-FFh byte is a run of one
      {{0xC0}, {0xC1, 0xC0}},
      {{0x3F, 0xBF}, {0x3F, 0xBF}},
      {{7, 7, 7}, {0xC3, 7}},
      {std::vector<uint8_t>(63, 9), {0xFF, 9}},
      {std::vector<uint8_t>(64, 9), {0xFF, 9, 9}},  // runs of at most 63
      {std::vector<uint8_t>(130, 0xE0), {0xFF, 0xE0, 0xFF, 0xE0, 0xC4, 0xE0}},
  };
  for (const Case& c : cases) EXPECT_EQ(encode_rle_line(c.line.data(), c.line.size()), c.code);
}

TEST(EncodeRleLine, NeverWritesC0AndDecodesBack) {
  // The fixed seed gives the same 200 lines on every run, so a failure can be repeated.
  std::mt19937 random(7);
  for (int trial = 0; trial < 200; ++trial) {
    std::vector<uint8_t> line(size_t(random() % 700));
    // Long runs of few values, with the flag values C0h-FFh often among them.
    for (size_t i = 0; i < line.size();) {
      // Runs reach 90, beyond the 63 one count can hold, so splitting is exercised as well.
      const size_t run = 1 + random() % 90;
      const uint8_t v = uint8_t(random() % 2 ? 0xC0 + random() % 64 : random() % 256);
      for (size_t k = 0; k < run && i < line.size(); ++k) line[i++] = v;
    }
    const std::vector<uint8_t> code = encode_rle_line(line.data(), line.size());
    for (size_t i = 0; i < code.size(); ++i) {
      ASSERT_NE(code[i], 0xC0) << "at " << i;
      // The value after a count may itself be C0h, as in C1h C0h, so only bytes in count or
      // literal position are tested.
      if ((code[i] & 0xC0) == 0xC0) ++i;  // skip the run's value byte
    }
    std::vector<uint8_t> decoded;
    size_t at = 0;
    ASSERT_TRUE(decode_line(code, at, line.size(), decoded));
    // Decoding stops once the line is full, so this catches surplus code behind it.
    EXPECT_EQ(at, code.size());
    EXPECT_EQ(decoded, line);
  }
}

// Pixels come in threes, giving the coder short runs, and each row starts five colours further on.
// The three palette channels run differently, so swapped channels would show up.
IndexedImage test_image(uint16_t width, uint16_t height, int colours) {
  IndexedImage image;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels[size_t(y) * width + size_t(x)] = uint8_t((x / 3 + y * 5) % colours);
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i), uint8_t(255 - i), uint8_t(i * 3)};
  return image;
}

// Reads a built file back by the layout and checks every fixed part of it; returns the
// decoded pixels.
void check_layout_and_decode(const std::vector<uint8_t>& file, const IndexedImage& image, int depth, bool rle) {
  // 1E20h bytes are the MZ header and the viewer together. With that many present, the fixed
  // offsets below can be read without further length checks.
  ASSERT_GE(file.size(), 0x40u + 0x1DE0);
  EXPECT_EQ(file[0], 'M');
  EXPECT_EQ(file[1], 'Z');
  // The MZ size is split into the bytes in the last 512-byte page and the page count rounded up:
  // 7800 bytes give 120 and 16, an exact 7680 gives 0 and 15.
  EXPECT_EQ(word(file, 0x02), file.size() % 512);
  EXPECT_EQ(word(file, 0x04), (file.size() + 511) / 512);
  EXPECT_EQ(word(file, 0x06), 0);
  // The header size counts 16-byte paragraphs, so 4 means 40h bytes, which is where the load image
  // begins.
  EXPECT_EQ(word(file, 0x08), 4);
  EXPECT_EQ(word(file, 0x0A), 0);
  EXPECT_EQ(word(file, 0x0C), 0xFFFF);
  // The stack segment 1BEh starts at image offset 1BE0h, and the stack pointer 200h puts its top
  // at 1DE0h, exactly where the picture lines begin.
  EXPECT_EQ(word(file, 0x0E), 0x01BE);
  EXPECT_EQ(word(file, 0x10), 0x0200);
  EXPECT_EQ(word(file, 0x14), 0);
  EXPECT_EQ(word(file, 0x16), 0);
  EXPECT_EQ(word(file, 0x18), 0x0040);
  for (size_t i = 0x1A; i < 0x40; ++i) EXPECT_EQ(file[i], 0) << i;

  const size_t image0 = 0x40;
  // A near jump whose distance 0EDAh counts from the next instruction at offset 3, so it leads to
  // 0EDDh, the offset where the last text below is expected.
  EXPECT_EQ(file[image0], 0xE9);
  EXPECT_EQ(file[image0 + 1], 0xDA);
  EXPECT_EQ(file[image0 + 2], 0x0E);
  EXPECT_EQ(file[image0 + 3], 0xCE);
  EXPECT_EQ(file[image0 + 4], 0xA7);
  EXPECT_EQ(word(file, image0 + 0x05), 1);
  EXPECT_EQ(word(file, image0 + 0x07), 2);
  EXPECT_EQ(word(file, image0 + 0x09), 0x1DDE);
  EXPECT_EQ(word(file, image0 + 0x0B), image.width);
  EXPECT_EQ(word(file, image0 + 0x0D), image.height);
  const uint16_t plane_bytes = uint16_t((image.width + 7) / 8);
  EXPECT_EQ(word(file, image0 + 0x0F), depth == 8 ? image.width : plane_bytes);
  EXPECT_EQ(word(file, image0 + 0x11), depth);
  EXPECT_EQ(word(file, image0 + 0x13), rle ? 2 : 0);
  for (size_t i = 0x15; i < 0x1D; ++i) EXPECT_EQ(file[image0 + i], 0);
  // The explicit length keeps the trailing zeros in the comparison. The field's 25 bytes end at
  // 36h, where the palette starts.
  EXPECT_EQ(std::string(file.begin() + ptrdiff_t(image0 + 0x1D), file.begin() + ptrdiff_t(image0 + 0x1D + 25)),
            std::string("PixmorphStation 6.1\0\0\0\0\0\0", 25));
  for (int i = 0; i < 256; ++i) {
    // 256 entries of three bytes fill 36h to 335h, right up to the first message.
    EXPECT_EQ(file[image0 + 0x36 + size_t(i) * 3], image.palette[size_t(i)].red);
    EXPECT_EQ(file[image0 + 0x37 + size_t(i) * 3], image.palette[size_t(i)].green);
    EXPECT_EQ(file[image0 + 0x38 + size_t(i) * 3], image.palette[size_t(i)].blue);
  }
  // Offsets count from the load image, not from the start of the file. Several of the texts
  // adjoin: 336h + 29 is 353h, and 353h + 28 is 36Fh.
  auto text_at = [&](size_t offset, size_t length) {
    return std::string(file.begin() + ptrdiff_t(image0 + offset), file.begin() + ptrdiff_t(image0 + offset + length));
  };
  EXPECT_EQ(text_at(0x336, 29), "No graphics card available\r\n$");
  EXPECT_EQ(text_at(0x353, 28), "Inappropriate video card.\r\n$");
  EXPECT_EQ(text_at(0x36F, 40), "       Command line display overrides:\r\n");
  EXPECT_EQ(file[image0 + 0x36F + 622], '$');
  EXPECT_EQ(text_at(0xDE6, 46), "/CGA/EGA/VGA/HER/VER/DIS/PAR/ATI/TNG/TRI/W/KEY");
  const std::string version = text_at(0xE14, 201);
  EXPECT_NE(version.find("version number of the software in this picture is 1.2.\r\n$"), std::string::npos);
  // The length of 15 takes in the closing zero byte.
  EXPECT_EQ(text_at(0xEDD, 15), std::string("VPC-NATIVE:vun\0", 15));
  // This zero stretch covers the whole 200h-byte stack area and the two bytes below it.
  for (size_t i = 0x1BDE; i < 0x1DE0; ++i) ASSERT_EQ(file[image0 + i], 0) << i;

  // The lines: top line first, each (plane) line coded on its own, ending at the file's end.
  size_t at = image0 + 0x1DE0;
  const size_t line_bytes = depth == 8 ? image.width : plane_bytes;
  // Depth 1 has a single plane, so it is read with the bit loop below, whereas depth 8 has whole
  // bytes.
  const int planes = depth == 8 || depth == 1 ? 1 : depth;
  for (int y = 0; y < image.height; ++y) {
    std::vector<std::vector<uint8_t>> lines(static_cast<size_t>(planes));
    for (auto& line : lines) {
      if (rle) {
        ASSERT_TRUE(decode_line(file, at, line_bytes, line)) << "line " << y;
      } else {
        ASSERT_LE(at + line_bytes, file.size());
        line.assign(file.begin() + ptrdiff_t(at), file.begin() + ptrdiff_t(at + line_bytes));
        at += line_bytes;
      }
    }
    for (int x = 0; x < image.width; ++x) {
      int colour = 0;
      if (depth == 8) {
        colour = lines[0][size_t(x)];
      } else {
        // The reverse of the plane split: for x = 10, bit 5 of byte 1 in plane k becomes bit k of
        // the colour.
        for (int k = 0; k < planes; ++k) colour |= (lines[size_t(k)][size_t(x) / 8] >> (7 - x % 8) & 1) << k;
      }
      ASSERT_EQ(colour, image.at(x, y)) << x << "," << y;
    }
  }
  // Nothing may follow the last line.
  EXPECT_EQ(at, file.size());
}

TEST(BuildPictureFile, LayoutAndLinesReadBackAtEveryDepth) {
  for (int depth : {1, 2, 3, 4, 8}) {
    for (bool rle : {true, false}) {
      SCOPED_TRACE(testing::Message() << "depth " << depth << (rle ? " rle" : " raw"));
      // A width of 77 is no multiple of 8, so the last byte of each plane line is only partly
      // used. The colour count keeps every pixel within the depth.
      const IndexedImage image = test_image(77, 9, depth == 8 ? 256 : 1 << depth);
      std::vector<uint8_t> file;
      std::string error;
      ASSERT_TRUE(build_picture_file(image, depth, rle ? Compression::rle : Compression::raw, file, error)) << error;
      check_layout_and_decode(file, image, depth, rle);
    }
  }
}

TEST(BuildPictureFile, RefusesWhatTheLayoutCannotHold) {
  std::vector<uint8_t> file;
  std::string error;
  EXPECT_FALSE(build_picture_file(test_image(8, 2, 16), 5, Compression::rle, file, error));
  EXPECT_EQ(error, "depth must be 1, 2, 3, 4 or 8");
  // With 17 colours and 60 pixels across, colour 16 first turns up at x = 48 of the top row, one
  // more than depth 4 can hold.
  EXPECT_FALSE(build_picture_file(test_image(60, 2, 17), 4, Compression::rle, file, error));
  EXPECT_EQ(error, "colour 16 does not fit depth 4");
  // 65535 * 600 is 39,321,000 bytes against a limit of 33,553,920. The limit equals 512 such
  // lines, so with the viewer in front the 512th line already goes over it.
  IndexedImage huge = test_image(65535, 600, 2);
  EXPECT_FALSE(build_picture_file(huge, 8, Compression::raw, file, error));
  EXPECT_EQ(error, "picture too large for a program file");
}

TEST(ReadIndexedPng, MatchesImageMagicksColours) {
  // ImageMagick writes a palette PNG; the builder's pixels through its palette must give
  // the colours ImageMagick reads back from the same file.
  if (std::system("command -v convert >/dev/null 2>&1") != 0) GTEST_SKIP() << "ImageMagick missing";
  // The process number keeps test processes running at the same time out of each other's files.
  const std::string dir = std::filesystem::temp_directory_path() / ("picture-builder-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = dir + "/in.png", ppm = dir + "/out.ppm";
  ASSERT_EQ(std::system(("convert -seed 3 -size 40x24 plasma:fractal -colors 200 PNG8:" + png + " 2>/dev/null").c_str()), 0);
  ASSERT_EQ(std::system(("convert " + png + " -compress none " + ppm).c_str()), 0);
  IndexedImage image;
  std::string error;
  ASSERT_TRUE(read_indexed_png(png, image, error)) << error;
  ASSERT_EQ(image.width, 40);
  ASSERT_EQ(image.height, 24);
  // Without compression the PPM is plain text (P3), so its numbers can be read with stream
  // extraction.
  std::istringstream ppm_text(pc::testing::read_file(ppm));
  std::string magic;
  int w = 0, h = 0, max = 0;
  ppm_text >> magic >> w >> h >> max;
  ASSERT_EQ(magic, "P3");
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      int r = 0, g = 0, b = 0;
      ppm_text >> r >> g >> b;
      const vun::Rgb8 c = image.palette[image.at(x, y)];
      ASSERT_EQ((vun::Rgb8{uint8_t(r), uint8_t(g), uint8_t(b)}), c) << x << "," << y;
    }
  // A PPM lacks the PNG signature, so this refusal comes through libpng's error jump, while the
  // missing file below fails before libpng is involved.
  EXPECT_FALSE(read_indexed_png(ppm, image, error));
  EXPECT_FALSE(read_indexed_png(dir + "/missing.png", image, error));
  EXPECT_EQ(error, "cannot open " + dir + "/missing.png");
  std::filesystem::remove_all(dir);
}

TEST(IssuePictures, TenDifferentShippedStylePictures) {
  std::vector<std::string> files;
  for (int n = 1; n <= kIssuePictures; ++n) {
    const std::string file = pc::testing::read_file(issue_dir() + "/vun" + std::to_string(n) + ".exe");
    ASSERT_FALSE(file.empty()) << n;
    const IndexedImage image = issue_picture(n);
    std::vector<uint8_t> expected;
    std::string error;
    // Depth and compression must match those issue_pictures uses, because the files are compared
    // byte for byte.
    ASSERT_TRUE(build_picture_file(image, 8, Compression::rle, expected, error));
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), expected) << n;
    check_layout_and_decode(expected, image, 8, true);
    // Starting at the palette leaves out the headers, so two pictures cannot pass as different
    // through their size fields alone.
    files.push_back(file.substr(0x40 + 0x36));  // palette and lines
  }
  for (size_t a = 0; a < files.size(); ++a)
    for (size_t b = a + 1; b < files.size(); ++b) EXPECT_NE(files[a], files[b]) << a + 1 << " " << b + 1;
}

}  // namespace
}  // namespace picture_builder
