// Colour cycling: the rotation of each range and the one DAC span for all that moved, in
// process; in whole runs the animation's colour-cycle block under the frame clock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "platform/machine/cpu.h"
#include "player/fixtures_testing.h"
#include "player/cycling.h"
#include "player/display.h"
#include "player/player_testing.h"
#include "tools/media/frame_sets.h"

namespace play {
namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;
using testing::as_text;
using testing::Bytes;
using testing::play_run;

// Palette entry i has red i, green 2i and blue 3i (8 bits, i below 86), so each shows
// where it went.
struct CyclingMachine {
  testing::PlayerMachine pc;
  CyclingMachine() {
    set_mode_13h();
    PaletteEntry* working = player_data().display.working_palette;
    for (int i = 0; i < kColourCount; ++i) working[i] = {uint8_t(3 * i), uint8_t(2 * i), uint8_t(i), 0};
    player_data().control.item_cycling = 1;
  }
  // The working-palette entry whose colours entry `index` of the cycling palette holds.
  int holds(int index) const { return int((player_data().cycling.cycling_palette[index] >> 14) & 0xFF); }
  void ranges(std::vector<CycleRange> table) {
    CycleRange all[kCycleRanges] = {};
    for (size_t i = 0; i < table.size(); ++i) all[i] = table[i];
    install_cycle_ranges(all);
  }
  // The first DAC index and the number of data writes of each span written from now on.
  std::vector<std::pair<int, int>> spans_after(size_t trace_from) const {
    std::vector<std::pair<int, int>> spans;
    std::istringstream in(pc.trace().substr(trace_from));
    for (std::string line; std::getline(in, line);) {
      if (line.find("out 03c8") != std::string::npos)
        spans.push_back({std::stoi(line.substr(line.rfind(' ') + 1), nullptr, 16), 0});
      if (line.find("out 03c9") != std::string::npos && !spans.empty()) ++spans.back().second;
    }
    return spans;
  }
};

TEST(Cycling, EachRangeRotatesOnePlaceAStepAndTheMovedSpanGoesToTheDac) {
  CyclingMachine cm;
  cm.ranges({{0, kCycleStep, 0, 10, 12}, {0, kCycleStep, kCycleDownwards, 20, 22}, {0, 8192, 0, 30, 31},
             {0, 0, 0, 40, 45}, {0, kCycleStep, 0, 50, 50}});
  EXPECT_TRUE(cycling_wanted());
  start_cycling(false);
  ASSERT_TRUE(player_data().cycling.cycling_on);
  EXPECT_EQ(cm.holds(200), 200);  // the working palette shifted into DAC form
  EXPECT_EQ(player_data().cycling.cycling_palette[80], uint32_t(80 << 16 | 160 << 8 | 240) >> 2);

  const size_t from = cm.pc.trace().size();
  cycle_step();
  // Up: (a, b, c) at 10-12 become (c, a, b); down: (b, c, a); 8192 has not moved yet.
  EXPECT_EQ(std::vector<int>({cm.holds(10), cm.holds(11), cm.holds(12)}), std::vector<int>({12, 10, 11}));
  EXPECT_EQ(std::vector<int>({cm.holds(20), cm.holds(21), cm.holds(22)}), std::vector<int>({21, 22, 20}));
  EXPECT_EQ(cm.holds(30), 30);
  // Rate 0 and a range of one entry never move.
  EXPECT_EQ(cm.holds(40), 40);
  EXPECT_EQ(cm.holds(50), 50);
  // Both ranges that moved go to the DAC in one span, the entries between them included.
  EXPECT_EQ(cm.spans_after(from), (std::vector<std::pair<int, int>>{{10, 3 * 13}}));
  pc::out8(0x3C7, 11);  // entry 10's colour now shows at 11
  EXPECT_EQ(pc::in8(0x3C9), 10 >> 2);
  EXPECT_EQ(pc::in8(0x3C9), 20 >> 2);
  EXPECT_EQ(pc::in8(0x3C9), 30 >> 2);

  const size_t second = cm.pc.trace().size();
  cycle_step();
  EXPECT_EQ(cm.holds(30), 31);  // every second tick
  EXPECT_EQ(cm.holds(31), 30);
  EXPECT_EQ(cm.spans_after(second), (std::vector<std::pair<int, int>>{{10, 3 * 22}}));
  stop_cycling();
  const size_t stopped = cm.pc.trace().size();
  cycle_step();
  EXPECT_TRUE(cm.spans_after(stopped).empty());
}

TEST(Cycling, RangesThatCannotMoveAndItemsWithoutCycling) {
  CyclingMachine cm;
  // Low above high (an animation file's block is taken as it stands): skipped.
  cm.ranges({{0, kCycleStep, 0, 12, 10}});
  start_cycling(false);
  const size_t from = cm.pc.trace().size();
  cycle_step();
  EXPECT_EQ(cm.holds(10), 10);
  EXPECT_EQ(cm.holds(12), 12);
  EXPECT_TRUE(cm.spans_after(from).empty());
  stop_cycling();
  // Only a range with two ends and a rate takes part; the item's flag must be set.
  cm.ranges({{0, 0, 0, 1, 9}, {0, 5, 0, 7, 7}});
  EXPECT_FALSE(cycling_wanted());
  cm.ranges({{0, 5, 0, 7, 8}});
  EXPECT_TRUE(cycling_wanted());
  player_data().control.item_cycling = 0;
  EXPECT_FALSE(cycling_wanted());
}

RunResult play_demo(std::vector<std::string> words, const std::string& script = "") {
  RunOptions o = play_run(std::move(words));
  o.copy_files.push_back(pc::testing::issue_dir() + "/demo.anm");
  o.script = script;
  return run_headless(o);
}

constexpr int kBandLow = 64;  // demo.anm's cycling range starts here, at 16384

TEST(Cycling, AnAnimationsRangeStepsAtTheBiosTickUnderTheFrameClock) {
  // At 70 frames a second every refresh passes its clocks on to the BIOS: one step a tick,
  // 54.9 ms apart give or take the refresh it falls in.
  RunResult r = play_demo({"rate", "70", "time", "3", "demo.anm"});
  ASSERT_EQ(r.status, 0) << r.err;
  std::vector<double> steps = testing::dac_index_writes(r, kBandLow);
  ASSERT_GE(steps.size(), 50u);
  for (size_t i = 2; i < steps.size(); ++i) EXPECT_NEAR(steps[i] - steps[i - 1], 0.0549, 0.0143) << i;
  EXPECT_NEAR((steps.back() - steps[1]) / double(steps.size() - 2), 0.0549, 0.001);
  // At the file's 12 frames a second the idle decode points pass the clocks on in batches of
  // up to four refreshes: the steps keep the tick's rate on average.
  r = play_demo({"time", "3", "demo.anm"});
  steps = testing::dac_index_writes(r, kBandLow);
  ASSERT_GE(steps.size(), 50u);
  EXPECT_NEAR((steps.back() - steps[1]) / double(steps.size() - 2), 0.0549, 0.001);
  for (size_t i = 2; i < steps.size(); ++i) EXPECT_LT(steps[i] - steps[i - 1], 0.0549 + 4 * 0.0143) << i;
}

TEST(Cycling, AfterAPauseTheColoursStartAgainFromTheFilesPalette) {
  const RunResult r = play_demo({"time", "9", "demo.anm"}, "1.0 key space\n1.5 key space\n2.0 key esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::string demo = pc::testing::read_file(pc::testing::issue_dir() + "/demo.anm");
  ASSERT_GE(demo.size(), 0xB00u);
  // Entry 95 of the file's palette (blue, green, red, 0 at 100h) reaches index 64 at the first step.
  const uint8_t* entry95 = reinterpret_cast<const uint8_t*>(demo.data()) + 0x100 + 4 * 95;
  char first_step[16];
  std::snprintf(first_step, sizeof first_step, "out 03c9 %02x", entry95[2] >> 2);  // its red
  // The first step after the resume (the second SPACE at 1.5 s).
  size_t resume = 0;
  for (double t : testing::dac_index_writes(r, kBandLow))
    if (t > 1.5) {
      char at[32];
      std::snprintf(at, sizeof at, "%.6f out 03c8 40", t);
      resume = r.trace.find(at);
      break;
    }
  ASSERT_NE(resume, 0u);
  const size_t line = r.trace.find('\n', resume) + 1;
  EXPECT_EQ(r.trace.substr(line, r.trace.find('\n', line) - line).substr(9), first_step);
  // None while paused; the file's palette went to the DAC again before it.
  for (double t : testing::dac_index_writes(r, kBandLow)) EXPECT_FALSE(t > 1.02 && t < 1.5) << t;
  bool palette_again = false;
  for (double t : testing::dac_index_writes(r, 0)) palette_again |= t > 1.5 && t < 1.7;
  EXPECT_TRUE(palette_again);
}

TEST(Cycling, CycleOffAndOldFilesNeverCycleAndCyclingStopsWithTheItem) {
  EXPECT_TRUE(testing::dac_index_writes(play_demo({"cycleOff", "time", "2", "demo.anm"}), kBandLow).empty());
  // An old file (frame count 0 in the header) takes count and rate from the cycle block and
  // clears its ranges.
  media::AnmFile anm = media::animation_from_frames(media::moving_frames(4, 2), testing::test_palette(), 35, true);
  anm.cycles[1] = {.rate = 16384, .flags = 0, .low = 10, .high = 20};
  Bytes file = testing::anm_file(anm);
  for (const bool old : {false, true}) {
    SCOPED_TRACE(old);
    Bytes bytes = file;
    if (old) {
      media::set_le16(bytes, 0x40, 0);
      media::set_le16(bytes, 0x80, 5);  // the frame count, then the rate
      media::set_le16(bytes, 0x84, 35);
    }
    RunOptions o = play_run({"time", "2", "x.anm"});
    o.files.push_back({"X.ANM", as_text(bytes)});
    EXPECT_EQ(testing::dac_index_writes(run_headless(o), 10).empty(), old);
  }
  // The item ends at about 1.1 s; while the run waits for the key nothing cycles.
  const RunResult r = play_demo({"time", "1", "demo.anm", "wait"}, "2.5 key esc\n");
  const std::vector<double> steps = testing::dac_index_writes(r, kBandLow);
  ASSERT_FALSE(steps.empty());
  EXPECT_LT(steps.back(), 1.2);
  EXPECT_GT(std::stod(r.trace_lines("int 10 ax=0003").back()), 2.5);
}

}  // namespace
}  // namespace play
