// The window in a real X server (Xvfb): the probe program draws four coloured quarters in
// mode 13h and reports what INT 33h and INT 16h give it; xdotool clicks and types into the
// window, ImageMagick takes a picture of it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <sstream>

#include "platform/host/testing.h"

namespace pc {
namespace {

namespace fs = std::filesystem;

// xvfb-run -a looks for a free display from the number given; tests that run side by side
// start from numbers of their own so that they do not race for the same one.
// -noreset: the server keeps its state (the pointer's place) when its last client goes.
std::string xvfb_run() {
  return "xvfb-run -a -n " + std::to_string(100 + getpid() % 400) + " -s '-screen 0 1280x1024x24 -noreset' ";
}

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// Why a test of the window cannot run here; empty when it can.
std::string cannot_run_window(std::initializer_list<const char*> tools) {
#if !VPC_HAVE_SDL
  return "built without SDL2";
#endif
  for (const char* tool : tools)
    if (!have(tool)) return std::string(tool) + " is missing";
  return "";
}

// The window is 960x720 at first: mode 13h fills it, 3 window pixels to each of the picture's
// columns and 3.6 to each of its lines.
constexpr const char* kScenario = R"(#!/bin/sh
out=$1; probe=$2
VPC_HOLD=0 VPC_DISPLAY=window VPC_MACHINE=vga "$probe" > "$out/probe.txt" 2> "$out/probe.err" &
pid=$!
i=0
while ! grep -q ready "$out/probe.txt" 2>/dev/null; do
  i=$((i+1)); [ $i -gt 200 ] && break; sleep 0.1
done
wid=$(xdotool search --sync --name '^host_probe$' | head -1)
xdotool getwindowgeometry --shell "$wid" > "$out/geometry.txt"
xdotool windowfocus "$wid"; sleep 0.3
xdotool mousemove --window "$wid" 238 520; sleep 0.3
xdotool mousemove --window "$wid" 480 360; sleep 0.3
xdotool mousedown 1; sleep 0.2; xdotool mouseup 1; sleep 0.3
xdotool key Up; sleep 0.1; xdotool key shift+Tab; sleep 0.1; xdotool key alt+q; sleep 0.5
import -window "$wid" "$out/window.png"
xdotool mousemove --window "$wid" 100 100; sleep 0.1
xdotool mousedown 3; sleep 0.2; xdotool mouseup 3
i=0
while kill -0 $pid 2>/dev/null; do
  i=$((i+1)); [ $i -gt 100 ] && kill $pid; sleep 0.1
done
wait $pid
echo $? > "$out/status.txt"
)";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

bool near_colour(uint32_t p, uint32_t want) {
  for (int shift : {16, 8, 0}) {
    int a = int(p >> shift & 0xFF), b = int(want >> shift & 0xFF);
    if (std::abs(a - b) > 40) return false;
  }
  return true;
}

TEST(Window, ClicksKeysAndPictureInARealWindow) {
  if (std::string why = cannot_run_window({"xvfb-run", "xdotool", "import"}); !why.empty()) GTEST_SKIP() << why;
  std::string probe = testing::bin_dir() + "/host_probe";
  ASSERT_TRUE(fs::exists(probe)) << probe;
  fs::path out = fs::temp_directory_path() / ("vpc-window-" + std::to_string(getpid()));
  fs::create_directories(out);
  ASSERT_TRUE(testing::write_file((out / "scenario.sh").string(), kScenario));
  std::string command = "timeout 120 " + xvfb_run() + "sh " + (out / "scenario.sh").string() +
                        " " + out.string() + " " + probe + " > " + (out / "xvfb.txt").string() + " 2>&1";
  std::system(command.c_str());

  auto reported = lines_of(testing::read_file((out / "probe.txt").string()));
  std::string err = testing::read_file((out / "probe.err").string());
  std::string geometry = testing::read_file((out / "geometry.txt").string());
  SCOPED_TRACE("probe stderr: " + err + "\ngeometry: " + geometry);
  ASSERT_FALSE(reported.empty());
  EXPECT_EQ(reported[0], "ready");
  EXPECT_NE(geometry.find("WIDTH=960"), std::string::npos);
  EXPECT_NE(geometry.find("HEIGHT=720"), std::string::npos);
  // The middle of the window is the middle of the screen: x 320 of 0-639, y 100 of 0-199.
  const std::vector<std::string> expected = {
      "ready",          "buttons 1 x 320 y 100", "buttons 0 x 320 y 100", "key 4800", "key 0f00", "key 1000",
      "buttons 2 x 66 y 28", "buttons 0 x 66 y 28",
  };
  EXPECT_EQ(reported, expected);
  EXPECT_EQ(testing::read_file((out / "status.txt").string()), "0\n");

  testing::Image window;
  ASSERT_TRUE(testing::read_png((out / "window.png").string(), window));
  ASSERT_EQ(window.width, 960);
  ASSERT_EQ(window.height, 720);
  EXPECT_TRUE(near_colour(window.at(240, 180), 0xFF0000)) << std::hex << window.at(240, 180);
  EXPECT_TRUE(near_colour(window.at(720, 180), 0x00FF00)) << std::hex << window.at(720, 180);
  // The arrow stood in the blue quarter before the click: nothing of it may be left behind.
  int not_blue = 0;
  for (int y = 362; y < 720; ++y)
    for (int x = 0; x < 478; ++x) not_blue += !near_colour(window.at(x, y), 0x0000FF);
  EXPECT_EQ(not_blue, 0);
  EXPECT_TRUE(near_colour(window.at(720, 540), 0xFFFF00)) << std::hex << window.at(720, 540);
  // The arrow stands at the clicked point: picture pixel (162, 105) is inside it, white.
  EXPECT_TRUE(near_colour(window.at(487, 380), 0xFFFFFF)) << std::hex << window.at(487, 380);
  // Sharp scaling: a column of the picture is three window columns of one colour.
  EXPECT_EQ(window.at(477, 100), window.at(479, 100));
  EXPECT_NE(window.at(479, 100), window.at(480, 100));
  // The rest to 4:3 is smoothed: where the red quarter meets the blue one (picture line 100,
  // window row 360) one row is a blend of the two, and the rows around it are pure.
  int blends = 0;
  for (int y = 350; y < 370; ++y) {
    uint32_t p = window.at(120, y);
    if (p == 0xFF0000 || p == 0x0000FF) continue;
    ++blends;
    EXPECT_TRUE((p >> 16) > 0 && (p & 0xFF) > 0 && (p & 0xFF00) == 0 && y >= 358 && y <= 361)
        << y << ": " << std::hex << p;
  }
  EXPECT_EQ(blends, 1);

  if (!::testing::Test::HasFailure()) fs::remove_all(out);
}

// The probe sounds 1000 Hz for one second through PIT channel 2 and port 61h; SDL's disk
// audio driver records what the window plays.
TEST(Window, TheSpeakerSoundsAsASquareWave) {
  if (std::string why = cannot_run_window({"xvfb-run"}); !why.empty()) GTEST_SKIP() << why;
  std::string probe = testing::bin_dir() + "/host_probe";
  fs::path out = fs::temp_directory_path() / ("vpc-audio-" + std::to_string(getpid()));
  fs::create_directories(out);
  std::string audio = (out / "audio.raw").string();
  std::string command = "SDL_AUDIODRIVER=disk SDL_DISKAUDIOFILE=" + audio +
                        " VPC_HOLD=0 VPC_DISPLAY=window PROBE_MODE=beep timeout 60 " + xvfb_run() +
                        probe + " > " + (out / "probe.txt").string() + " 2>&1";
  int status = std::system(command.c_str());
  EXPECT_EQ(status, 0) << testing::read_file((out / "probe.txt").string());
  std::string bytes = testing::read_file(audio);
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  size_t first = 0, last = samples.size();
  while (first < samples.size() && samples[first] == 0) ++first;
  while (last > first && samples[last - 1] == 0) --last;
  ASSERT_GT(last - first, 1000u) << "no tone in " << samples.size() << " samples";
  int changes = 0;
  for (size_t i = first + 1; i < last; ++i) changes += (samples[i] > 0) != (samples[i - 1] > 0);
  double seconds = double(last - first) / 44100;
  EXPECT_NEAR(seconds, 1.0, 0.15);
  EXPECT_NEAR(changes / 2.0 / seconds, 1000.0, 20.0);
  fs::remove_all(out);
}

// A window that appears under the pointer: the pointer has not moved, and the program sees
// no move (neither position nor motion counts change).
TEST(Window, APointerUnderTheNewWindowIsNoMove) {
  if (std::string why = cannot_run_window({"xvfb-run", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  fs::path out = fs::temp_directory_path() / ("vpc-pointer-" + std::to_string(getpid()));
  fs::create_directories(out);
  // Screen (300, 300) is window (140, 148): far from the middle, where the driver starts.
  std::string command = "timeout 60 " + xvfb_run() + "sh -c 'xdotool mousemove 300 300; PROBE_MODE=pointer " +
                        "VPC_HOLD=0 VPC_DISPLAY=window VPC_MACHINE=vga " + testing::bin_dir() + "/host_probe' > " +
                        (out / "probe.txt").string() + " 2>&1";
  std::system(command.c_str());
  EXPECT_EQ(lines_of(testing::read_file((out / "probe.txt").string())),
            (std::vector<std::string>{"ready at 320 100", "done"}));
  fs::remove_all(out);
}

// The window runs on the headless timeline. Under Xvfb with the pointer outside the window,
// a run gives the headless run's trace byte for byte and takes the wall time of its virtual
// end. The window's own start and close are measured by a run that ends at once (the
// player's option list) and taken off.
struct TimelineCase {
  const char* name;
  const char* command;  // in the sample issue's folder, with VPC_* set by the scenario
  const char* script;   // the input script, or null
};

void PrintTo(const TimelineCase& c, std::ostream* os) { *os << c.command; }

class WindowTimeline : public ::testing::TestWithParam<TimelineCase> {};

constexpr const char* kTimelineScenario = R"(#!/bin/sh
out=$1; bin=$2; shift 2
cd "$out/issue"
xdotool mousemove 0 0
wall_ms() { s=$(date +%s%N); "$@"; e=$(date +%s%N); echo $(( (e - s) / 1000000 )); }
VPC_HOLD=0 VPC_DISPLAY=window VPC_TRACE="$out/start.trace" wall_ms "$bin/play" > "$out/start.wall" 2>/dev/null
VPC_HOLD=0 VPC_DISPLAY=window VPC_TRACE="$out/window.trace" wall_ms "$@" > "$out/window.wall" 2> "$out/window.err"
VPC_DISPLAY=none VPC_TRACE="$out/headless.trace" "$@" > /dev/null 2> "$out/headless.err"
)";

// The virtual time of a trace's last line.
double trace_end(const std::string& trace) {
  size_t start = trace.rfind('\n', trace.size() >= 2 ? trace.size() - 2 : 0);
  return std::atof(trace.c_str() + (start == std::string::npos ? 0 : start + 1));
}

TEST_P(WindowTimeline, GivesTheHeadlessTraceInItsVirtualTime) {
  if (std::string why = cannot_run_window({"xvfb-run", "xdotool"}); !why.empty()) GTEST_SKIP() << why;
  const TimelineCase& c = GetParam();
  fs::path out = fs::temp_directory_path() / ("vpc-timeline-" + std::string(c.name) + "-" + std::to_string(getpid()));
  fs::remove_all(out);
  fs::create_directories(out);
  fs::copy(testing::issue_dir(), out / "issue", fs::copy_options::recursive);
  ASSERT_TRUE(testing::write_file((out / "scenario.sh").string(), kTimelineScenario));
  std::string env;
  if (c.script) {
    ASSERT_TRUE(testing::write_file((out / "input.scr").string(), c.script));
    env = "VPC_SCRIPT=" + (out / "input.scr").string() + " ";
  }
  std::string command = "timeout 120 env " + env + xvfb_run() + "sh " + (out / "scenario.sh").string() + " " +
                        out.string() + " " + testing::bin_dir() + " " + testing::bin_dir() + "/" + c.command + " > " +
                        (out / "xvfb.txt").string() + " 2>&1";
  std::system(command.c_str());

  std::string window = testing::read_file((out / "window.trace").string());
  std::string headless = testing::read_file((out / "headless.trace").string());
  SCOPED_TRACE("window stderr: " + testing::read_file((out / "window.err").string()) +
               "\nxvfb-run: " + testing::read_file((out / "xvfb.txt").string()));
  ASSERT_FALSE(headless.empty());
  EXPECT_TRUE(window == headless) << "the window's trace differs from the headless one (in " << out << ")";
  const double virtual_end = trace_end(headless);
  const double wall_s = std::atof(testing::read_file((out / "window.wall").string()).c_str()) / 1000;
  const double start_s = std::max(0.0, std::atof(testing::read_file((out / "start.wall").string()).c_str()) / 1000 -
                                           trace_end(testing::read_file((out / "start.trace").string())));
  // Never ahead of its timeline; behind it by no more than the window's start and close.
  EXPECT_GE(wall_s, virtual_end * 0.97) << "the run took " << wall_s << " s for a virtual end of " << virtual_end << " s";
  EXPECT_LE(wall_s - start_s, virtual_end * 1.03)
      << "the run took " << wall_s << " s, less the window's start and close (" << start_s
      << " s, from a run that ends at once), for a virtual end of " << virtual_end
      << " s; a host too busy to give the run its time shows here too";
  if (!::testing::Test::HasFailure()) fs::remove_all(out);
}

INSTANTIATE_TEST_SUITE_P(
    Runs, WindowTimeline,
    ::testing::Values(TimelineCase{"play_rate_70", "play rate 70 loop 10 demo.anm", nullptr},
                      TimelineCase{"play_loop_3", "play loop 3 demo.anm", nullptr},
                      TimelineCase{"vun3", "vun vun3.exe /W5", nullptr},
                      TimelineCase{"gallery", "gallery",
                                   "0.5 key space\n1.5 type \"1\"\n4.5 key space\n6.5 type \"q\"\n"}),
    [](const ::testing::TestParamInfo<TimelineCase>& run) { return std::string(run.param.name); });

}  // namespace
}  // namespace pc
