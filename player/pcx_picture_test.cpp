// The PCX picture loader in-process: pictures of netpbm's ppmtopcx and of ImageMagick against
// pcxtoppm, the fixed palettes of the single-plane 1- and 2-bit kinds, the run-length rows,
// files that end early, and the refusals with their results.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "player/picture_testing.h"
#include "player/player_testing.h"
#include "tools/media/bytes.h"
#include "tools/media/oracles.h"
#include "tools/media/pcx_writer.h"

namespace play {

// Drives load_pcx_picture with real and handmade PCX files and checks the frame, palette, request
// and result it leaves. Files come either from convert, which runs an outside encoder on a
// generated PPM, or from pcx_header plus hand-written data and add_trailer. PcxPicture::load
// stores them in the simulated machine and runs the loader, and the outcome is read back through
// PictureLoads. Many tests fill the palette with 31h or the frame with 5Ah first, so whatever the
// load left alone can be told from what it wrote. The size hook's answer and the size it was given
// sit in testing::hook_call, outside the fixture. The last test passes its files to
// check_pcx_picture instead.
std::string check_pcx_picture(testing::PlayerMachine& pc, testing::PictureLoads& loads, const uint8_t* data,
                              size_t size);

namespace {

using media::Bytes;
using testing::Loader;
using testing::PictureLoads;

// A picture of `colours` colours as PPM, neighbouring pixels differing in every bit.
Bytes test_ppm(int width, int height, int colours) {
  std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // The x / 9 term shifts the pattern every nine pixels, so it does not simply repeat along a
      // row. With 256 colours, pixel (0, 0) has i = 0 and pixel (1, 0) has i = 7.
      const int i = (x * 7 + y * 3 + x / 9) % colours;
      // The factors 53, 29 and 101 are odd, so each channel takes 256 different values modulo 256
      // and no two indexes below 256 share a colour. Index 0 gives 17, 255, 200 and index 7 gives
      // 132, 52, 139.
      ppm.insert(ppm.end(), {uint8_t(i * 53 + 17), uint8_t(255 - i * 29), uint8_t(i * 101 + 200)});
    }
  return ppm;
}

// A PPM of the given colours, pixel (x, y) taking colour (x + 2y) mod their count.
Bytes ppm_of_colours(int width, int height, const std::vector<uint32_t>& colours) {
  std::string head = "P6\n" + std::to_string(width) + " " + std::to_string(height) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Each row starts two colours further on than the one above. With four colours, row 0 runs
      // 0, 1, 2, 3 and row 1 runs 2, 3, 0, 1, so a row decoded in the wrong place shows up.
      const uint32_t c = colours[size_t(x + 2 * y) % colours.size()];
      ppm.insert(ppm.end(), {uint8_t(c >> 16), uint8_t(c >> 8), uint8_t(c)});
    }
  return ppm;
}

// Runs an encoder on the PPM and returns the file it makes. With no output format the bytes are
// taken from standard output; otherwise the tool writes a file whose name carries the format as a
// prefix, such as PCX:, and that file is read back. A failing command is reported but does not
// stop the test, so callers check the result before indexing into it.
Bytes convert(const std::string& command, const Bytes& input, const std::string& output = "") {
  media::oracles::TempDir dir;
  dir.write("in.ppm", input);
  int status = 0;
  std::string out;
  if (output.empty()) {
    out = media::oracles::run(command + " '" + dir.path("in.ppm") + "' 2>/dev/null", &status);
  } else {
    media::oracles::run(command + " '" + dir.path("in.ppm") + "' '" + output + ":" + dir.path("out") + "' 2>/dev/null",
                        &status);
    const Bytes file = media::oracles::read_bytes(dir.path("out"));
    out.assign(file.begin(), file.end());
  }
  EXPECT_EQ(status, 0) << command;
  return Bytes(out.begin(), out.end());
}

// A PCX header of 128 bytes.
Bytes pcx_header(uint8_t bits, uint8_t planes, uint16_t width, uint16_t height, uint16_t bytes_per_line,
                 uint8_t version = 5) {
  Bytes h = {0x0A, version, 1, bits};
  media::put_le16(h, 0);
  media::put_le16(h, 0);
  // The header stores the last column and row rather than the size: a width of 320 is written as
  // 319. A width of 0 wraps around, which the malformed-file test uses on purpose.
  media::put_le16(h, width - 1u);
  media::put_le16(h, height - 1u);
  media::put_le16(h, 72);
  media::put_le16(h, 72);
  // Sixteen colours of three bytes fill offsets 16 to 63. Entry i is 16i, 8i, 255 - i, so entry 7
  // is 112, 56, 248; the palette checks below rely on these values.
  for (int i = 0; i < 16; ++i) h.insert(h.end(), {uint8_t(i * 16), uint8_t(i * 8), uint8_t(255 - i)});
  h.push_back(0);
  h.push_back(planes);
  media::put_le16(h, bytes_per_line);
  // The fields so far end at offset 68; the zeros carry the header up to 128, where the picture
  // data begins.
  h.resize(128, 0);
  return h;
}

// Appends the mark and 768 colour bytes, 769 in all. It must come last, after the picture data,
// because the trailer is found by its distance from the end of the file.
void add_trailer(Bytes& file) {
  file.push_back(0x0C);
  for (int i = 0; i < 256; ++i) file.insert(file.end(), {uint8_t(i), uint8_t(i ^ 0xFF), uint8_t(i * 3)});
}

// The machine is declared before the loads so that it is constructed first and destroyed last.
struct PcxPicture : ::testing::Test {
  testing::PlayerMachine pc;
  PictureLoads loads;

  int load(const Bytes& file, PictureHook hook = testing::fill_hook, bool with_palette = true) {
    pc.put_file("PIC.PCX", std::string(file.begin(), file.end()));
    return loads.load("PIC.PCX", Loader::pcx, hook, with_palette);
  }

  // A value is returned, so a fatal assertion cannot be used here; when the decoder fails, the
  // failure is recorded and the picture comes back as it stands.
  static media::oracles::Pnm pcxtoppm(const Bytes& file) {
    media::oracles::Pnm oracle;
    std::string error;
    EXPECT_TRUE(media::oracles::netpbm_decode("pcxtoppm", file, oracle, error)) << error;
    return oracle;
  }

  // The picture and its palette as pcxtoppm shows them, over the part the screen holds.
  void expect_like_pcxtoppm(const Bytes& file) {
    // Colours are compared rather than indexes, since pcxtoppm gives only RGB. Pictures larger
    // than the screen are compared over their top left 320x200 pixels.
    const media::oracles::Pnm oracle = pcxtoppm(file);
    // A fatal assertion leaves only this helper; the calling test goes on with its own checks.
    ASSERT_EQ(load(file), 0);
    const std::vector<uint8_t> pixels = PictureLoads::pixels();
    int wrong = 0;
    for (int y = 0; y < std::min(oracle.height, 200); ++y)
      for (int x = 0; x < std::min(oracle.width, 320); ++x) {
        const PaletteEntry c = PictureLoads::palette()[pixels[size_t(y) * 320 + x]];
        const uint32_t ours = uint32_t(c.red) << 16 | c.green << 8 | c.blue;
        // Reports at most five pixels, so a picture that is wrong throughout does not flood the
        // output.
        if (ours != oracle.rgb(x, y) && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
  }
};

TEST_F(PcxPicture, PicturesShowAsPcxtoppmDecodesThem) {
  struct Case {
    const char* what;
    Bytes file;
    uint8_t bits, planes;
  };
  const std::vector<Case> cases = {
      {"8 bits with the trailer", convert("ppmtopcx -8bit", test_ppm(37, 11, 256)), 8, 1},
      {"4 planes", convert("ppmtopcx", test_ppm(66, 9, 16)), 1, 4},
      {"3 planes", convert("ppmtopcx -planes=3", test_ppm(41, 9, 8)), 1, 3},
      {"2 planes", convert("ppmtopcx -planes=2", test_ppm(45, 7, 4)), 1, 2},
      {"4 bits packed", convert("ppmtopcx -packed", test_ppm(43, 13, 16)), 4, 1},
      {"640x480 of 16 colours", convert("ppmtopcx", test_ppm(640, 480, 16)), 1, 4},
      {"8 bits, 321 bytes a line", convert("convert -type Palette", test_ppm(321, 20, 200), "PCX"), 8, 1},
      {"8 bits, 640x480", convert("ppmtopcx -8bit", test_ppm(640, 480, 256)), 8, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The size is checked first because the next two checks index into the header.
    ASSERT_GT(c.file.size(), 128u);
    // Depth at offset 3 and planes at offset 65 confirm that the encoder really produced the kind
    // the case is named for, and not another that would pass just as well.
    ASSERT_EQ(c.file[3], c.bits);
    ASSERT_EQ(c.file[65], c.planes);
    PictureLoads::fill_palette(0x31);
    expect_like_pcxtoppm(c.file);
    // The request's planes hold the total bits a pixel: 4 for four 1-bit planes and also 4 for one
    // 4-bit plane.
    EXPECT_EQ(loads.request->planes, c.bits * c.planes);
    // Below 8 bits the header's colours come with zeros after them.
    if (c.bits * c.planes < 8) {
      // Entry 255 held 31h before the load, so a 0 here shows that the rest of the palette was
      // cleared.
      EXPECT_EQ(PictureLoads::palette()[255].red, 0);
    }
  }
  // An odd line length, stored low byte first at offset 66, makes sure the list includes a picture
  // whose lines are one byte wider than the screen.
  EXPECT_EQ(cases[6].file[66] | cases[6].file[67] << 8, 321);
}

TEST_F(PcxPicture, SinglePlanePicturesOfOneAndTwoBitsTakeTheFixedPalettes) {
  // Two bits: black, 55FFFFh, FF55FFh and white whatever the header holds; compared by index.
  const std::vector<uint32_t> cga = {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF};
  const Bytes two_bits = convert("ppmtopcx -packed", ppm_of_colours(37, 9, cga));
  ASSERT_EQ(two_bits[3], 2);
  const media::oracles::Pnm oracle = pcxtoppm(two_bits);
  PictureLoads::fill_palette(0x31);
  ASSERT_EQ(load(two_bits), 0);
  // The pointer is used again after the second load below, so it relies on the palette staying in
  // the same storage.
  const PaletteEntry* palette = PictureLoads::palette();
  for (int i = 0; i < 4; ++i)
    EXPECT_EQ(uint32_t(palette[i].red) << 16 | palette[i].green << 8 | palette[i].blue, cga[size_t(i)]) << i;
  // Only four entries are set for this kind; the fifth keeps its fill.
  EXPECT_EQ(palette[4].red, 0x31);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  for (int y = 0; y < 9; ++y)
    for (int x = 0; x < 37; ++x) {
      // The header's own colour table gives the index of pcxtoppm's colour.
      int index = -1;
      // The oracle's colour is looked up in the header's table because pcxtoppm colours the
      // picture from there, while the loader uses its fixed palette. A colour that is not in the
      // table leaves -1, which no pixel can equal.
      for (int i = 0; i < 4; ++i) {
        const uint8_t* rgb = &two_bits[16 + 3 * i];
        if ((uint32_t(rgb[0]) << 16 | rgb[1] << 8 | rgb[2]) == oracle.rgb(x, y)) index = i;
      }
      ASSERT_EQ(pixels[size_t(y) * 320 + x], index) << x << "," << y;
    }

  // One bit in one plane: black and white, the other entries as they were.
  const Bytes one_bit = convert("ppmtopcx", ppm_of_colours(45, 7, {0x000000, 0xFFFFFF}));
  ASSERT_EQ(one_bit[3], 1);
  ASSERT_EQ(one_bit[65], 1);
  PictureLoads::fill_palette(0x31);
  expect_like_pcxtoppm(one_bit);
  EXPECT_EQ(palette[0].red, 0);
  EXPECT_EQ(palette[1].blue, 0xFF);
  EXPECT_EQ(palette[2].red, 0x31);
}

TEST_F(PcxPicture, ASmallPictureStandsOnColour15AndTheRequestIsFilled) {
  const Bytes file = convert("ppmtopcx -8bit", test_ppm(100, 50, 256));
  // Set to something other than 15 so that the check further down proves the load changed it.
  loads.request->transparent_colour = 3;
  ASSERT_EQ(load(file), 0);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  // The first pixel to the right of the last row, then the first pixel below the picture and the
  // last one of the frame.
  EXPECT_EQ(pixels[49 * 320 + 100], 15);
  EXPECT_EQ(pixels[50 * 320], 15);
  EXPECT_EQ(pixels[199 * 320 + 319], 15);
  const PictureRequest& r = *loads.request;
  EXPECT_EQ(r.width, 100);
  EXPECT_EQ(r.height, 50);
  EXPECT_EQ(r.planes, 8);
  EXPECT_EQ(r.transparent_colour, 15);
  EXPECT_EQ(r.x_aspect, 1);
  EXPECT_EQ(r.y_aspect, 1);
  EXPECT_EQ(r.page_width, 100);  // ppmtopcx writes the size as the resolution
  EXPECT_EQ(r.hot_x, 0);
  EXPECT_EQ(testing::hook_call.size.width, 100);
  EXPECT_EQ(testing::hook_call.size.height, 50);
}

TEST_F(PcxPicture, RunsDeliverTheirCountWithinTheirScanLine) {
  // Each of the three rows must decode to exactly 100 bytes.
  Bytes file = pcx_header(8, 1, 100, 3, 100);
  // Row 0: C0h and C1h give their byte once, FFh 63 times, then 35 bytes of themselves.
  file.insert(file.end(), {0xC0, 0x05, 0xC1, 0x06, 0xFF, 0x07});
  // Bytes below C0h stand for themselves. Row 0 adds up to 1 + 1 + 63 + 35 = 100.
  file.insert(file.end(), 35, 0x01);
  // Row 1: two runs of 63 in a line of 100; the rest of the second is not carried over.
  file.insert(file.end(), {0xFF, 0x09, 0xFF, 0x09});
  // The two runs of row 1 offer 126 bytes for 100 places. If the 26 left over were carried on, row
  // 2 would start with 09h instead of 0Ah.
  file.insert(file.end(), 100, 0x0A);
  add_trailer(file);
  ASSERT_EQ(load(file), 0);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  std::vector<uint8_t> row0 = {0x05, 0x06};
  row0.insert(row0.end(), 63, 0x07);
  row0.insert(row0.end(), 35, 0x01);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin(), pixels.begin() + 100), row0);
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 320, pixels.begin() + 420), std::vector<uint8_t>(100, 0x09));
  EXPECT_EQ(std::vector<uint8_t>(pixels.begin() + 640, pixels.begin() + 740), std::vector<uint8_t>(100, 0x0A));
  EXPECT_EQ(pixels[100], 15);
  // The trailer's colours as they are stored.
  EXPECT_EQ(PictureLoads::palette()[2].red, 2);
  EXPECT_EQ(PictureLoads::palette()[2].green, 0xFD);
  EXPECT_EQ(PictureLoads::palette()[2].blue, 6);
}

TEST_F(PcxPicture, AFileCutOffInItsPictureGivesColourZeroRowsAndLoads) {
  const Bytes whole = convert("ppmtopcx", test_ppm(320, 200, 16));
  // Keeps the whole header and half of the data behind it.
  const Bytes cut(whole.begin(), whole.begin() + long(128 + (whole.size() - 128) / 2));
  ASSERT_EQ(load(whole), 0);
  const std::vector<uint8_t> full = PictureLoads::pixels();
  ASSERT_EQ(load(cut), 0);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  int first_short = 0;
  // Counts the leading rows that match the complete picture.
  while (first_short < 200 && std::equal(pixels.begin() + first_short * 320, pixels.begin() + first_short * 320 + 320,
                                         full.begin() + first_short * 320))
    ++first_short;
  // Rows of this pattern pack to similar lengths, so half of the data should reach about row 100;
  // the bounds leave room for differences.
  EXPECT_GT(first_short, 80);
  EXPECT_LT(first_short, 120);
  // The check starts one row after the first differing one, because that row may still hold pixels
  // decoded before the data ran out.
  for (size_t at = size_t(first_short + 1) * 320; at < 64000; ++at) ASSERT_EQ(pixels[at], 0) << at;
}

TEST_F(PcxPicture, AHeaderOf255PlanesOf65535BytesEndsWithTheFile) {
  // Read literally, this header asks for 255 * 65535 = 16711425 bytes for a single row, so the
  // load is practical only if it stops decoding once the file has ended.
  Bytes file = pcx_header(1, 255, 320, 200, 0xFFFF);
  // All four bytes are below C0h, so none of them starts a run.
  file.insert(file.end(), {0x12, 0x34, 0x56, 0x78});
  ASSERT_EQ(load(file), 0);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  // Plane 0 of row 0 holds the four bytes; everything else is 0.
  std::vector<uint8_t> expected(64000, 0);
  const uint8_t bytes[4] = {0x12, 0x34, 0x56, 0x78};
  // The leftmost pixel is the top bit of its byte: x = 3 takes bit 4 of 12h, which is 1.
  for (int x = 0; x < 32; ++x) expected[size_t(x)] = (bytes[x / 8] >> (7 - x % 8)) & 1;
  EXPECT_EQ(pixels, expected);
  EXPECT_EQ(loads.request->planes, 255);
}

TEST_F(PcxPicture, TenOneBitPlanesCombineTheirFirstEight) {
  // Pixel x of row y has the ten bits (37x + 11y) mod 1024, one in each plane.
  auto value = [](int x, int y) { return (x * 37 + y * 11) & 0x3FF; };
  // Two bytes a line for each plane hold the 16 pixels; the planes of a row follow one another in
  // the file.
  Bytes file = pcx_header(1, 10, 16, 2, 2);
  for (int y = 0; y < 2; ++y)
    for (int p = 0; p < 10; ++p)
      for (int byte = 0; byte < 2; ++byte) {
        uint8_t bits = 0;
        // Collects bit p of eight neighbouring pixels, the leftmost ending up in the top bit.
        for (int i = 0; i < 8; ++i) bits = uint8_t(bits << 1 | (value(byte * 8 + i, y) >> p & 1));
        if (bits >= 0xC0) file.push_back(0xC1);  // a byte that looks like a run is written as one
        file.push_back(bits);
      }
  PictureLoads::fill_palette(0x31);
  ASSERT_EQ(load(file), 0);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  // Planes 8 and 9 must have no effect: pixel (7, 0) has the value 259, or 103h, and shows as 3.
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 16; ++x) ASSERT_EQ(pixels[size_t(y) * 320 + x], value(x, y) & 0xFF) << x << "," << y;
  EXPECT_EQ(PictureLoads::palette()[15].red, 15 * 16);  // 16 colours of the header
  EXPECT_EQ(PictureLoads::palette()[16].red, 0);
}

TEST_F(PcxPicture, OtherSinglePlaneDepthsLeaveTheirKeptPixelsColourZero) {
  // The picture is 100 pixels wide but has only 40 bytes a line, so pixel 39 of a row is the last
  // one written and pixel 40 keeps colour 15.
  Bytes file = pcx_header(3, 1, 100, 4, 40);
  file.insert(file.end(), 4 * 40, 0x2A);
  PictureLoads::fill_palette(0x31);
  ASSERT_EQ(load(file), 0);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  for (int y = 0; y < 4; ++y) {
    EXPECT_EQ(pixels[size_t(y) * 320 + 39], 0) << y;
    EXPECT_EQ(pixels[size_t(y) * 320 + 40], 15) << y;
  }
  // Eight colours of the header, then zeros.
  EXPECT_EQ(PictureLoads::palette()[7].red, 7 * 16);
  EXPECT_EQ(PictureLoads::palette()[7].blue, 255 - 7);
  EXPECT_EQ(PictureLoads::palette()[8].red, 0);
}

TEST_F(PcxPicture, RefusalsAndTheirResults) {
  struct Case {
    const char* what;
    Bytes file;
    int result;
  };
  const Bytes eight = convert("ppmtopcx -8bit", test_ppm(37, 11, 256));
  // Copies the valid 8-bit file and changes one byte, so each such case differs from a loadable
  // picture in a single place.
  auto patched = [&](size_t at, uint8_t value) {
    Bytes f = eight;
    f[at] = value;
    return f;
  };
  // Removes the mark and the 256 colours, leaving the header and data intact.
  const Bytes without_trailer(eight.begin(), eight.end() - 769);
  // The short header has 67 bytes, one fewer than the loader reads. In the version 3 case the
  // trailer is present and intact, yet the result is still the missing palette.
  const std::vector<Case> cases = {
      {"24 bits", convert("ppmtopcx -24bit", test_ppm(37, 11, 256)), kPcxRefused},
      {"version 4", patched(1, 4), kPcxRefused},
      {"encoding 0", patched(2, 0), kPcxRefused},
      {"another maker", patched(0, 0x0B), kPcxRefused},
      {"2 bits in 2 planes", pcx_header(2, 2, 16, 2, 4), kPcxRefused},
      {"a short header", Bytes(eight.begin(), eight.begin() + 67), kPcxRefused},
      {"a bad trailer byte", patched(eight.size() - 769, 0x0B), kPcxNoPalette},
      {"no trailer", without_trailer, kPcxNoPalette},
      {"version 3 with 8 bits", patched(1, 3), kPcxNoPalette},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    PictureLoads::fill_palette(0x31);
    // The hook would fill the frame with 15, so finding 5Ah afterwards shows that the refusal came
    // before the hook as well as before any pixel.
    far_fill(player_data().display.blocks.segments[0], 0, kFrameBytes, 0x5A);
    EXPECT_EQ(load(c.file), c.result);
    EXPECT_EQ(PictureLoads::palette()[0].red, 0x31);
    EXPECT_EQ(PictureLoads::pixels()[0], 0x5A);
    EXPECT_EQ(player_data().pcx.header_buffer, 0);
  }
}

TEST_F(PcxPicture, TheHookAndTheMemoryForTheRows) {
  const Bytes file = convert("ppmtopcx -8bit", test_ppm(37, 11, 256));
  // Compared again after the refused and the header-only loads, to show that neither kept any DOS
  // memory.
  const uint16_t before = testing::largest_free_paragraphs();
  // A refusing hook: result 1, the palette already the picture's.
  testing::hook_call.answer = 1;
  PictureLoads::fill_palette(0x31);
  EXPECT_EQ(load(file), kPcxRefused);
  // Skips the mark and points at the first of the 256 colours.
  const uint8_t* trailer = &file[file.size() - 768];
  for (int i : {0, 1, 255}) {
    EXPECT_EQ(PictureLoads::palette()[i].red, trailer[3 * i]);
    EXPECT_EQ(PictureLoads::palette()[i].blue, trailer[3 * i + 2]);
  }
  // The answer lives outside the fixture, so a 1 left here would make the hook refuse later loads
  // too.
  testing::hook_call.answer = 0;
  // Without a hook only the header and the palette are read.
  far_fill(player_data().display.blocks.segments[0], 0, kFrameBytes, 0x5A);
  EXPECT_EQ(load(file, nullptr), kPcxLoaded);
  EXPECT_EQ(PictureLoads::pixels()[0], 0x5A);
  EXPECT_EQ(testing::largest_free_paragraphs(), before);

  // With no DOS memory left for the rows: result 2, nothing read.
  while (const uint16_t largest = testing::largest_free_paragraphs()) {
    // DOS function 48h allocates BX paragraphs. Taking the largest free block again and again uses
    // up every fragment, so the loop ends only when nothing is left.
    pc::Regs r;
    r.ax = 0x4800;
    r.bx = largest;
    pc::intr(0x21, r);
    ASSERT_FALSE(r.carry());
  }
  EXPECT_EQ(load(file), kPcxNoMemory);
  // Colour 15 also shows the order of steps: the hook runs before the memory for the rows is
  // requested.
  EXPECT_EQ(PictureLoads::pixels()[0], 15);  // the hook's fill, no pixel
  EXPECT_EQ(player_data().pcx.header_buffer, 0);
}

TEST(PcxPictureFuzzCorpus, MalformedAndRandomFilesKeepTheLoadersPromises) {
  // One machine and one set of loads serve all files, so anything a load fails to give back can
  // also show in a later one.
  testing::PlayerMachine pc;
  PictureLoads loads;
  media::IndexedImage image;
  image.width = 45;
  image.height = 7;
  for (int i = 0; i < 45 * 7; ++i) image.pixels.push_back(uint8_t(i * 13));
  for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i), uint8_t(i * 5), uint8_t(i * 9)};
  std::vector<Bytes> seeds;
  for (const media::PcxOptions& o : {media::PcxOptions{}, media::PcxOptions{.bits = 1, .planes = 4},
                                     media::PcxOptions{.bits = 2}, media::PcxOptions{.bits = 4},
                                     media::PcxOptions{.bits = 1, .planes = 1}})
    seeds.push_back(media::write_pcx(image, o));
  // The undamaged seeds are checked too, along with the extreme headers and the damaged copies.
  std::vector<Bytes> files = seeds;
  // Extreme headers: 255 planes of 65535 bytes, a height of 65535, widths that wrap, no planes.
  for (const Bytes& h : {pcx_header(1, 255, 320, 200, 0xFFFF), pcx_header(8, 1, 320, 0xFFFF, 320),
                         pcx_header(8, 1, 0, 0, 0), pcx_header(1, 0, 320, 200, 40), pcx_header(4, 1, 999, 3, 0xFFFF)}) {
    Bytes f = h;
    // A run of 63, a C0h pair and one plain byte: far less data than most of these headers ask
    // for, followed by a valid trailer so that the 8-bit ones get past the palette check.
    f.insert(f.end(), {0xFF, 0x07, 0xC0, 0x01, 0x02});
    add_trailer(f);
    files.push_back(f);
  }
  for (const Bytes& f : testing::damaged_copies(seeds, 80, 19, 128)) files.push_back(f);
  // The file's size also decides how it is loaded: check_pcx_picture passes no hook when the size
  // is a multiple of 3, so those files exercise only the header and palette. A failure does not
  // stop the loop, and its index identifies the file.
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(check_pcx_picture(pc, loads, files[i].data(), files[i].size()), "") << "file " << i;
}

}  // namespace
}  // namespace play
