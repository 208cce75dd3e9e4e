// The sample issue's media: each file as it lies in the build's issue folder, decoded by its
// independent tool (giflib, pcxtoppm, ilbmtoppm, ffmpeg) or, for PIC and BSAVE, by the
// readers written from the layouts; and the player's script.
#include "tools/media/sample_media.h"

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <sstream>

#include "platform/host/testing.h"
#include "tools/media/format_checks.h"
#include "tools/media/oracles.h"

namespace media {
namespace {

namespace ck = checks;
namespace oc = oracles;

Bytes issue_file(const std::string& name) {
  const std::string bytes = pc::testing::read_file(pc::testing::issue_dir() + "/" + name);
  return Bytes(bytes.begin(), bytes.end());
}

// Packs a colour as 0xRRGGBB, the form the decoders' pixels and palettes are compared in: 255,
// 220, 0 gives FFDC00h.
uint32_t colour(const IndexedImage& image, int index) {
  const Rgb8 c = image.palette[size_t(index)];
  return uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue;
}

// Compares colours, not indices, because the decoded picture carries no palette. The sizes are
// asserted first, so the loops read only pixels both sides have. A failed ASSERT leaves this
// helper but not the test that called it.
void expect_colours(const oc::Pnm& got, const IndexedImage& image) {
  ASSERT_EQ(got.width, image.width);
  ASSERT_EQ(got.height, image.height);
  for (int y = 0; y < image.height; ++y)
    for (int x = 0; x < image.width; ++x) ASSERT_EQ(got.rgb(x, y), colour(image, image.at(x, y))) << x << "," << y;
}

// How many colours a picture really uses: the art is more than a few flat areas.
size_t colours_used(const Bytes& pixels) { return std::set<uint8_t>(pixels.begin(), pixels.end()).size(); }

TEST(SampleMedia, TheIssueHoldsTheWritersFilesUnderDosNames) {
  std::vector<SampleFile> files;
  std::string error;
  ASSERT_TRUE(sample_files(files, error)) << error;
  std::set<std::string> names;
  for (const SampleFile& f : files) {
    SCOPED_TRACE(f.name);
    const size_t dot = f.name.find('.');
    // A name of 1 to 8 characters, a dot, and at most 3 more: cgascrn.pic has its dot at 7 and 11
    // - 7 - 1 = 3 characters after it.
    EXPECT_TRUE(dot != std::string::npos && dot >= 1 && dot <= 8 && f.name.size() - dot - 1 <= 3);
    for (char c : f.name) EXPECT_FALSE(std::isupper(uint8_t(c)));
    // The file on disk must equal, byte for byte, what the drawing code makes now, so a change to
    // the art or a writer fails here until the issue folder is built again. EXPECT_TRUE keeps a
    // mismatch from printing whole files.
    EXPECT_TRUE(issue_file(f.name) == f.bytes);
    EXPECT_LT(f.bytes.size(), 200000u);
    names.insert(f.name);
  }
  // Compared as sets, so the order of the files does not matter here, while a missing or an extra
  // name fails.
  EXPECT_EQ(names, (std::set<std::string>{"rings.gif", "atlas.gif", "poster.pcx", "fire.pic", "cgascrn.pic", "demo.anm", "cycle.lbm",
                                          "vorkal.pcx", "demo.scr"}));
}

TEST(SampleMedia, GifsAsGiflibReadsThem) {
  struct Case {
    const char* name;
    IndexedImage art;
    bool interlaced;
    int colours;
  };
  const Case cases[] = {{"rings.gif", rings_picture(), false, 256}, {"atlas.gif", atlas_picture(), true, 16}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    oc::GifPicture gif;
    std::string error;
    ASSERT_TRUE(oc::gif_slurp(issue_file(c.name), gif, error)) << error;
    EXPECT_EQ(gif.width, c.art.width);
    EXPECT_EQ(gif.height, c.art.height);
    EXPECT_EQ(gif.interlaced, c.interlaced);
    EXPECT_EQ(gif.colours, c.colours);
    // The indices themselves must survive, not just the colours they show, so a writer may not
    // reorder the palette.
    EXPECT_TRUE(gif.pixels == c.art.pixels);
    for (int i = 0; i < c.colours; ++i) EXPECT_EQ(gif.palette[size_t(i)], colour(c.art, i));
    // At least three quarters of the palette must appear: 192 of 256 colours, or 12 of 16.
    EXPECT_GE(colours_used(gif.pixels), size_t(c.colours) * 3 / 4);
  }
  const IndexedImage atlas = atlas_picture();
  EXPECT_GT(atlas.width, 640);  // larger than every screen of 256 colours: it scrolls
  EXPECT_GT(atlas.height, 480);
}

TEST(SampleMedia, PcxPicturesAsPcxtoppmDecodesThem) {
  if (!oc::have_program("pcxtoppm")) GTEST_SKIP() << "pcxtoppm is not installed";
  struct Case {
    const char* name;
    IndexedImage art;
    int bits, planes;
  };
  const Case cases[] = {{"poster.pcx", poster_picture(), 1, 4}, {"vorkal.pcx", vorkal_picture(), 8, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = issue_file(c.name);
    // 128 bytes of header and 769 of trailer. It also keeps the header reads below, and the later
    // subtraction of 769, inside the file.
    ASSERT_GT(file.size(), 128u + 769u);
    // Header bytes: 1 is the version, 3 the bits of a pixel in one plane, 65 the number of planes.
    EXPECT_EQ(file[1], 5);
    EXPECT_EQ(file[3], c.bits);
    EXPECT_EQ(file[65], c.planes);
    oc::Pnm decoded;
    std::string error;
    ASSERT_TRUE(oc::netpbm_decode("pcxtoppm", file, decoded, error)) << error;
    expect_colours(decoded, c.art);
  }
  // The 256-colour picture: trailer 0Ch and 256 colours, its first 16 also in the header,
  // so the viewer (header colours over its built-in palette) shows what the player shows.
  const Bytes vorkal = issue_file("vorkal.pcx");
  // The trailer is one marker byte and 256 colours of three bytes, 769 in all, counted back from
  // the end because the packed pixels before it vary in length.
  const size_t trailer = vorkal.size() - 769;
  EXPECT_EQ(vorkal[trailer], 0x0C);
  // 16 colours of three bytes make 48; they start at byte 16 of the header and just after the
  // marker in the trailer.
  for (size_t i = 0; i < 48; ++i) EXPECT_EQ(vorkal[16 + i], vorkal[trailer + 1 + i]);
  EXPECT_GE(colours_used(vorkal_picture().pixels), 100u);
  EXPECT_EQ(colours_used(poster_picture().pixels), 16u);
}

TEST(SampleMedia, CyclingIlbmAsIlbmtoppmAndFfmpegDecodeIt) {
  if (!oc::have_program("ilbmtoppm") || !oc::have_program("ffmpeg")) GTEST_SKIP() << "needs ilbmtoppm and ffmpeg";
  const Bytes file = issue_file("cycle.lbm");
  const IndexedImage art = cycle_picture();
  oc::Pnm decoded;
  std::string error;
  ASSERT_TRUE(oc::netpbm_decode("ilbmtoppm", file, decoded, error)) << error;
  // ilbmtoppm yields only colours, so the indices are checked separately through ffmpeg, which
  // keeps them.
  expect_colours(decoded, art);
  std::vector<Bytes> frames;
  ASSERT_TRUE(oc::ffmpeg_pal8_frames(file, "lbm", 64000, frames, error)) << error;
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_TRUE(frames[0] == art.pixels);

  std::string type;
  std::vector<ck::IffChunk> chunks;
  ASSERT_TRUE(ck::read_iff_chunks(file, type, chunks, error)) << error;
  EXPECT_EQ(type, "ILBM");
  ASSERT_GE(chunks.size(), 4u);
  EXPECT_EQ(chunks.back().id, "BODY");
  // Byte 10 of the header chunk follows four 16-bit fields, the plane count and the masking byte.
  EXPECT_EQ(chunks[0].data[10], 1);  // ByteRun1
  int ranges = 0;
  for (const ck::IffChunk& c : chunks)
    if (c.id == "CRNG") {
      ++ranges;
      ASSERT_EQ(c.data.size(), 8u);
      // The rate is a big-endian word after two bytes of padding.
      EXPECT_GT(c.data[2] << 8 | c.data[3], 0);  // a rate, so the range moves
      EXPECT_EQ(c.data[6], kCycleLow);
      EXPECT_EQ(c.data[7], kCycleHigh);
    }
  EXPECT_EQ(ranges, 1);
  // Most of the picture lies in the range, so the cycling shows.
  size_t in_range = 0;
  // Each comparison adds 0 or 1, which counts the pixels that will move. The title bar and the
  // tunnel's centre are the parts outside the range.
  for (uint8_t p : art.pixels) in_range += p >= kCycleLow && p <= kCycleHigh;
  EXPECT_GT(in_range, art.pixels.size() * 3 / 4);
}

TEST(SampleMedia, AnimationFramesEqualFfmpegsAndTheLoopDeltaLeadsBack) {
  if (!oc::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const Bytes file = issue_file("demo.anm");
  const std::vector<Bytes> frames = demo_frames();
  ASSERT_EQ(frames.size(), size_t(kDemoFrames));
  std::vector<Bytes> decoded;
  std::string error;
  ASSERT_TRUE(oc::ffmpeg_pal8_frames(file, "anm", 64000, decoded, error)) << error;
  // ffmpeg may return more frames than were drawn, as the file also holds the step back to the
  // start; the modulo below expects frame 0 again after frame 35.
  ASSERT_GE(decoded.size(), frames.size());
  for (size_t f = 0; f < decoded.size(); ++f) ASSERT_TRUE(decoded[f] == frames[f % frames.size()]) << "frame " << f;

  ck::AnmFile anm;
  ASSERT_TRUE(ck::read_anm(file, anm, error)) << error;
  EXPECT_EQ(anm.frames_per_second, kDemoRate);
  EXPECT_EQ(anm.has_last_delta, 1);
  EXPECT_EQ(anm.last_delta_valid, 1);
  // 36 frames and one closing delta make 37 records.
  EXPECT_EQ(anm.record_count, kDemoFrames + 1);
  EXPECT_GE(anm.pages, 2);
  EXPECT_EQ(anm.cycles[0].low, kBandLow);
  EXPECT_EQ(anm.cycles[0].high, kBandHigh);
  EXPECT_EQ(anm.cycles[0].rate, 16384);
  const IndexedImage palette = demo_palette();
  for (int i = 0; i < 256; ++i) EXPECT_EQ(anm.palette[size_t(i)], colour(palette, i));
  // Every record is a delta; from the second on they skip what stays, and the last one
  // turns the last frame back into the first.
  Bytes screen(64000, 0x5A);
  for (size_t r = 0; r < anm.records.size(); ++r) {
    ck::DeltaStats stats;
    // Byte 2 is the low byte of the body type word, after the 42h and the zero byte that
    // record_head writes; 1 means operations, 0 a whole frame.
    ASSERT_EQ(anm.records[r][2], 1);
    ASSERT_TRUE(ck::apply_anm_record(anm.records[r], screen, stats, error)) << r << ": " << error;
    ASSERT_TRUE(screen == frames[r % frames.size()]) << r;
    // Skips must be absent from record 0 and present in every later one.
    EXPECT_EQ(stats.short_skips + stats.long_skips > 0, r > 0) << r;
    if (r > 0) {
      // An eighth of a full frame, which holds only while most of the picture stays still.
      EXPECT_LT(anm.records[r].size(), 8000u) << r;
    }
  }
  size_t in_band = 0;
  for (uint8_t p : frames[0]) in_band += p >= kBandLow && p <= kBandHigh;
  // The band covers 8 rows of 320 dots, 2560 in all, and the ball may hide a few of them.
  EXPECT_GT(in_band, 2000u);
}

TEST(SampleMedia, PicAndBsavePicturesReadBack) {
  std::string error;
  ck::PicFile pic;
  ASSERT_TRUE(ck::read_pic(issue_file("fire.pic"), pic, error)) << error;
  const IndexedImage fire = fire_picture();
  EXPECT_EQ(pic.mode_letter, 'L');
  EXPECT_EQ(pic.bits, 8);
  EXPECT_EQ(pic.planes, 1);
  EXPECT_EQ(pic.palette_type, 4);
  ASSERT_EQ(pic.palette.size(), 768u);
  for (size_t i = 0; i < 768; ++i) {
    const Rgb8 c = fire.palette[i / 3];
    // i / 3 is the colour and i % 3 the component, so i = 4 checks the green of colour 1, cut to 6
    // bits.
    EXPECT_EQ(pic.palette[i], (i % 3 == 0 ? c.red : i % 3 == 1 ? c.green : c.blue) >> 2) << i;
  }
  EXPECT_GT(pic.block_count, 1);
  const ck::Pixels pixels = ck::from_planes(pic.data, pic.width, pic.height, pic.bits, pic.planes);
  EXPECT_TRUE(pixels.indices == fire.pixels);
  EXPECT_GE(colours_used(fire.pixels), 200u);

  ck::BsaveFile bsave;
  ASSERT_TRUE(ck::read_bsave(issue_file("cgascrn.pic"), bsave, error)) << error;
  EXPECT_EQ(bsave.data.size(), 16384u);
  ASSERT_EQ(ck::bsave_letter(bsave.data.size(), false), 'A');
  // The even lines of a CGA screen take 100 * 80 = 8000 bytes and the odd ones start at 8192, so
  // this mark lies in a gap that is never displayed. The explicit length 8 keeps the zero byte in
  // the comparison.
  EXPECT_EQ(std::string(bsave.data.begin() + 8000, bsave.data.begin() + 8008), std::string("PCPaint\0", 8));
  EXPECT_EQ(bsave.data[8012], 3);  // bright cyan, magenta, white …
  EXPECT_EQ(bsave.data[8013], 1);  // … over blue
  ck::Pixels screen;
  ASSERT_TRUE(ck::bsave_pixels(bsave.data, 'A', screen));
  EXPECT_TRUE(screen.indices == cga_picture().pixels);
  EXPECT_EQ(colours_used(screen.indices), 4u);
}

TEST(SampleMedia, DemoScriptPlaysEverySampleItemWithAViewingTime) {
  // Each line: "time", the seconds, a file of the issue, and a comment; comment lines and
  // the empty line name nothing.
  std::istringstream script(std::string(reinterpret_cast<const char*>(issue_file("demo.scr").data()), issue_file("demo.scr").size()));
  std::vector<std::string> items;
  std::string line;
  while (std::getline(script, line)) {
    // getline strips only the line feed, so even the blank line still holds its carriage return,
    // and back() has a character to read.
    ASSERT_FALSE(line.empty());
    EXPECT_EQ(line.back(), '\r');  // DOS line ends
    line.pop_back();
    const size_t comment = line.find(';');
    if (line.empty()) continue;
    ASSERT_NE(comment, std::string::npos) << line;
    ASSERT_TRUE(comment == 0 || line[comment - 1] == ' ') << line;  // a comment, not part of a word
    std::istringstream words(line.substr(0, comment));
    std::string option, seconds, file;
    // A line that is all comment leaves no words, so it is passed over here.
    if (!(words >> option)) continue;
    ASSERT_TRUE(words >> seconds >> file) << line;
    EXPECT_EQ(option, "time");
    EXPECT_GT(std::stoi(seconds), 0);
    EXPECT_FALSE(issue_file(file).empty()) << file;
    items.push_back(file);
  }
  // A vector, so the order of play counts as well as the names.
  EXPECT_EQ(items, (std::vector<std::string>{"demo.anm", "cycle.lbm", "vorkal.pcx"}));
}

}  // namespace
}  // namespace media
