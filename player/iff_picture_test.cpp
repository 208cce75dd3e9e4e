// The IFF picture loader in-process: ILBM pictures of netpbm's ppmtoilbm and of the fixture
// writer against ilbmtoppm, PBM pictures against ffmpeg, the palette, request and colour
// ranges the loader hands over, and its refusals with their messages.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "player/failures.h"
#include "player/picture_testing.h"
#include "player/play_list.h"
#include "player/player_testing.h"
#include "tools/media/iff_writer.h"
#include "tools/media/oracles.h"

namespace play {

// Loads whole picture files built in memory and checks what the loader leaves in the frame, the
// palette, the request and the range table, against outside decoders or against values worked out
// from the image formula. Files start as a test_image, pass through ppm_of and a netpbm converter
// or through write_iff, may be patched at an offset from chunk_at, and reach the loader through
// the fixture's load. The result of a load is kept until it is taken, and taking clears it, so one
// load yields its message once. The row decoders and pack_colour are also called directly. The
// last test runs check_iff_picture, declared here outside the unnamed namespace so that it links
// to the definition in play.
std::string check_iff_picture(testing::PlayerMachine& pc, testing::PictureLoads& loads, const uint8_t* data,
                              size_t size);

namespace {

using media::Bytes;
using media::IndexedImage;
using testing::Loader;
using testing::PictureLoads;

// A picture whose neighbouring pixels differ in every bit plane, with `colours` colours of
// distinct components.
IndexedImage test_image(int width, int height, int colours) {
  // The palette has 256 entries whatever `colours` is; only the pixel values are limited. The
  // factors 53, 29 and 101 are odd, so no two entries share a red, a green or a blue value modulo
  // 256, and a wrong index shows up as a wrong colour. Entry 1 is (70, 226, 45).
  IndexedImage image;
  image.width = uint16_t(width);
  image.height = uint16_t(height);
  image.pixels.resize(size_t(width) * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) image.pixels[size_t(y) * width + x] = uint8_t((x * 7 + y * 3 + x / 9) % colours);
  for (int i = 0; i < 256; ++i)
    image.palette[size_t(i)] = {uint8_t(i * 53 + 17), uint8_t(255 - i * 29), uint8_t(i * 101 + 200)};
  return image;
}

// A binary PPM: a text header, then three bytes a pixel. The indices are lost here, so a converter
// chooses its own palette and its output can be compared by colour only, not by pixel value.
Bytes ppm_of(const IndexedImage& image) {
  std::string head = "P6\n" + std::to_string(image.width) + " " + std::to_string(image.height) + "\n255\n";
  Bytes ppm(head.begin(), head.end());
  for (uint8_t p : image.pixels) {
    const vun::Rgb8 c = image.palette[p];
    ppm.insert(ppm.end(), {c.red, c.green, c.blue});
  }
  return ppm;
}

// A netpbm converter's output for `input`.
Bytes netpbm(const std::string& command, const Bytes& input) {
  // The converter reads its input from a file in this directory. Its error output is discarded; a
  // non-zero exit status fails the test, but whatever was printed is still returned and the caller
  // goes on with it.
  media::oracles::TempDir dir;
  dir.write("in", input);
  int status = 0;
  const std::string out = media::oracles::run(command + " '" + dir.path("in") + "' 2>/dev/null", &status);
  EXPECT_EQ(status, 0) << command;
  return Bytes(out.begin(), out.end());
}

// The offset of the first chunk with this id inside the form (its header), or 0.
size_t chunk_at(const Bytes& file, const std::string& id) {
  // The first chunk follows the form's 12 bytes: its id, size and type. A chunk takes 8 bytes of
  // header, its data and a pad byte when the size is odd: a 20-byte chunk at 12 puts the next at
  // 40, and so does a 19-byte one. As the form itself starts at 0, 0 can stand for "not found";
  // callers that add 8 to reach the data rely on the chunk being there.
  for (size_t at = 12; at + 8 <= file.size();) {
    if (std::string(file.begin() + long(at), file.begin() + long(at) + 4) == id) return at;
    const uint32_t size = uint32_t(file[at + 4]) << 24 | file[at + 5] << 16 | file[at + 6] << 8 | file[at + 7];
    at += 8 + size + (size & 1);
  }
  return 0;
}

// Appends a chunk to the form and corrects the form's size.
void append_chunk(Bytes& file, const std::string& id, const Bytes& data) {
  // The chunk's own size leaves out the pad byte, but the form's size counts it. The form size at
  // offset 4 is set last, from the finished file less the 8 bytes of id and size.
  media::put_text(file, id);
  media::put_be32(file, uint32_t(data.size()));
  file.insert(file.end(), data.begin(), data.end());
  if (data.size() % 2) file.push_back(0);
  media::set_be32(file, 4, uint32_t(file.size() - 8));
}

// Results are zero or negative, so the negated value indexes the message table; the range check
// keeps other values out of it. The call takes the result: a second call after the same load sees
// 0. Where it is streamed into an assertion it runs only when that assertion fails.
const char* message_of_kept_result() {
  const IffResult kept = take_iff_result();
  return kept <= 0 && kept >= -9 ? iff_messages[-kept] : "(not a result)";
}

// The machine is declared before the loads, so it is built first and destroyed last. Tests of the
// fixture start with both already built, which is why a test that must prepare something before
// the machine exists cannot use it.
struct IffPicture : ::testing::Test {
  testing::PlayerMachine pc;
  PictureLoads loads;

  // Puts the file under a fixed name, replacing the one from the load before, so a test can load
  // several files in turn. Returns 0 or 1 as load_iff_picture does; the reason for a 1 is in the
  // kept result.
  int load(const Bytes& file, PictureHook hook = testing::fill_hook, bool with_palette = true) {
    pc.put_file("PIC.LBM", std::string(file.begin(), file.end()));
    return loads.load("PIC.LBM", Loader::iff, hook, with_palette);
  }

  // The loaded picture shows as the oracle's colours at the DAC's six bits a component.
  void expect_like_oracle(const media::oracles::Pnm& oracle) {
    // Only the top left 320 by 200 pixels reach the bitmap, so the comparison stops there for
    // larger pictures.
    const std::vector<uint8_t> pixels = PictureLoads::pixels();
    const PaletteEntry* palette = PictureLoads::palette();
    int wrong = 0;
    for (int y = 0; y < std::min(oracle.height, 200); ++y)
      for (int x = 0; x < std::min(oracle.width, 320); ++x) {
        const PaletteEntry c = palette[pixels[size_t(y) * 320 + x]];
        // Dropping two bits a component hides the loader's widening: it stores 4 as 7 and 3 as 0,
        // and after the shift both sides give 1 and 0.
        const uint32_t ours = uint32_t(c.red >> 2) << 16 | (c.green >> 2) << 8 | (c.blue >> 2);
        const uint32_t rgb = oracle.rgb(x, y);
        const uint32_t theirs = (rgb >> 18 & 63) << 16 | (rgb >> 10 & 63) << 8 | (rgb >> 2 & 63);
        // The count rises only on a mismatch, and only the first five are reported, so a wholly
        // wrong picture does not flood the log. Five reports or one, the test has failed.
        if (ours != theirs && wrong++ < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
  }

  // Both decoders get the same bytes. A failed ASSERT here leaves only this helper, so the calling
  // loop still goes on to its next case.
  void expect_like_ilbmtoppm(const Bytes& file) {
    media::oracles::Pnm oracle;
    std::string error;
    ASSERT_TRUE(media::oracles::netpbm_decode("ilbmtoppm", file, oracle, error)) << error;
    ASSERT_EQ(load(file), 0) << message_of_kept_result();
    expect_like_oracle(oracle);
  }
};

// The cases vary the plane count, the row coding and the padding. With 9 planes the ninth is read
// to keep the rows in step but adds nothing to the pixel; a mask plane is likewise read and
// dropped, so 5 planes and a mask make 6 coded rows a line. A width of 37 needs 6 bytes a plane
// row, as rows are rounded up to 16 pixels.
TEST_F(IffPicture, IlbmPicturesShowAsIlbmtoppmDecodesThem) {
  struct Case {
    const char* what;
    Bytes file;
  };
  media::IffOptions masked;
  masked.planes = 5;
  masked.mask = true;
  masked.transparent = 3;
  media::IffOptions odd_cmap;
  odd_cmap.planes = 3;
  // A CMAP of 21 bytes gives 21 / 3 = 7 colours; the reader must still step over the pad byte to
  // find the next chunk.
  odd_cmap.cmap_colours = 7;  // 21 bytes and a pad byte
  const std::vector<Case> cases = {
      {"8 colours", netpbm("ppmtoilbm -maxplanes 8", ppm_of(test_image(37, 11, 8)))},
      {"raw rows", netpbm("ppmtoilbm -maxplanes 8 -nocompress", ppm_of(test_image(53, 17, 8)))},
      {"4 planes", netpbm("ppmtoilbm -maxplanes 8", ppm_of(test_image(66, 9, 16)))},
      {"9 planes", netpbm("ppmtoilbm -fixplanes 9", ppm_of(test_image(40, 12, 16)))},
      {"1 plane", netpbm("ppmtoilbm -maxplanes 8", ppm_of(test_image(45, 7, 2)))},
      {"a 640x400 picture of 256 colours", netpbm("ppmtoilbm -maxplanes 8", ppm_of(test_image(640, 400, 256)))},
      {"masked, 5 planes", media::write_iff(test_image(61, 13, 32), masked)},
      {"an odd CMAP", media::write_iff(test_image(29, 5, 7), odd_cmap)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    expect_like_ilbmtoppm(c.file);
  }
}

// The picture has four times the pixels of the frame. Rows are cut at the bitmap's height and
// columns at its bytes a row, and a marker value behind the frame shows any byte written too far.
TEST_F(IffPicture, AFullSizePictureStaysInsideTheFrame) {
  const uint16_t block = player_data().display.blocks.segments[0];
  far_fill(block, 0, kBlockBytes, 0xEE);
  const Bytes file = media::write_iff(test_image(640, 400, 256), {});
  ASSERT_EQ(load(file), 0);
  const std::vector<uint8_t> frame = PictureLoads::pixels();
  EXPECT_EQ(frame[0], test_image(640, 400, 256).at(0, 0));
  for (uint32_t at = kFrameBytes; at < kBlockBytes; ++at) ASSERT_EQ(pc::peek8(block, uint16_t(at)), 0xEE) << at;
  EXPECT_EQ(testing::hook_call.calls, 1);
  // The hook is told the size in the header, not the part that fits the bitmap.
  EXPECT_EQ(testing::hook_call.size.width, 640);
  EXPECT_EQ(testing::hook_call.size.height, 400);
}

// Plane rows are whole 16-bit words, so 100 pixels are stored as 112, and the loader converts all
// 112 instead of stopping at the picture's width. What lies in the padding therefore becomes
// visible.
TEST_F(IffPicture, ANarrowIlbmWritesItsPadBitsOverTheTransparentColour) {
  const IndexedImage image = test_image(100, 20, 16);
  media::IffOptions options;
  options.planes = 4;
  // Raw rows keep a fixed length, so plane row n starts at n * 14 and can be patched in place;
  // ByteRun1 rows would vary in length.
  options.compress = false;
  options.transparent = 0x0109;  // its low byte counts
  Bytes file = media::write_iff(image, options);
  // Rows of 14 bytes a plane: set the 12 pad bits after pixel 99 in every plane row.
  const size_t body = chunk_at(file, "BODY") + 8;
  for (int row = 0; row < 20 * 4; ++row) {
    // Byte 12 holds pixels 96 to 103, so its low four bits are pixels 100 to 103; byte 13 holds
    // 104 to 111.
    file[body + size_t(row) * 14 + 12] |= 0x0F;
    file[body + size_t(row) * 14 + 13] = 0xFF;
  }
  ASSERT_EQ(load(file), 0) << message_of_kept_result();
  EXPECT_EQ(testing::hook_call.transparent_colour, 9);
  EXPECT_EQ(loads.request->transparent_colour, 9);
  const std::vector<uint8_t> pixels = PictureLoads::pixels();
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      // Outside the 112 by 20 pixels written, the colour the hook filled in remains. In the
      // padding all four planes have their bit set, which gives 1 + 2 + 4 + 8 = 15.
      const int expected = y >= 20 || x >= 112 ? 9 : x >= 100 ? 15 : image.at(x, y);
      ASSERT_EQ(pixels[size_t(y) * 320 + x], expected) << x << "," << y;
    }
}

// The working palette is both what read_body sends to the DAC and where the CMAP is copied after
// the form ends. At the time of the hook it still holds the earlier colours, even though the CMAP
// has been read. A TINY chunk before the BODY suppresses the sending, so the DAC keeps what was
// put there beforehand.
TEST_F(IffPicture, TheBodySendsThePreviousPaletteBeforeTheHookUnlessATinyCameFirst) {
  PaletteEntry other[kColourCount];
  for (int i = 0; i < kColourCount; ++i) other[i] = {uint8_t(i), uint8_t(i), uint8_t(i), 0};
  for (bool tiny : {false, true}) {
    SCOPED_TRACE(tiny ? "with TINY" : "without TINY");
    // Both palettes are set again on each pass, because the load before has changed the working
    // palette and may have changed the DAC.
    set_palette(other);  // on the DAC
    PictureLoads::fill_palette(0x64);  // the previous item's palette
    media::IffOptions options;
    options.tiny = tiny;
    ASSERT_EQ(load(media::write_iff(test_image(30, 10, 256), options)), 0);
    const uint8_t expected = 0x64 >> 2;
    // The DAC copy has three six-bit components a colour: index 3 * 200 is the red of colour 200,
    // and 3 * 7 + 1 the green of colour 7. The expected values are 0x64 >> 2 = 25 without a TINY,
    // and 50 and 1 with one.
    EXPECT_EQ(testing::hook_call.dac[3 * 200], tiny ? 200 >> 2 : expected);
    EXPECT_EQ(testing::hook_call.dac[3 * 7 + 1], tiny ? 7 >> 2 : expected);
    // The CMAP goes to the palette destination, not to the DAC.
    EXPECT_EQ(PictureLoads::palette()[1].red, uint8_t(70 | 3));
  }
}

TEST_F(IffPicture, ThePaletteDestinationChangesOnlyAfterAWholeFormAndOnlyInTheCmapsEntries) {
  ASSERT_EQ(load(media::write_iff(test_image(30, 10, 256), {})), 0);
  // This is a copy, since palette() points at the live entries and the later loads write to them.
  // Its red is 100 * 53 + 17 = 5317, which is 197 in a byte and 199 with the two low bits set.
  const PaletteEntry first_100 = PictureLoads::palette()[100];
  EXPECT_EQ(first_100.red, uint8_t((100 * 53 + 17) | 3));
  EXPECT_EQ(first_100.green, uint8_t((255 - 100 * 29) | 3));
  EXPECT_EQ(first_100.zero, 0);

  // A CMAP of other colours in a form whose body fails leaves the destination as it was.
  IndexedImage other = test_image(30, 10, 256);
  // All three components are below 4, so the loader stores them as 0. A palette wrongly taken from
  // this file would show as black.
  for (auto& c : other.palette) c = {1, 2, 3};
  Bytes broken = media::write_iff(other, {});
  broken[chunk_at(broken, "BODY") + 8] = 0x7F;  // 128 literal bytes in a row of 4
  const std::vector<uint8_t> before(reinterpret_cast<const uint8_t*>(PictureLoads::palette()),
                                    reinterpret_cast<const uint8_t*>(PictureLoads::palette() + kColourCount));
  // The CMAP comes before the BODY and is read without trouble, but into the loader's own table.
  // It is copied to the destination only when the form ends as finished, which the bad first row
  // prevents.
  EXPECT_EQ(load(broken), 1);
  EXPECT_STREQ(message_of_kept_result(), "Bad IFF Form");
  EXPECT_EQ(std::memcmp(before.data(), PictureLoads::palette(), before.size()), 0);

  // 32 colours replace entries 0-31; 32-255 keep the previous picture's.
  media::IffOptions small;
  small.planes = 5;
  small.cmap_colours = 32;
  ASSERT_EQ(load(media::write_iff(other, small)), 0);
  EXPECT_EQ(PictureLoads::palette()[31].red, 0);  // 1 is below 4
  EXPECT_EQ(PictureLoads::palette()[31].blue, 0);
  EXPECT_EQ(PictureLoads::palette()[32].red, uint8_t((32 * 53 + 17) | 3));
  EXPECT_EQ(PictureLoads::palette()[100].red, first_100.red);

  // Without a palette destination nothing is copied.
  PictureLoads::fill_palette(0x44);
  ASSERT_EQ(load(media::write_iff(test_image(30, 10, 256), {}), testing::fill_hook, false), 0);
  EXPECT_EQ(PictureLoads::palette()[100].red, 0x44);
}

// Values below 4 become 0 and others get their two low bits set, so 3 gives 0 and 4 gives 7.
// Testing one component at a time shows that each lands in its own byte and leaves the others 0.
// The index argument, 9 here, has no effect on the result.
TEST_F(IffPicture, CmapComponentsKeepTheirTopSixBits) {
  struct Case {
    uint8_t in, out;
  };
  for (const Case& c : {Case{0, 0}, Case{3, 0}, Case{4, 7}, Case{0x80, 0x83}, Case{254, 255}, Case{255, 255}}) {
    SCOPED_TRACE(int(c.in));
    EXPECT_EQ(pack_colour(c.in, 0, 0, 9), uint32_t(c.out) << 16);
    EXPECT_EQ(pack_colour(0, c.in, 0, 9), uint32_t(c.out) << 8);
    EXPECT_EQ(pack_colour(0, 0, c.in, 9), uint32_t(c.out));
  }
}

// PBM stores one index a byte and ffmpeg returns indices too, so the pixel values are compared
// directly, without the palette. At an even width a row has no pad byte; 320 also fills the
// bitmap's row exactly, while 38 leaves the rest of it to the hook.
TEST_F(IffPicture, PbmPicturesShowAsFfmpegDecodesThemAtEvenWidths) {
  for (int width : {38, 320}) {
    for (bool compress : {true, false}) {
      SCOPED_TRACE(std::to_string(width) + (compress ? " ByteRun1" : " raw"));
      const IndexedImage image = test_image(width, 9, 256);
      media::IffOptions options;
      options.pbm = true;
      options.compress = compress;
      const Bytes file = media::write_iff(image, options);
      std::vector<Bytes> frames;
      std::string error;
      ASSERT_TRUE(media::oracles::ffmpeg_pal8_frames(file, "lbm", size_t(width) * 9, frames, error)) << error;
      ASSERT_EQ(frames.size(), 1u);
      ASSERT_EQ(load(file), 0) << message_of_kept_result();
      const std::vector<uint8_t> pixels = PictureLoads::pixels();
      for (int y = 0; y < 9; ++y)
        for (int x = 0; x < width; ++x)
          ASSERT_EQ(pixels[size_t(y) * 320 + x], frames[0][size_t(y) * width + x]) << x << "," << y;
      EXPECT_EQ(loads.request->planes, 8);
    }
  }
}

// A row is W + 1 with the lowest bit cleared, and as many of its bytes are copied as the bitmap's
// row holds. Nothing separates the pad byte from the pixels, so it is shown if it falls within the
// first 320 columns.
TEST_F(IffPicture, PbmRowsOfOddWidthsCarryAPadByte) {
  // 319 wide: rows of 320 bytes, the pad byte shown as pixel 319. 321 wide: rows of 322
  // bytes of which 320 reach the bitmap.
  for (int width : {319, 321}) {
    SCOPED_TRACE(width);
    const IndexedImage image = test_image(width, 200, 256);
    media::IffOptions options;
    options.pbm = true;
    options.compress = false;
    Bytes file = media::write_iff(image, options);
    const size_t body = chunk_at(file, "BODY") + 8, row_bytes = size_t(width + 1) & ~size_t(1);
    // The last byte of a row is the pad: column 319 at width 319, but column 321 at width 321,
    // which is cut off along with the real pixel 320.
    for (int y = 0; y < 200; ++y) file[body + y * row_bytes + row_bytes - 1] = 0xAB;
    ASSERT_EQ(load(file), 0) << message_of_kept_result();
    const std::vector<uint8_t> pixels = PictureLoads::pixels();
    for (int y = 0; y < 200; ++y)
      for (int x = 0; x < 320; ++x)
        ASSERT_EQ(pixels[size_t(y) * 320 + x], x < width ? image.at(x, y) : 0xAB) << x << "," << y;
  }
}

TEST_F(IffPicture, TheRequestTakesTheHeaderHotSpotAndColourRanges) {
  media::IffOptions options;
  options.grab = std::make_pair(uint16_t(0x1234), uint16_t(7));
  // A cycle is given as rate, flags, low, high. The first two rates sit on either side of the
  // limit of 4915, and 65535 is one whose scaled value, 218450, would not fit 16 bits. The loop
  // below brings the list to 17, one more than the table holds.
  options.cycles = {{4914, 1, 20, 10}, {4915, 2, 3, 9}, {65535, 0, 5, 5}};
  for (int i = 3; i < 17; ++i) options.cycles.push_back({uint16_t(100 + i), 1, uint8_t(i), uint8_t(i + 1)});
  options.page_width = 640;
  options.page_height = 480;
  Bytes file = media::write_iff(test_image(50, 30, 32), options);
  // A range after the BODY is never read.
  append_chunk(file, "CRNG", {0, 0, 0x40, 0, 0, 1, 1, 2});
  ASSERT_EQ(load(file), 0) << message_of_kept_result();
  const PictureRequest& r = *loads.request;
  EXPECT_EQ(+r.flags, kRequestColours | kRequestHotSpot);
  EXPECT_EQ(r.hot_x, 0x1234);
  EXPECT_EQ(r.hot_y, 7);
  EXPECT_EQ(r.width, 50);
  EXPECT_EQ(r.height, 30);
  EXPECT_EQ(r.planes, 8);
  EXPECT_EQ(r.x_aspect, 5);
  EXPECT_EQ(r.y_aspect, 6);
  EXPECT_EQ(r.page_width, 640);
  EXPECT_EQ(r.page_height, 480);
  const CycleRange* ranges = loads.ranges;
  // Below the limit the rate is scaled and truncated; 4915 would come out as 16383, so the limit
  // is what raises it to a full 16384. Low and high are exchanged when they arrive in the wrong
  // order.
  EXPECT_EQ(ranges[0].rate, 16380);  // 4914 * 60 / 18
  EXPECT_EQ(ranges[0].low, 10);      // swapped
  EXPECT_EQ(ranges[0].high, 20);
  EXPECT_EQ(ranges[0].flags, 1);
  EXPECT_EQ(ranges[1].rate, 16384);
  EXPECT_EQ(ranges[1].flags, 2);
  EXPECT_EQ(ranges[1].low, 3);
  EXPECT_EQ(ranges[1].high, 9);
  EXPECT_EQ(ranges[2].rate, 16384);
  EXPECT_EQ(ranges[3].rate, 103 * 60 / 18);
  EXPECT_EQ(ranges[15].low, 15);
  // The seventeenth range is skipped, and so is the one after the BODY.
  EXPECT_EQ(ranges[16].rate, 0);
  EXPECT_EQ(ranges[16].low, 0);

  // Without a GRAB the hot spot is 0; without a table no range is read.
  loads.reset_request();
  // A stale value that the load has to clear: load_iff_picture zeroes the hot spot before it reads
  // anything.
  loads.request->hot_x = 5;
  loads.request->cycle_ranges = 0;
  ASSERT_EQ(load(media::write_iff(test_image(50, 30, 32), {})), 0);
  EXPECT_EQ(loads.request->hot_x, 0);
  EXPECT_EQ(+loads.request->flags, kRequestColours);
  EXPECT_EQ(loads.ranges[0].rate, 0);
}

// The chunk goes straight into the caller's block and its words are then turned from big-endian to
// the machine's order, so 12h 34h arrives as 34h 12h. The block comes from crt::malloc because the
// request names it by a reference into the data segment.
TEST_F(IffPicture, ASettingsBlockReceivesTheDppsChunkWhenOneIsNamed) {
  media::IffOptions options;
  Bytes dpps(110, 0);
  dpps[0] = 0x12;
  dpps[1] = 0x34;
  options.extra = {{"DPPS", dpps}};
  const Bytes file = media::write_iff(test_image(20, 4, 16), options);
  auto* block = static_cast<uint8_t*>(crt::malloc(kSettingsBlockBytes));
  // With the block filled with EEh, a 0 in byte 109 shows that the chunk was stored up to its last
  // byte.
  std::memset(block, 0xEE, kSettingsBlockBytes);
  loads.request->settings_block = near_ref(block, kSettingsBlockBytes);
  ASSERT_EQ(load(file), 0);
  EXPECT_EQ(block[0], 0x34);
  EXPECT_EQ(block[1], 0x12);
  EXPECT_EQ(block[109], 0);
  // The loader asks for the whole block at once, so a chunk of 100 bytes fails the load instead of
  // filling part of the block.
  options.extra = {{"DPPS", Bytes(100, 0)}};
  EXPECT_EQ(load(media::write_iff(test_image(20, 4, 16), options)), 1);
  EXPECT_STREQ(message_of_kept_result(), "Short IFF chunk");
}

// The messages separate the places where a load can stop: the body readers' limits, the structure
// of the form, the reader's own checks on sizes, and the outer id.
TEST_F(IffPicture, RefusalsAndTheirMessages) {
  struct Case {
    const char* what;
    Bytes file;
    const char* message;
  };
  const IndexedImage image = test_image(40, 6, 16);
  // The change runs after the plane count is set to 4, so a case can override it.
  auto written = [&](auto change) {
    media::IffOptions options;
    options.planes = 4;
    change(options);
    return media::write_iff(image, options);
  };
  // The file is taken by value, so the shared pictures stay intact. The offset counts from the
  // chunk's data; in a BMHD the width is at 0 and the compression at 10.
  auto patched = [&](Bytes file, const char* id, size_t offset, std::vector<uint8_t> bytes) {
    const size_t at = chunk_at(file, id) + 8 + offset;
    for (size_t i = 0; i < bytes.size(); ++i) file[at + i] = bytes[i];
    return file;
  };
  const Bytes plain = written([](media::IffOptions&) {});
  Bytes pbm_plain = written([](media::IffOptions& o) { o.pbm = true; });
  // A complete ILBM sits inside this form, but the outer type is neither ILBM nor PBM, and
  // handle_picture_form refuses it before it looks at the contents.
  Bytes anim = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'A', 'N', 'I', 'M'};
  anim.insert(anim.end(), plain.begin(), plain.end());
  media::set_be32(anim, 4, uint32_t(anim.size() - 8));
  Bytes short_bmhd = plain;
  short_bmhd[chunk_at(short_bmhd, "BMHD") + 7] = 18;  // 18 bytes, then two more taken as the next header
  Bytes body_first = {'F', 'O', 'R', 'M', 0, 0, 0, 0, 'I', 'L', 'B', 'M'};
  append_chunk(body_first, "BODY", Bytes(24, 0));
  append_chunk(body_first, "BMHD", Bytes(20, 0));
  Bytes raw_short = written([](media::IffOptions& o) { o.compress = false; });
  const size_t body = chunk_at(raw_short, "BODY");
  // Both sizes are corrected after the cut, so the file is well formed and only the rows are
  // short. Of 6 lines * 4 planes * 6 bytes = 144, 134 remain: 22 plane rows come out and the 23rd
  // finds 2 bytes. Cutting without the correction, as for the truncated file below, gives a
  // different message.
  raw_short.resize(raw_short.size() - 10);
  media::set_be32(raw_short, body + 4, uint32_t(raw_short.size() - body - 8));
  media::set_be32(raw_short, 4, uint32_t(raw_short.size() - 8));
  Bytes truncated = plain;
  truncated.resize(truncated.size() - 5);
  Bytes pcx = {0x0A, 5, 1, 8};
  pcx.resize(200, 0);
  Bytes odd_form = plain;
  // The right size is the file's length less 8, which is even; one less makes it odd.
  media::set_be32(odd_form, 4, uint32_t(odd_form.size() - 9));
  Bytes list = plain;
  list[0] = 'L', list[1] = 'I', list[2] = 'S', list[3] = 'T';

  // Several cases sit on a limit. At most 9 planes are read, so a mask is one too many beside 9
  // colour planes. Width 18F1h is 6385, which makes 800 bytes a row and at most 807 packed; twice
  // that is 1614, over the 1600 of the work buffer. The control byte F0h repeats 257 - 240 = 17
  // times in a row of 6.
  const std::vector<Case> cases = {
      {"a deep 24-plane picture", netpbm("ppmtoilbm -24force", ppm_of(image)), "Internal error while reading"},
      {"10 planes", written([](media::IffOptions& o) { o.planes = 10; }), "Internal error while reading"},
      {"9 planes and a mask", written([](media::IffOptions& o) { o.planes = 9, o.mask = true; }),
       "Internal error while reading"},
      {"compression 2", patched(plain, "BMHD", 10, {2}), "Internal error while reading"},
      {"an ILBM 65535 wide", patched(plain, "BMHD", 0, {0xFF, 0xFF}), "Internal error while reading"},
      {"a PBM 65535 wide", patched(pbm_plain, "BMHD", 0, {0xFF, 0xFF}), "Internal error while reading"},
      {"an ILBM of 800-byte rows", patched(plain, "BMHD", 0, {0x18, 0xF1}), "Internal error while reading"},
      {"only a colour map", netpbm("ppmtoilbm -cmaponly", ppm_of(image)), "Bad IFF Form"},
      {"FORM ANIM", anim, "Bad IFF Form"},
      {"a top-level LIST", list, "Bad IFF Form"},
      {"a BODY before the BMHD", body_first, "Bad IFF Form"},
      {"a ByteRun1 run past the row end", patched(plain, "BODY", 0, {0xF0}), "Bad IFF Form"},
      {"raw rows missing from the BODY", raw_short, "Bad IFF Form"},
      {"a truncated file", truncated, "Mangled IFF file"},
      {"an odd form size", odd_form, "Mangled IFF file"},
      {"a PCX picture", pcx, "Not an IFF file"},
      {"an 18-byte BMHD", short_bmhd, "Short IFF chunk"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.file.empty());
    EXPECT_EQ(load(c.file), 1);
    EXPECT_STREQ(message_of_kept_result(), c.message);
    EXPECT_EQ(take_iff_result(), 0);  // taken once
    // The read buffer must be released on the failing paths too, whatever stage the load had
    // reached.
    EXPECT_EQ(player_data().read_buffer.segment, 0);
  }
}

// A non-zero answer from the hook is reported as a mangled file, though the file is sound. Without
// a hook the load ends as finished at the BODY: the request and the palette are filled in, but no
// pixel is written.
TEST_F(IffPicture, TheHookCanRefuseAndWithoutOneNoBodyIsRead) {
  const Bytes file = media::write_iff(test_image(40, 6, 16), {});
  testing::hook_call.answer = 1;
  EXPECT_EQ(load(file), 1);
  EXPECT_STREQ(message_of_kept_result(), "Mangled IFF file");
  testing::hook_call.answer = 0;
  // A known value in the frame, since without a hook nothing fills it and it should come through
  // unchanged.
  far_fill(player_data().display.blocks.segments[0], 0, kFrameBytes, 0x5A);
  EXPECT_EQ(load(file, nullptr), 0);
  EXPECT_EQ(PictureLoads::pixels()[0], 0x5A);
  EXPECT_EQ(loads.request->width, 40);
  EXPECT_EQ(PictureLoads::palette()[1].green, uint8_t((255 - 29) | 3));
}

// Control bytes below 80h copy n + 1 bytes and those above it repeat the next byte 257 - n times:
// FFh gives 2, 81h gives 128. A code that would pass the end of the row or of the input is refused
// before any of its output is written.
TEST_F(IffPicture, ByteRun1Codes) {
  struct Case {
    const char* what;
    std::vector<uint8_t> input;
    int32_t wanted;
    int result;
    std::vector<uint8_t> output;
  };
  std::vector<uint8_t> literal = {0x7F};
  for (int i = 0; i < 128; ++i) literal.push_back(uint8_t(i));
  const std::vector<Case> cases = {
      {"80h codes nothing", {0x80, 0x00, 0x05}, 1, 0, {0x05}},
      {"FFh repeats twice", {0xFF, 0x42}, 2, 0, {0x42, 0x42}},
      {"81h repeats 128 times", {0x81, 0x07}, 128, 0, std::vector<uint8_t>(128, 7)},
      {"7Fh copies 128", literal, 128, 0, std::vector<uint8_t>(literal.begin() + 1, literal.end())},
      {"a run of 3 with 2 wanted", {0xFE, 0x01}, 2, 1, {}},
      {"a literal past the row", {0x02, 1, 2, 3}, 2, 1, {}},
      {"a literal's bytes missing", {0x03, 1, 2}, 4, 1, {}},
      {"a run's byte missing", {0xFE}, 3, 1, {}},
      {"no control byte", {}, 1, 1, {}},
      {"nothing wanted", {}, 0, 0, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> out(200, 0xEE);
    const uint8_t* in = c.input.data();
    uint8_t* to = out.data();
    EXPECT_EQ(unpack_byterun1(in, to, int32_t(c.input.size()), c.wanted), c.result);
    if (c.result == 0) {
      // The output's length is taken from how far the position moved, so both the bytes and the
      // advance are checked.
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + (to - out.data())), c.output);
      EXPECT_EQ(in, c.input.data() + c.input.size());
    }
    // This holds for refusals as well: the position must not go beyond the wanted bytes, since the
    // caller's row buffer has no more room.
    EXPECT_LE(to - out.data(), c.wanted);
  }
}

// Plane p adds bit p, so pixels 0, 1 and 2, set in one plane each, become 1, 2 and 4, and the
// second byte of plane 2 makes pixels 8 to 15 all 4. The destination lies in the same block,
// behind the planes, and is refilled with EEh so that bytes left alone can be told from cleared
// ones.
TEST_F(IffPicture, PlanesCombineIntoPixelsFromTheTopBitOfEachByte) {
  const uint16_t block = alloc_block(64);
  // Three planes of 2 bytes: plane p has bit 7 - p of its first byte set, and plane 2 all of its second.
  const uint8_t planes[6] = {0x80, 0x00, 0x40, 0x00, 0x20, 0xFF};
  for (int i = 0; i < 6; ++i) pc::poke8(block, uint16_t(i), planes[i]);
  const pc::FarPtr to{32, block};
  auto row = [&] {
    std::vector<int> out;
    for (int x = 0; x < 16; ++x) out.push_back(pc::peek8(block, uint16_t(32 + x)));
    return out;
  };
  far_fill(block, 32, 16, 0xEE);
  planes_to_chunky({0, block}, 2, 3, to, 16, 8, 0);
  EXPECT_EQ(row(), (std::vector<int>{1, 2, 4, 0, 0, 0, 0, 0, 4, 4, 4, 4, 4, 4, 4, 4}));
  far_fill(block, 32, 16, 0xEE);
  planes_to_chunky({0, block}, 2, 3, to, 4, 8, 1);  // skipping the first source pixel
  EXPECT_EQ(row(), (std::vector<int>{2, 4, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  far_fill(block, 32, 16, 0xEE);
  // One zero argument at a time: planes, distance, pixels. All three return before the destination
  // is touched.
  planes_to_chunky({0, block}, 2, 0, to, 16, 8, 0);
  planes_to_chunky({0, block}, 0, 3, to, 16, 8, 0);
  planes_to_chunky({0, block}, 2, 3, to, 0, 8, 0);
  EXPECT_EQ(row(), std::vector<int>(16, 0xEE));
  planes_to_chunky({0, block}, 2, 3, to, 3, 4, 0);  // another depth only clears
  EXPECT_EQ(row(), (std::vector<int>{0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE}));
  free_block(block);
}

// Covers the ILBM and PBM readers, which take a DOS block for their rows, and a refusal for too
// many planes, which returns before that block is allocated. A block left behind in any of them
// could shrink the largest free one.
TEST_F(IffPicture, EveryBlockIsGivenBackAfterALoad) {
  const uint16_t before = testing::largest_free_paragraphs();
  ASSERT_EQ(load(media::write_iff(test_image(40, 6, 16), {})), 0);
  media::IffOptions pbm;
  pbm.pbm = true;
  ASSERT_EQ(load(media::write_iff(test_image(40, 6, 16), pbm)), 0);
  EXPECT_EQ(load(media::write_iff(test_image(40, 6, 16), {.planes = 10})), 1);
  EXPECT_EQ(testing::largest_free_paragraphs(), before);
}

// A critical error answered on every read: the reader's I/O failure.
TEST(IffPictureCritical, ACriticalErrorOnEveryReadIsADosIoError) {
  // The variable is set only while the machine is being built, and removed right after so that
  // machines built by other tests do not see it. The fixture would have built its machine too
  // early for this.
  setenv("VPC_CRITICAL", "read:PIC.LBM:65535", 1);
  testing::PlayerMachine pc;
  unsetenv("VPC_CRITICAL");
  install_critical_error_handler();
  PictureLoads loads;
  const Bytes file = media::write_iff(test_image(40, 6, 16), {});
  pc.put_file("PIC.LBM", std::string(file.begin(), file.end()));
  PictureLoads::fill_palette(0x31);
  EXPECT_EQ(loads.load("PIC.LBM", Loader::iff), 1);
  EXPECT_STREQ(message_of_kept_result(), "DOS I/O error while reading");
  // The load must have consumed the pending critical error, or the next caller to ask would be
  // told of it.
  EXPECT_EQ(take_critical_error(), 0);
  EXPECT_EQ(PictureLoads::palette()[5].red, 0x31);
}

// A DPAN chunk ends the run at once with its own message.
TEST(IffPictureAnimation, ADpanChunkEndsTheRunWithTheAnimationMessage) {
  // In the fast style the child is forked from this point and shares the path made below. A child
  // that ran the test again from its start would make a file of its own, and the parent would read
  // an empty one.
  GTEST_FLAG_SET(death_test_style, "fast");
  char path[] = "/tmp/vpc-play-dpan-XXXXXX";
  // mkstemp replaces the X's in the array, which is why the path is not a constant. Only the name
  // is needed here; the child opens the file itself.
  close(mkstemp(path));
  // EXPECT_EXIT matches only what the child writes to stderr, so the child sends its standard
  // output to the file and the parent reads it after the exit. The item is added to the play list
  // first because the message names the file being played.
  EXPECT_EXIT(
      {
        const int fd = open(path, O_WRONLY | O_TRUNC);
        dup2(fd, 1);
        testing::PlayerMachine pc;
        PictureLoads loads;
        make_list_empty();
        save_video_state();
        add_item("pic.lbm", 0, 0, 0, kPendingFlagsAtStart);
        media::IffOptions options;
        options.dpan = true;
        const Bytes file = media::write_iff(test_image(40, 6, 16), options);
        pc.put_file("PIC.LBM", std::string(file.begin(), file.end()));
        loads.load("PIC.LBM", Loader::iff);
      },
      ::testing::ExitedWithCode(0), "");
  EXPECT_EQ(pc::testing::read_file(path), "can't read iff anim format \"c:\\pic.lbm\"\n");
  unlink(path);
}

// One machine and one set of loads serve all files, so a load that leaves something behind can
// also upset the ones after it. check_iff_picture returns an empty string when all its checks
// hold. It passes no hook when a file's length is a multiple of 3, so both ways of loading can
// occur.
TEST(IffPictureFuzzCorpus, MalformedAndRandomFilesKeepTheLoadersPromises) {
  testing::PlayerMachine pc;
  PictureLoads loads;
  const IndexedImage image = test_image(40, 6, 16);
  media::IffOptions pbm, masked, ranges;
  pbm.pbm = true;
  masked.planes = 4;
  masked.mask = true;
  masked.compress = false;
  ranges.tiny = true;
  ranges.grab = std::make_pair(uint16_t(1), uint16_t(2));
  // Twenty ranges overfill the table of 16. From the second on, low is above high (7 and 3), and
  // from the sixth on, with a rate of 5000, the rate is past the limit.
  for (int i = 0; i < 20; ++i) ranges.cycles.push_back({uint16_t(i * 1000), 2, uint8_t(i * 7), uint8_t(i * 3)});
  std::vector<Bytes> seeds = {media::write_iff(image, {}), media::write_iff(image, pbm), media::write_iff(image, masked),
                              media::write_iff(image, ranges)};
  // Works on a copy of the first seed. The cases built with it are a width of 0, no planes, 65535
  // lines, a width of 784, and 9 planes with a mask.
  auto with_bmhd = [&](size_t offset, std::vector<uint8_t> bytes) {
    Bytes file = seeds[0];
    for (size_t i = 0; i < bytes.size(); ++i) file[chunk_at(file, "BMHD") + 8 + offset + i] = bytes[i];
    return file;
  };
  std::vector<Bytes> files = seeds;
  for (const Bytes& f : {with_bmhd(0, {0, 0}), with_bmhd(8, {0}), with_bmhd(2, {0xFF, 0xFF}), with_bmhd(0, {0x03, 0x10}),
                         with_bmhd(8, {9, 1})})
    files.push_back(f);
  Bytes huge_body = seeds[1];
  // The BODY claims almost 2 GB, the largest size a signed 32-bit count can hold, while the form
  // and the file stay small.
  media::set_be32(huge_body, chunk_at(huge_body, "BODY") + 4, 0x7FFFFFFF);
  files.push_back(huge_body);
  for (const Bytes& f : testing::damaged_copies(seeds, 80, 18, 80)) files.push_back(f);
  for (size_t i = 0; i < files.size(); ++i)
    EXPECT_EQ(check_iff_picture(pc, loads, files[i].data(), files[i].size()), "") << "file " << i;
}

}  // namespace
}  // namespace play
