// The frame clock from the trace of whole runs: the calibration, the two interrupts of each
// refresh with their timer counts, frames per second by rate, the first frame's decode
// point and viewing times in ticks; in-process, the BIOS time of day under the clock and
// the timer as the clock leaves it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "platform/machine/cpu.h"
#include "player/anm_reader.h"
#include "player/fixtures_testing.h"
#include "player/display.h"
#include "player/frame_clock.h"
#include "player/play_control.h"
#include "player/play_list.h"
#include "player/player_testing.h"
#include "tools/media/frame_sets.h"

namespace play {
namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;
using testing::anm_file;
using testing::as_text;
using testing::Bytes;
using testing::play_run;

constexpr double kPitHz = 1193182.0;
constexpr double kTickSeconds = 65536 / kPitHz;

// A count written to the timer after control word 36h, and when its high byte went out.
struct TimerCount {
  double at = 0;
  uint16_t count = 0;
};

struct ClockTrace {
  std::vector<std::string> timer_lines;  // every access of ports 40h and 43h, in order
  std::vector<TimerCount> counts;
};

double time_of(const std::string& line) { return std::stod(line); }
uint8_t byte_of(const std::string& line) { return uint8_t(std::stoul(line.substr(line.rfind(' ') + 1), nullptr, 16)); }

ClockTrace clock_trace(const std::string& trace) {
  ClockTrace t;
  std::istringstream in(trace);
  for (std::string line; std::getline(in, line);)
    if (line.find(" 0040 ") != std::string::npos || line.find(" 0043 ") != std::string::npos)
      t.timer_lines.push_back(line);
  const std::vector<std::string>& l = t.timer_lines;
  for (size_t i = 0; i + 2 < l.size(); ++i)
    if (l[i].find("out 0043 36") != std::string::npos && l[i + 1].find("out 0040") != std::string::npos &&
        l[i + 2].find("out 0040") != std::string::npos)
      t.counts.push_back({time_of(l[i + 2]), uint16_t(byte_of(l[i + 1]) | byte_of(l[i + 2]) << 8)});
  return t;
}

// The refresh period and decode point the calibration measured. The trace shows the count
// read as one run of two reads of port 40h; the period shows in the counts that follow:
// the decode point is its 11/16, and the count short of the next retrace or the idle count
// is written from it.
struct Period {
  uint16_t refresh = 0, decode = 0;
  uint16_t lead() const { return uint16_t(refresh - decode - 800); }
};
Period measured_period(const ClockTrace& t) {
  uint16_t decode = 0;
  for (const TimerCount& c : t.counts)
    if (c.count != kPitRestingCount && c.count != 0) {
      decode = c.count;
      break;
    }
  for (uint32_t refresh = decode * 16u / 11; refresh < decode * 16u / 11 + 3; ++refresh) {
    if (refresh * 11 / 16 != decode) continue;
    const Period p{uint16_t(refresh), decode};
    for (const TimerCount& c : t.counts)
      if (c.count == p.lead() || c.count == refresh - 10) return p;
  }
  return {};
}

RunResult play_clock(std::vector<std::string> words, const media::AnmFile& anm) {
  RunOptions o = play_run(std::move(words));
  o.files.push_back({"X.ANM", as_text(anm_file(anm))});
  return run_headless(o);
}

media::AnmFile small_animation(uint16_t rate = 70) {
  return media::animation_from_frames(media::moving_frames(8, 5), testing::test_palette(), rate, true);
}

std::vector<double> times_of(const ClockTrace& t, uint16_t count) {
  std::vector<double> times;
  for (const TimerCount& c : t.counts)
    if (c.count == count) times.push_back(c.at);
  return times;
}

TEST(FrameClock, TheCalibrationCountsOneRefreshAndLeavesTheTimerResting) {
  const RunResult r = play_clock({"time", "1", "x.anm"}, small_animation());
  ASSERT_EQ(r.status, 0) << r.err;
  const ClockTrace t = clock_trace(r.trace);
  ASSERT_GE(t.timer_lines.size(), 8u);
  // The count is latched and read low byte, then high byte: one run of two reads.
  const char* expected[] = {"out 0043 36", "out 0040 00", "out 0040 00", "out 0043 00",
                            "in 0040 x2",  "out 0043 36", "out 0040 ff", "out 0040 ff"};
  for (size_t i = 0; i < std::size(expected); ++i)
    EXPECT_NE(t.timer_lines[i].find(expected[i]), std::string::npos) << i << ": " << t.timer_lines[i];
  // 1193182 Hz / 70.09 Hz: the display's refresh; the decode point is 11/16 of it.
  const Period p = measured_period(t);
  EXPECT_NEAR(p.refresh, 17023, 3);
  EXPECT_FALSE(times_of(t, p.decode).empty());
  EXPECT_FALSE(times_of(t, p.lead()).empty());
  // After the item the timer rests at FFFFh.
  ASSERT_FALSE(t.counts.empty());
  EXPECT_EQ(t.counts.back().count, kPitRestingCount);
}

TEST(FrameClock, EachRefreshHasItsRetraceInterruptAndItsDecodePoint) {
  const RunResult r = play_clock({"rate", "70", "time", "3", "x.anm"}, small_animation());
  ASSERT_EQ(r.status, 0) << r.err;
  const ClockTrace t = clock_trace(r.trace);
  const Period p = measured_period(t);
  const double refresh = p.refresh / kPitHz;
  // From the second second on: the timer rests while the retrace interrupt waits (about
  // 800 clocks), then counts to the decode point; there a frame is decoded and the timer
  // set 800 clocks short of the next retrace.
  int refreshes = 0;
  for (size_t i = 0; i + 3 < t.counts.size(); ++i) {
    if (t.counts[i].at < 1.0 || t.counts[i].at > 2.9 || t.counts[i].count != kPitRestingCount) continue;
    const TimerCount& rest = t.counts[i];
    const TimerCount& decode = t.counts[i + 1];
    const TimerCount& lead = t.counts[i + 2];
    const TimerCount& next = t.counts[i + 3];
    SCOPED_TRACE(rest.at);
    EXPECT_EQ(decode.count, p.decode);
    EXPECT_EQ(lead.count, p.lead());
    EXPECT_NEAR(decode.at - rest.at, 800 / kPitHz, 150 / kPitHz);
    EXPECT_NEAR(lead.at - decode.at, p.decode / kPitHz, 30 / kPitHz);
    EXPECT_EQ(next.count, kPitRestingCount);
    EXPECT_NEAR(next.at - lead.at, p.lead() / kPitHz, 30 / kPitHz);
    EXPECT_NEAR(t.counts[i + 4 < t.counts.size() ? i + 4 : i + 1].at - decode.at, refresh, 0.0002);
    ++refreshes;
  }
  EXPECT_NEAR(refreshes, 1.9 / refresh, 2);
}

TEST(FrameClock, FramesPerSecondFollowTheRateUpToTheRefreshRate) {
  struct Case {
    int rate;
    int frames;  // in 10 virtual seconds
  };
  // 70.09 refreshes a second: every refresh at 70, every second at 35, every seventh at
  // 10, about every seventieth at 1; at 200 a frame is due at every refresh.
  for (const Case& c : {Case{70, 701}, Case{35, 350}, Case{10, 100}, Case{1, 10}, Case{200, 701}}) {
    SCOPED_TRACE(c.rate);
    const RunResult r = play_clock({"rate", std::to_string(c.rate), "time", "13", "x.anm"}, small_animation());
    ASSERT_EQ(r.status, 0) << r.err;
    const ClockTrace t = clock_trace(r.trace);
    const std::vector<double> frames = times_of(t, measured_period(t).lead());
    ASSERT_FALSE(frames.empty());
    // From a second after the first frame: the first frame's two palette loads, each inside
    // a retrace, hold the clock for a few refreshes.
    const double from = frames.front() + 1.0;
    int in_ten_seconds = 0;
    for (double at : frames) in_ten_seconds += at >= from && at < from + 10.0;
    EXPECT_NEAR(in_ten_seconds, c.frames, 1);
  }
}

TEST(FrameClock, AtRate10TheFirstFrameComesAtTheEighthDecodePoint) {
  const RunResult r = play_clock({"rate", "10", "time", "1", "x.anm"}, small_animation());
  ASSERT_EQ(r.status, 0) << r.err;
  const ClockTrace t = clock_trace(r.trace);
  const Period p = measured_period(t);
  const std::vector<double> decode_points = times_of(t, p.decode);
  const std::vector<double> frames = times_of(t, p.lead());
  ASSERT_FALSE(decode_points.empty());
  ASSERT_FALSE(frames.empty());
  // The first decode point comes p.decode after the retrace, each further one 10 clocks
  // short of a refresh later while no frame is due: 2500 units less 357 a decode point.
  const double eighth = decode_points.front() + (p.decode + 7.0 * (p.refresh - 10)) / kPitHz;
  EXPECT_NEAR(frames.front(), eighth, 40 / kPitHz);
}

// In-process: the machine's own tick count and timer.
struct ClockMachine {
  testing::PlayerMachine pc;
  ClockMachine() {
    set_mode_13h();
    init_buffers();
    make_list_empty();
    const media::AnmFile anm = small_animation();
    pc.put_file("X.ANM", as_text(anm_file(anm)));
    add_item("X.ANM", -1, 0, 0, kPendingFlagsAtStart);
    EXPECT_EQ(open_anm(), 0);
  }
  uint32_t ticks() const { return uint32_t(pc::peek16(0x40, 0x6C)) | uint32_t(pc::peek16(0x40, 0x6E)) << 16; }
};

TEST(FrameClock, TheTimeOfDayKeepsItsRateAndTheBiosGetsItsTimerBack) {
  for (uint16_t rate : {70, 1, 200}) {
    SCOPED_TRACE(rate);
    ClockMachine cm;
    const pc::FarPtr bios = cm.pc.m->vector(kTimerVector);
    set_anm_rate(rate);
    const double from = cm.pc.m->now_seconds();
    const uint32_t ticks = cm.ticks();
    start_view_timer(20);
    play_anm(-1);
    const double seconds = cm.pc.m->now_seconds() - from;
    EXPECT_NEAR(seconds, 20 * 18 * kTickSeconds, 0.1);
    EXPECT_NEAR(double(cm.ticks() - ticks), seconds / kTickSeconds, 1.01);
    EXPECT_EQ(cm.pc.m->vector(kTimerVector), bios);
    EXPECT_EQ(cm.pc.m->pit().regs().channel[0].reload, kPitRestingCount);
    EXPECT_FALSE(player_data().anm.frame_clock_on);
  }
}

TEST(FrameClock, AViewingTimeOf5SecondsEnds90TicksAfterItsStart) {
  for (uint16_t rate : {70, 1}) {
    SCOPED_TRACE(rate);
    ClockMachine cm;
    set_anm_rate(rate);
    start_view_timer(5);
    const uint32_t start = player_data().control.view.start;
    play_anm(-1);
    EXPECT_EQ(uint16_t(cm.ticks() - start), 90);
  }
}

}  // namespace
}  // namespace play
