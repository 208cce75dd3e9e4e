// play run headless on animations: the frames the screen shows against ffmpeg's and the
// fixtures' own, the loops, the page ring in two blocks, and the input over a list of items.
#include <gtest/gtest.h>

#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "player/fixtures_testing.h"
#include "player/player_testing.h"
#include "tools/media/format_checks.h"
#include "tools/media/frame_sets.h"
#include "tools/media/oracles.h"

namespace play {
namespace {

using pc::testing::Image;
using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;
using testing::anm_file;
using testing::as_text;
using testing::Bytes;
using testing::play_run;

using testing::dac_colour;
using testing::Expected;
using testing::expected_from;
using testing::kNoFrame;

constexpr int kBetween = -2;  // a shot taken while the frame step was decoding the next frame
constexpr char kBanner[] = "VORKAL NEWS #04 animation player\r\n";

// Shots every 25 ms from `from` to `to` seconds, named in order.
std::string shots_every_25ms(double from, double to) {
  std::string script;
  char line[64];
  for (int i = 0; from + i * 0.025 <= to + 1e-9; ++i) {
    std::snprintf(line, sizeof line, "%.3f shot s%03d.png\n", from + i * 0.025, i);
    script += line;
  }
  return script;
}

// The frame of every shot, in order; kNoFrame where the shot shows none of them.
std::vector<int> frames_shown(const RunResult& r, const Expected& e, int shots) {
  std::vector<int> shown;
  int hint = 0;
  for (int i = 0; i < shots; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "s%03d.png", i);
    Image shot;
    if (!r.shot(name, shot)) {
      shown.push_back(kNoFrame);
      continue;
    }
    int f = e.frame_of(shot, hint);
    if (f != kNoFrame)
      hint = f;
    else if (!e.frames.empty() && e.mixes(shot, e.frames[size_t(hint)], e.frames[(size_t(hint) + 1) % e.frames.size()]))
      f = kBetween;
    shown.push_back(f);
  }
  return shown;
}

// The frames in the order they came, each with the number of shots that held it; shots
// before the first frame and shots of a frame being written are left out.
std::vector<std::pair<int, int>> runs_of(const std::vector<int>& shown) {
  std::vector<std::pair<int, int>> runs;
  for (int f : shown) {
    if ((runs.empty() && f == kNoFrame) || f == kBetween) continue;
    if (!runs.empty() && runs.back().first == f)
      ++runs.back().second;
    else
      runs.push_back({f, 1});
  }
  if (!runs.empty() && runs.back().first == kNoFrame) runs.pop_back();  // after the end of the run
  return runs;
}

std::string describe(const std::vector<std::pair<int, int>>& runs) {
  std::string text;
  for (const auto& [f, n] : runs) text += std::to_string(f) + "x" + std::to_string(n) + " ";
  return text;
}

TEST(AnmPlay, TheDemoAtRate10ShowsFfmpegsFramesInOrderEachForAFrameTime) {
  if (!media::oracles::have_program("ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  const std::string demo = pc::testing::issue_dir() + "/demo.anm";
  const std::string bytes = pc::testing::read_file(demo);
  ASSERT_FALSE(bytes.empty()) << demo;
  const Bytes file(bytes.begin(), bytes.end());
  std::vector<Bytes> oracle;
  std::string error;
  ASSERT_TRUE(media::oracles::ffmpeg_pal8_frames(file, "anm", kFrameBytes, oracle, error)) << error;
  media::checks::AnmFile anm;
  ASSERT_TRUE(media::checks::read_anm(file, anm, error)) << error;
  Expected e;
  e.frames = oracle;
  for (size_t i = 0; i < 256; ++i) e.colours[i] = dac_colour(anm.palette[i]);
  // The file's colour range cycles while it plays.
  const auto& range = anm.cycles[0];
  ASSERT_GT(range.rate, 0);
  for (int i = range.low; i <= range.high; ++i) {
    e.cycling.insert(i);
    e.cycling_colours.insert(e.colours[size_t(i)]);
  }

  RunOptions o = play_run({"rate", "10", "demo.anm"});
  o.files.push_back({"DEMO.ANM", bytes});
  o.script = shots_every_25ms(0.025, 3.0);
  const RunResult r = run_headless(o);
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<int> shown = frames_shown(r, e, 120);
  const auto runs = runs_of(shown);
  ASSERT_GE(runs.size(), 25u) << describe(runs);
  for (size_t i = 0; i < runs.size(); ++i) {
    SCOPED_TRACE(describe(runs));
    EXPECT_EQ(runs[i].first, int(i)) << "run " << i;  // none skipped, none shown twice
    // 7 refreshes a frame are 4 shots (one of them may catch the next frame being
    // written); the last run is cut by the end of the shots.
    if (i + 1 < runs.size()) {
      EXPECT_TRUE(runs[i].second >= 3 && runs[i].second <= 5) << "run " << i;
    }
  }
}

// Frames that differ from each other everywhere they change, and a palette of distinct colours.
struct Fixture {
  std::vector<Bytes> frames;
  Expected expected;
  Bytes file;
};
Fixture fixture(int count, unsigned per_page, bool loop_delta, uint16_t rate = 10) {
  Fixture f;
  f.frames = media::moving_frames(count, 11);
  media::AnmFile anm = media::animation_from_frames(f.frames, testing::test_palette(), rate, loop_delta);
  anm.records_per_page = per_page;
  f.file = anm_file(anm);
  f.expected = expected_from(f.frames, testing::test_palette());
  return f;
}

RunResult play_fixture(const Fixture& f, std::vector<std::string> words, double until,
                       std::map<std::string, std::string> env = {}, const std::string& more_script = "") {
  RunOptions o = play_run(std::move(words), std::move(env));
  o.files.push_back({"X.ANM", as_text(f.file)});
  o.script = shots_every_25ms(0.025, until) + more_script;
  return run_headless(o);
}

std::vector<int> frame_order(const std::vector<std::pair<int, int>>& runs) {
  std::vector<int> order;
  for (const auto& run : runs) order.push_back(run.first);
  return order;
}

TEST(AnmPlay, LoopsReturnThroughTheLastToFirstDeltaAndOneLoopStopsOnTheLastFrame) {
  const Fixture f = fixture(6, 256, true);
  // Two loops: records 0-5, the loop record (the first picture again), then 1-5; the item
  // waits on its last frame until the key.
  RunResult r = play_fixture(f, {"loop", "2", "x.anm", "wait"}, 2.0, {}, "2.1 key esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  auto runs = runs_of(frames_shown(r, f.expected, 80));
  EXPECT_EQ(frame_order(runs), (std::vector<int>{0, 1, 2, 3, 4, 5, 0, 1, 2, 3, 4, 5})) << describe(runs);
  EXPECT_GE(runs.back().second, 20);
  EXPECT_EQ(r.err, kBanner);

  r = play_fixture(f, {"loop", "1", "x.anm", "wait"}, 1.5, {}, "1.6 key esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  runs = runs_of(frames_shown(r, f.expected, 60));
  EXPECT_EQ(frame_order(runs), (std::vector<int>{0, 1, 2, 3, 4, 5})) << describe(runs);
}

TEST(AnmPlay, TwoBlocksPlayFourPagesThroughTheRingInOrder) {
  // 16 frames of 4 records a page; memory for the program and two 65520-byte blocks.
  const Fixture f = fixture(16, 4, false);
  const RunResult r = play_fixture(f, {"loop", "2", "x.anm", "wait"}, 3.6, {{"VPC_MEMORY", "224"}}, "3.7 key esc\n");
  ASSERT_EQ(r.status, 0) << r.err;
  ASSERT_EQ(r.trace_lines("int 21 ax=4800 bx=0fff").size(), 3u);  // two taken, the third refused
  const auto runs = runs_of(frames_shown(r, f.expected, 144));
  std::vector<int> order;
  for (int pass = 0; pass < 2; ++pass)
    for (int i = 0; i < 16; ++i) order.push_back(i);
  EXPECT_EQ(frame_order(runs), order) << describe(runs);
  // Each page is read when the playback has left the one before it: 0 1 2 3 0 1 2 3 …
  std::vector<int> pages;
  for (const std::string& seek : r.trace_lines("int 21 ax=4200")) {
    const size_t at = seek.find("dx=0b00");
    if (at != std::string::npos) pages.push_back(std::stoi(seek.substr(seek.find("cx=") + 3, 4), nullptr, 16));
  }
  ASSERT_GE(pages.size(), 8u);
  for (size_t i = 0; i < pages.size(); ++i) EXPECT_EQ(pages[i], int(i % 4)) << i;
}

// Three one-colour animations a, b and c (colours 1, 2, 3 of the test palette) at 35 frames
// a second, played again and again for their viewing times; each shows its first frame
// within a tenth of a second.
struct Items {
  std::vector<std::pair<std::string, std::string>> files;
  std::array<uint32_t, 256> colours = {};
  Items() {
    const auto palette = testing::test_palette();
    for (size_t i = 0; i < 256; ++i)
      colours[i] = dac_colour(uint32_t(palette[i].red) << 16 | uint32_t(palette[i].green) << 8 | palette[i].blue);
    const char* names[] = {"A.ANM", "B.ANM", "C.ANM"};
    for (int n = 0; n < 3; ++n) {
      // Two frames: the item's colour, then with a mark in the corner.
      Bytes first(kFrameBytes, uint8_t(1 + n)), second = first;
      second[0] = 9;
      media::AnmFile anm = media::animation_from_frames({first, second}, palette, 35, true);
      files.push_back({names[n], as_text(anm_file(anm))});
    }
  }
  // Which item a shot shows: 'a', 'b', 'c', or '-'; '*' for a shot of the mark.
  char item_of(const RunResult& r, const std::string& name) const {
    Image shot;
    if (!r.shot(name, shot) || shot.width != 320) return '-';
    for (int n = 0; n < 3; ++n)
      if (shot.at(160, 100) == colours[size_t(1 + n)]) return char('a' + n);
    return '-';
  }
  bool marked(const RunResult& r, const std::string& name) const {
    Image shot;
    return r.shot(name, shot) && shot.width == 320 && shot.at(0, 0) == colours[9];
  }
  RunResult run(std::vector<std::string> words, const std::string& script,
                std::map<std::string, std::string> env = {}) {
    RunOptions o = play_run(std::move(words), std::move(env));
    o.files = files;
    o.script = script;
    return run_headless(o);
  }
};

// The item each shot of the script shows, in order of the shots k0, k1, …
std::string items_shown(const Items& items, const RunResult& r, int shots) {
  std::string shown;
  for (int i = 0; i < shots; ++i) shown += items.item_of(r, "k" + std::to_string(i) + ".png");
  return shown;
}

TEST(AnmPlay, KeysAndButtonsMoveThroughTheListAndEscEndsTheRun) {
  Items items;
  const std::vector<std::string> list = {"time", "9", "a.anm", "time", "9", "b.anm", "time", "9", "c.anm"};
  const char* script =
      "0.3 shot k0.png\n"
      "0.4 key right\n0.6 shot k1.png\n"            // b
      "0.7 key enter\n0.9 shot k2.png\n"            // c
      "1.0 key right\n1.2 shot k3.png\n"            // the last goes on to the first: a
      "1.3 key left\n1.5 shot k4.png\n"             // the first goes back to the last: c
      "1.6 key ctrl-home\n1.8 shot k5.png\n"        // a
      "1.9 key up\n2.1 shot k6.png\n"               // c
      "2.2 key home\n2.4 shot k7.png\n"             // c again
      "2.5 click 10 10 right\n2.7 shot k8.png\n"    // a
      "2.8 click 10 10 left\n3.0 shot k9.png\n"     // c
      "3.1 key esc\n";
  RunResult r = items.run(list, script);
  EXPECT_EQ(r.status, 0) << r.out << r.err;
  EXPECT_EQ(items_shown(items, r, 10), "abcacaccac");
  EXPECT_EQ(r.err, kBanner);
  // ESC ends the run at once: the display is restored right after it.
  const double esc = 3.1;
  const std::vector<std::string> modes = r.trace_lines("int 10 ax=0003");
  ASSERT_FALSE(modes.empty());
  EXPECT_LT(std::stod(modes.back()) - esc, 0.05);
  // Home replays the item with a fresh viewing time: a ends 9 s after the Home key.
  r = items.run({"time", "1", "a.anm", "time", "9", "b.anm"},
                "0.5 key home\n1.3 shot k0.png\n1.8 shot k1.png\n1.9 key esc\n");
  EXPECT_EQ(items_shown(items, r, 2), "ab");
  // Without a mouse driver the buttons do nothing.
  r = items.run(list, "0.3 click 10 10 right\n0.6 shot k0.png\n0.7 key esc\n", {{"VPC_MOUSE", "0"}});
  EXPECT_EQ(items_shown(items, r, 1), "a");
}

TEST(AnmPlay, SpacePausesPastTheViewingTimeUntilTheNextInput) {
  Items items;
  // a plays for 1 s; paused at 0.4 it stays, frozen, past its time; the next key acts (Right:
  // the next item).
  std::string script = "0.4 key space\n";
  for (int i = 0; i < 8; ++i) script += std::to_string(0.5 + 0.1 * i) + " shot k" + std::to_string(i) + ".png\n";
  script += "2.0 shot k8.png\n2.1 key right\n2.4 shot k9.png\n2.5 key esc\n";
  RunResult r = items.run({"time", "1", "a.anm", "time", "9", "b.anm"}, script);
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(items_shown(items, r, 10), "aaaaaaaaab");
  std::set<bool> marks;
  for (int i = 0; i < 9; ++i) marks.insert(items.marked(r, "k" + std::to_string(i) + ".png"));
  EXPECT_EQ(marks.size(), 1u);  // frozen on one frame
  // A second SPACE goes on with it: its time is over, so the next poll ends it.
  r = items.run({"time", "1", "a.anm", "time", "9", "b.anm"},
                "0.4 key space\n1.5 shot k0.png\n1.6 key space\n1.8 shot k1.png\n1.9 key esc\n");
  EXPECT_EQ(items_shown(items, r, 2), "ab");
  // Before its time is over it goes on playing: the mark comes and goes again.
  script = "0.2 key space\n0.5 key space\n";
  for (int i = 0; i < 6; ++i) script += std::to_string(0.55 + 0.05 * i) + " shot k" + std::to_string(i) + ".png\n";
  script += "0.9 key esc\n";
  r = items.run({"time", "9", "a.anm"}, script);
  marks.clear();
  for (int i = 0; i < 6; ++i) marks.insert(items.marked(r, "k" + std::to_string(i) + ".png"));
  EXPECT_EQ(marks.size(), 2u);
  EXPECT_EQ(items_shown(items, r, 6), "aaaaaa");
}

TEST(AnmPlay, WaitAndSequenceFollowTheList) {
  Items items;
  // wait after a: it stays until a key; the key goes on to b.
  RunResult r =
      items.run({"time", "1", "a.anm", "wait", "time", "1", "b.anm"},
                "0.5 shot k0.png\n1.5 shot k1.png\n2.5 shot k2.png\n2.6 key x\n3.0 shot k3.png\n3.1 key esc\n");
  EXPECT_EQ(items_shown(items, r, 4), "aaab");
  // Two passes over a and b, then the end of the run.
  r = items.run({"sequence", "2", "time", "1", "a.anm", "time", "1", "b.anm"},
                "0.5 shot k0.png\n1.5 shot k1.png\n2.5 shot k2.png\n3.5 shot k3.png\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(items_shown(items, r, 4), "abab");
  EXPECT_EQ(r.err, kBanner);
  // ESC during an item that waits: one more key or button, then the end.
  r = items.run({"time", "9", "a.anm", "wait", "time", "9", "b.anm"},
                "0.3 key esc\n0.6 shot k0.png\n0.7 click 5 5\n");
  EXPECT_EQ(items_shown(items, r, 1), "a");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, kBanner);
}

}  // namespace
}  // namespace play
