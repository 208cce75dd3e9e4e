// play run headless on pictures: a play list of the sample issue's animation, cycling ILBM
// and PCX picture, colour ranges of a picture stepping at the BIOS tick, pictures smaller
// than the screen, and the loaders' refusals as the run reports them.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "player/fixtures_testing.h"
#include "player/player_testing.h"
#include "tools/media/iff_writer.h"
#include "tools/media/pcx_writer.h"
#include "tools/media/sample_media.h"

namespace play {
namespace {

using pc::testing::Image;
using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;
using testing::as_text;
using testing::Bytes;
using testing::dac_colour;
using testing::Expected;
using testing::kNoFrame;
using testing::play_run;

constexpr char kBanner[] = "VORKAL NEWS #04 animation player\r\n";
constexpr double kTick = 65535 / 1193182.0;  // the BIOS tick at the timer's resting count

uint32_t shown(const vun::Rgb8& c) { return dac_colour(uint32_t(c.red) << 16 | uint32_t(c.green) << 8 | c.blue); }

Expected expected_picture(const media::IndexedImage& image, int cycle_low = 1, int cycle_high = 0) {
  Expected e;
  e.frames = {image.pixels};
  for (size_t i = 0; i < 256; ++i) e.colours[i] = shown(image.palette[i]);
  for (int i = cycle_low; i <= cycle_high; ++i) {
    e.cycling.insert(i);
    e.cycling_colours.insert(e.colours[size_t(i)]);
  }
  return e;
}

Image shot_of(const RunResult& r, const std::string& name) {
  Image shot;
  EXPECT_TRUE(r.shot(name, shot)) << name;
  return shot;
}

TEST(PicturePlay, AListOfTheAnimationAndBothPicturesPlaysInOrderEachInItsPalette) {
  RunOptions o = play_run({"time", "2", "demo.anm", "time", "2", "cycle.lbm", "time", "2", "vorkal.pcx"});
  for (const char* name : {"demo.anm", "cycle.lbm", "vorkal.pcx"})
    o.copy_files.push_back(pc::testing::issue_dir() + "/" + name);
  o.script = "1.00 shot a.png\n1.01 shot a2.png\n3.1 shot b.png\n5.2 shot c.png\n";
  const RunResult r = run_headless(o);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.err, kBanner);
  EXPECT_EQ(r.out, "");

  // The animation: one of its frames (a shot may catch a frame being written: of two shots
  // a hundredth apart one shows a whole frame), its cycling band any colour of the band.
  Expected demo = testing::expected_from(media::demo_frames(), media::demo_palette().palette);
  for (int i = media::kBandLow; i <= media::kBandHigh; ++i) {
    demo.cycling.insert(i);
    demo.cycling_colours.insert(demo.colours[size_t(i)]);
  }
  EXPECT_TRUE(demo.frame_of(shot_of(r, "a.png"), 0) != kNoFrame || demo.frame_of(shot_of(r, "a2.png"), 0) != kNoFrame);
  // The ILBM in its CMAP's colours, its range cycling; the PCX in its trailer's colours.
  EXPECT_EQ(
      expected_picture(media::cycle_picture(), media::kCycleLow, media::kCycleHigh).frame_of(shot_of(r, "b.png"), 0),
      0);
  EXPECT_EQ(expected_picture(media::vorkal_picture()).frame_of(shot_of(r, "c.png"), 0), 0);
}

// A picture's colour range cycles also when an animation with a cycling range of its own
// came before it: the animation leaves its cycling marked as running (only the frame clock's
// hook is gone), and the picture's start ends that first.
TEST(PicturePlay, APictureCyclesAfterAnAnimationThatCycled) {
  RunOptions o = play_run({"time", "1", "demo.anm", "time", "2", "cycle.lbm"});
  for (const char* name : {"demo.anm", "cycle.lbm"}) o.copy_files.push_back(pc::testing::issue_dir() + "/" + name);
  const RunResult r = run_headless(o);
  ASSERT_EQ(r.status, 0) << r.out;
  // The picture opens second; its range starts at colour kCycleLow.
  const std::vector<std::string> opens = r.trace_lines("int 21 ax=3d0");
  ASSERT_GE(opens.size(), 2u);
  const double picture_from = std::stod(opens[1]);
  int steps = 0;
  for (double t : testing::dac_index_writes(r, media::kCycleLow))
    if (t > picture_from) ++steps;
  EXPECT_GE(steps, 8);
}

// An ILBM of three bands of three colours each: 10-12, 20-22 and 30-32, with one range on
// each band: 10-12 at CRNG rate 4915 (one step a tick) upwards, 20-22 at 4914 (16380: not
// at the first tick, then at every one), and 32-30 (given high first) at 4915 downwards.
struct RangePicture {
  media::IndexedImage image;
  Bytes file;
  RangePicture() {
    image.width = 320;
    image.height = 200;
    image.pixels.assign(320 * 200, 0);
    for (int y = 0; y < 150; ++y)
      for (int x = 0; x < 320; ++x) image.pixels[size_t(y) * 320 + size_t(x)] = uint8_t(10 * (1 + y / 50) + x / 107);
    for (int i = 0; i < 256; ++i) image.palette[size_t(i)] = {uint8_t(i * 8), uint8_t(250 - i * 4), uint8_t(i * 20)};
    file = media::write_iff(image, {.cycles = {{.rate = 4915, .flags = 0, .low = 10, .high = 12},
                                               {.rate = 4914, .flags = 0, .low = 20, .high = 22},
                                               {.rate = 4915, .flags = 2, .low = 32, .high = 30}}});
  }
  // The colour index `i` of a range shows after `steps` steps up (or down).
  uint32_t after(int i, int low, int steps, bool down) const {
    const int moved = ((i - low + (down ? steps : -steps)) % 3 + 3) % 3;
    return shown(image.palette[size_t(low + moved)]);
  }
};

RunResult show_ranges(const RangePicture& p, const std::string& script) {
  RunOptions o = play_run({"time", "3", "x.lbm"});
  o.files.push_back({"X.LBM", as_text(p.file)});
  o.script = script;
  return run_headless(o);
}

TEST(PicturePlay, APicturesRangesStepAtTheBiosTickUnderTheirOwnHook) {
  const RangePicture p;
  // The first step's time, then shots half a tick before it and after each further tick.
  const RunResult first = show_ranges(p, "");
  ASSERT_EQ(first.status, 0) << first.out;
  // Each step's DAC span waits for a retrace: a tick apart, give or take a refresh.
  const std::vector<double> steps = testing::dac_index_writes(first, 10);
  ASSERT_GE(steps.size(), 40u);
  const double t1 = steps.front();
  for (size_t i = 1; i < steps.size(); ++i) EXPECT_NEAR(steps[i] - steps[i - 1], kTick, 0.0143) << i;
  EXPECT_NEAR((steps.back() - steps.front()) / double(steps.size() - 1), kTick, 0.0005);

  std::string script;
  for (int k = 0; k < 5; ++k) {
    char line[48];
    std::snprintf(line, sizeof line, "%.4f shot k%d.png\n", t1 + (k - 0.5) * kTick, k);
    script += line;
  }
  const RunResult r = show_ranges(p, script);
  for (int k = 0; k < 5; ++k) {
    SCOPED_TRACE(k);
    const Image shot = shot_of(r, "k" + std::to_string(k) + ".png");
    ASSERT_EQ(shot.width, 320);
    for (int j = 0; j < 3; ++j) {
      const int x = 50 + 107 * j;
      EXPECT_EQ(shot.at(x, 25), p.after(10 + j, 10, k, false)) << j;
      EXPECT_EQ(shot.at(x, 75), p.after(20 + j, 20, k > 1 ? k - 1 : 0, false)) << j;
      EXPECT_EQ(shot.at(x, 125), p.after(30 + j, 30, k, true)) << j;
    }
    EXPECT_EQ(shot.at(5, 180), shown(p.image.palette[0]));
  }
  // Without the item's cycling flag nothing moves; after the item nothing does either.
  RunOptions o = play_run({"cycleOff", "time", "1", "x.lbm"});
  o.files.push_back({"X.LBM", as_text(p.file)});
  EXPECT_TRUE(testing::dac_index_writes(run_headless(o), 10).empty());
  o = play_run({"time", "1", "x.lbm", "wait"});
  o.files.push_back({"X.LBM", as_text(p.file)});
  o.script = "2.5 key esc\n";
  const std::vector<double> until_the_key = testing::dac_index_writes(run_headless(o), 10);
  ASSERT_FALSE(until_the_key.empty());
  EXPECT_LT(until_the_key.back(), 1.2);
}

TEST(PicturePlay, APictureSmallerThanTheScreenStandsOnTheTransparentColour) {
  // A PCX on colour 15, with the page block given back to DOS for the load and taken again.
  {
    RunOptions o = play_run({"x.pcx"});
    o.files.push_back({"X.PCX", testing::one_colour_pcx(100, 50, 3)});
    o.script = "0.5 shot a.png\n";
    const RunResult r = run_headless(o);
    ASSERT_EQ(r.status, 0) << r.out;
    const Image shot = shot_of(r, "a.png");
    const auto palette = testing::test_palette();
    EXPECT_EQ(shot.at(99, 49), shown(palette[3]));
    EXPECT_EQ(shot.at(100, 49), shown(palette[15]));
    EXPECT_EQ(shot.at(99, 50), shown(palette[15]));
    EXPECT_EQ(shot.at(319, 199), shown(palette[15]));
    const size_t open = r.trace.find("int 21 ax=3d00");
    const size_t freed = r.trace.find("int 21 ax=4900", open);
    const size_t taken = r.trace.find("int 21 ax=4800 bx=0fff", freed);
    EXPECT_NE(open, std::string::npos);
    EXPECT_NE(freed, std::string::npos);
    EXPECT_NE(taken, std::string::npos);
  }
  // An ILBM 100 wide writes 112 pixels a row (the last 12 from the row's pad bits) over its
  // own transparent colour.
  media::IndexedImage image;
  image.width = 100;
  image.height = 50;
  image.pixels.assign(100 * 50, 3);
  const auto palette = testing::test_palette();
  for (size_t i = 0; i < 256; ++i) image.palette[i] = {palette[i].red, palette[i].green, palette[i].blue};
  RunOptions o = play_run({"x.lbm"});
  o.files.push_back({"X.LBM", as_text(media::write_iff(image, {.transparent = 7}))});
  o.script = "0.5 shot a.png\n";
  const RunResult r = run_headless(o);
  ASSERT_EQ(r.status, 0) << r.out;
  const Image shot = shot_of(r, "a.png");
  EXPECT_EQ(shot.at(99, 0), shown(palette[3]));
  EXPECT_EQ(shot.at(100, 0), shown(palette[0]));
  EXPECT_EQ(shot.at(111, 49), shown(palette[0]));
  EXPECT_EQ(shot.at(112, 0), shown(palette[7]));
  EXPECT_EQ(shot.at(50, 50), shown(palette[7]));
}

TEST(PicturePlay, LoadersRefusalsEndTheRunWithTheirMessages) {
  const std::string pcx = testing::one_colour_pcx(16, 16, 3);
  std::string three_planes = pcx;
  three_planes[65] = 3;  // 24 bits a pixel
  struct Case {
    const char* name;
    const char* file;
    std::string bytes;
    const char* out;
  };
  const Case cases[] = {
      {"a PCX named .LBM", "X.LBM", pcx, "Not an IFF file \"c:\\x.lbm\"\n"},
      {"a 24-bit PCX", "X.PCX", three_planes, "Can't read PCX file \"c:\\x.pcx\"\n"},
      {"a truncated ILBM", "X.LBM", as_text(media::write_iff(media::cycle_picture(), {})).substr(0, 3000),
       "Mangled IFF file \"c:\\x.lbm\"\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string name = c.file;
    for (char& ch : name) ch = char(std::tolower(static_cast<unsigned char>(ch)));
    RunOptions o = play_run({name});
    o.files.push_back({c.file, c.bytes});
    const RunResult r = run_headless(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.err, "");
  }
  EXPECT_EQ(run_headless(play_run({"none.pcx"})).out, "Can't find file \"c:\\none.pcx\"\n");
}

// Viewing times past an hour are an hour: 65535 ticks, 3599.5 s from the start about 0.12 s
// after boot. Each run must still be going 0.15 s before that deadline and over 0.2 s after
// it, however its polls fall. The cycling picture polls about every 0.1 s; it runs an hour of
// virtual time for real, so each case is a test of its own.
struct LongTime {
  const char* name;
  std::vector<std::string> args;
  const char* script_file;  // a script LIST.SCR, or none
};

void PrintTo(const LongTime& c, std::ostream* out) { *out << c.name; }

class LongViewingTime : public ::testing::TestWithParam<LongTime> {};

TEST_P(LongViewingTime, EndsAtAnHour) {
  const LongTime& c = GetParam();
  RunOptions o = play_run(c.args, {{"VPC_LIMIT", "3700"}});
  for (const char* name : {"cycle.lbm", "vorkal.pcx"}) o.copy_files.push_back(pc::testing::issue_dir() + "/" + name);
  if (c.script_file) o.files.push_back({"LIST.SCR", c.script_file});
  o.script = "3599.45 text before.txt\n3599.8 text after.txt\n";
  o.trace = false;  // an hour of polls
  const RunResult r = run_headless(o);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_TRUE(std::filesystem::exists(r.shots + "/before.txt"));
  EXPECT_FALSE(std::filesystem::exists(r.shots + "/after.txt"));
}

INSTANTIATE_TEST_SUITE_P(
    PicturePlay, LongViewingTime,
    ::testing::Values(LongTime{"cycling_3641", {"time", "3641", "cycle.lbm"}, nullptr},
                      LongTime{"cycling_65535", {"time", "65535", "cycle.lbm"}, nullptr},
                      LongTime{"cycling_deftime_40000", {"@list.scr"}, "deftime 40000\r\ncycle.lbm\r\n"},
                      LongTime{"still_3641", {"time", "3641", "vorkal.pcx"}, nullptr},
                      LongTime{"still_65535", {"time", "65535", "vorkal.pcx"}, nullptr},
                      LongTime{"still_deftime_40000", {"@list.scr"}, "deftime 40000\r\nvorkal.pcx\r\n"}),
    [](const ::testing::TestParamInfo<LongTime>& p) { return std::string(p.param.name); });

// A critical error (answered "ignore" by the player, which then counts the read as failed)
// at each read of the sample issue's files: the message of a failed read, never that of a
// damaged file, after the display is restored. The ILBM reads its first 2048 bytes, then
// the rest through its buffer; the PCX its header, its trailer's mark and colours, then the
// data; the animation its header, cycles, palette and page table, then its pages.
TEST(PicturePlay, AFailedReadIsReportedAsAReadError) {
  struct Case {
    const char* name;
    const char* file;
    const char* critical;
    const char* out;
  };
  const Case cases[] = {
      {"the ILBM's first read", "cycle.lbm", "read:CYCLE.LBM", "DOS I/O error while reading \"c:\\cycle.lbm\"\n"},
      {"the ILBM's body", "cycle.lbm", "read:CYCLE.LBM:1:2", "DOS I/O error while reading \"c:\\cycle.lbm\"\n"},
      {"the PCX header", "vorkal.pcx", "read:VORKAL.PCX", "Disk error while reading file \"c:\\vorkal.pcx\"\n"},
      {"the PCX trailer", "vorkal.pcx", "read:VORKAL.PCX:1:3", "Disk error while reading file \"c:\\vorkal.pcx\"\n"},
      {"the PCX data", "vorkal.pcx", "read:VORKAL.PCX:1:4", "Disk error while reading file \"c:\\vorkal.pcx\"\n"},
      {"the animation's palette", "demo.anm", "read:DEMO.ANM:1:3", "Disk error while reading file \"c:\\demo.anm\"\n"},
      {"an animation page", "demo.anm", "read:DEMO.ANM:1:5", "Program Bug: LP2\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RunOptions o = play_run({c.file}, {{"VPC_CRITICAL", c.critical}});
    o.copy_files.push_back(pc::testing::issue_dir() + "/" + c.file);
    const RunResult r = run_headless(o);
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.out);
    EXPECT_EQ(r.trace_lines("critical ").size(), 1u);
    // The start-up mode is back before the message.
    EXPECT_LT(r.trace.rfind("int 10 ax=0003"), r.trace.rfind("int 21 ax=09"));
  }
}

}  // namespace
}  // namespace play
