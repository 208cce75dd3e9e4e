// The sample issue's show: `play @demo.scr` plays the script's three items in order, each
// for its viewing time and in its own palette, the picture's range cycling, and ends with 0.
#include <gtest/gtest.h>

#include <string>

#include "platform/host/testing.h"
#include "player/fixtures_testing.h"
#include "player/player_testing.h"
#include "tools/media/sample_media.h"

namespace play {
namespace {

using pc::testing::Image;
using pc::testing::RunOptions;
using pc::testing::RunResult;
using testing::Expected;
using testing::kNoFrame;

Expected expected_picture(const media::IndexedImage& image, int cycle_low = 1, int cycle_high = 0) {
  Expected e = testing::expected_from({image.pixels}, image.palette);
  for (int i = cycle_low; i <= cycle_high; ++i) {
    e.cycling.insert(i);
    e.cycling_colours.insert(e.colours[size_t(i)]);
  }
  return e;
}

TEST(SampleShow, TheScriptPlaysItsItemsInOrderAndEnds) {
  RunOptions o = testing::play_run({"@demo.scr"});
  for (const char* name : {"demo.scr", "demo.anm", "cycle.lbm", "vorkal.pcx"})
    o.copy_files.push_back(pc::testing::issue_dir() + "/" + name);
  // demo.anm for 6 seconds from the start, cycle.lbm for 5, vorkal.pcx for 4.
  o.script = "3.00 shot anim.png\n3.01 shot anim2.png\n8.0 shot lbm.png\n9.5 shot lbm2.png\n13.0 shot pcx.png\n";
  const RunResult r = run_headless(o);
  ASSERT_EQ(r.status, 0) << r.out;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "VORKAL NEWS #04 animation player\r\n");

  auto shot = [&r](const char* name) {
    Image image;
    EXPECT_TRUE(r.shot(name, image)) << name;
    return image;
  };
  Expected demo = testing::expected_from(media::demo_frames(), media::demo_palette().palette);
  for (int i = media::kBandLow; i <= media::kBandHigh; ++i) {
    demo.cycling.insert(i);
    demo.cycling_colours.insert(demo.colours[size_t(i)]);
  }
  // Of two shots a hundredth apart, one shows a whole frame.
  EXPECT_TRUE(demo.frame_of(shot("anim.png"), 0) != kNoFrame || demo.frame_of(shot("anim2.png"), 0) != kNoFrame);
  const Expected lbm = expected_picture(media::cycle_picture(), media::kCycleLow, media::kCycleHigh);
  const Image lbm_early = shot("lbm.png");
  const Image lbm_late = shot("lbm2.png");
  EXPECT_EQ(lbm.frame_of(lbm_early, 0), 0);
  EXPECT_EQ(lbm.frame_of(lbm_late, 0), 0);
  EXPECT_NE(lbm_early.pixels, lbm_late.pixels) << "the range cycles";
  EXPECT_EQ(expected_picture(media::vorkal_picture()).frame_of(shot("pcx.png"), 0), 0);
  // The three files were opened in the script's order: the animation for reading and
  // writing, the two pictures for reading.
  const auto opens = r.trace_lines("int 21 ax=3d0");
  ASSERT_GE(opens.size(), 4u);  // the script itself first
  EXPECT_NE(opens[1].find("ax=3d02"), std::string::npos);
  EXPECT_NE(opens[2].find("ax=3d00"), std::string::npos);
  EXPECT_NE(opens[3].find("ax=3d00"), std::string::npos);
}

}  // namespace
}  // namespace play
