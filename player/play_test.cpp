// play run headless as a whole program: usage, the display check, memory, the command
// line, scripts and their errors, up to the first item of the play list.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "platform/host/testing.h"
#include "player/fixtures_testing.h"
#include "player/player_testing.h"

namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;

constexpr char kBanner[] = "VORKAL NEWS #04 animation player\r\n";

// A picture X.PCX is on drive C: for every run.
RunOptions play(std::vector<std::string> args, std::map<std::string, std::string> env = {}) {
  RunOptions o = play::testing::play_run(std::move(args), std::move(env));
  o.files.push_back({"X.PCX", play::testing::one_colour_pcx(16, 16, 3)});
  return o;
}

int count_of(const RunResult& r, const std::string& containing) { return int(r.trace_lines(containing).size()); }

bool mode_13h_set(const RunResult& r) { return count_of(r, "int 10 ax=0013") > 0; }

TEST(PlayRoad, WithoutArgumentsTheUsageTextFollowsTheStartModeAndNoDisplayCheck) {
  RunResult r = run_headless(play({}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, std::string(kBanner) +
                       "Usage: play {[options]* [@]filename[.ext]}+\r\n"
                       "where the accepted options are:\r\n"
                       "\r\n"
                       "   -sequence [count] \t (-s) # of times to play whole sequence of items\r\n"
                       "   -loop [count]   \t (-l) # of times to loop animation\r\n"
                       "   -rate <nframes> \t (-r) # of frames per second\r\n"
                       "   -time <seconds> \t (-t) maximum viewing time\r\n"
                       "   -wait           \t (-w) wait for key or mouse press\r\n"
                       "   -preload           \t (-p) preload next item\r\n"
                       "   -deftime <seconds> \t (-dt) override the default time for pictures\r\n"
                       "   -defrate <nframes> \t (-dr) override the default rate for anims\r\n"
                       "   -cycleOff           \t (-co) turn off color cycling for next item\r\n"
                       "   -noBlank           \t (-nb) don't blank palette when loading item\r\n"
                       "\r\n"
                       "Any item in [] can be omitted. The alias for each option keyword\r\n"
                       "is listed in () prior to its description.");
  EXPECT_EQ(r.out, "");
  // The start-up mode is set again before the text; no display check, no mode 13h.
  EXPECT_EQ(count_of(r, "int 10 ax=0003"), 1);
  EXPECT_EQ(count_of(r, "int 10 ax=1a00"), 0);
  EXPECT_FALSE(mode_13h_set(r));
}

TEST(PlayRoad, OnlyAVgaOrMcgaPasses) {
  struct Case {
    const char* machine;
    bool passes;
  };
  for (const Case& c : {Case{"ega", false}, Case{"cga", false}, Case{"hercules", false}, Case{"vga", true},
                        Case{"mcga", true}, Case{"paradise", true}}) {
    SCOPED_TRACE(c.machine);
    RunResult r = run_headless(play({"x.pcx"}, {{"VPC_MACHINE", c.machine}}));
    EXPECT_EQ(r.status, 0);
    if (c.passes) {
      EXPECT_TRUE(mode_13h_set(r));
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, kBanner);
    } else {
      EXPECT_FALSE(mode_13h_set(r));
      EXPECT_EQ(r.out, "Anim player requires VGA or MCGA color graphics\n");
      EXPECT_EQ(r.err, "");
    }
  }
}

TEST(PlayRoad, HerculesStartModeAndEquipmentAreBackAfterTheRefusal) {
  RunResult r = run_headless(play({"x.pcx"}, {{"VPC_MACHINE", "hercules"}}));
  // The monochrome mode 7 is set again before the message.
  const std::vector<std::string> sets = r.trace_lines("int 10 ax=00");
  ASSERT_FALSE(sets.empty());
  EXPECT_NE(sets.back().find("ax=0007"), std::string::npos) << r.trace;
}

// The DOS allocations of 0FFFh paragraphs at start, before the first file is opened (a
// picture gives its last block back and takes it again).
std::vector<std::string> block_requests(const RunResult& r) {
  std::vector<std::string> requests;
  const size_t first_open = r.trace.find("int 21 ax=3d");
  for (const std::string& line : r.trace_lines("int 21 ax=4800 bx=0fff"))
    if (r.trace.find(line) < first_open) requests.push_back(line);
  return requests;
}

TEST(PlayRoad, FewerThanTwoBlocksIsOutOfMemoryAfterTheDisplayIsRestored) {
  // 160 KB leave room for the program and one block of 65520 bytes: the second request fails.
  RunResult r = run_headless(play({"x.pcx"}, {{"VPC_MEMORY", "160"}}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(block_requests(r).size(), 2u);
  EXPECT_EQ(r.out, "Out of Memory\n");
  EXPECT_EQ(r.err, "");
  const size_t last_request = r.trace.rfind("int 21 ax=4800 bx=0fff");
  const size_t restore = r.trace.find("int 10 ax=0003", last_request);
  const size_t message = r.trace.find("int 21 ax=09", last_request);
  EXPECT_LT(restore, message);
}

TEST(PlayRoad, At640KilobytesEightBlocksAreTakenAndTheNinthRefused) {
  RunResult r = run_headless(play({"x.pcx"}));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(block_requests(r).size(), 9u);
  EXPECT_EQ(r.err, kBanner);
}

TEST(PlayRoad, MissingValuesAreReportedAfterTheDisplayIsRestored) {
  struct Case {
    std::vector<std::string> args;
    const char* report;
  };
  const std::vector<Case> cases = {
      {{"rate"}, "*** missing rate value\r\n"},
      {{"defrate", "x"}, "*** missing rate value\r\n"},
      {{"time"}, "*** missing time value\r\n"},
      {{"deftime", "abc", "x.pcx"}, "*** missing time value\r\n"},
      {{"a.anm", "loop"}, "*** missing count value or filename\r\n"},
      {{"a.anm", "-LOOP"}, "*** missing count value or filename\r\n"},
      {{"a.anm", "Loop"}, "*** missing count value or filename\r\n"},
      {{"a.anm", "-l"}, "*** missing count value or filename\r\n"},
      {{"wait"}, "*** missing filename\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.front());
    RunResult r = run_headless(play(c.args));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err, c.report);
    EXPECT_EQ(r.out, "");
    EXPECT_TRUE(mode_13h_set(r));
    EXPECT_LT(r.trace.rfind("int 10 ax=0003"), r.trace.find("int 21 ax=40"));
  }
}

TEST(PlayRoad, BadNamesEndTheRunWithTheirMessages) {
  struct Case {
    const char* file_spec;
    const char* message;
  };
  for (const Case& c : {Case{"d:x.pcx", "invalid path: d:x.pcx\n"},
                        // A: passes the drive count but is not there: DOS stays on C:.
                        Case{"a:x.pcx", "invalid path: a:x.pcx\n"},
                        Case{"nodir\\x.pcx", "invalid path: nodir\\x.pcx\n"},
                        Case{"x.abm", "Player doesn't support Animbrush format.\n"},
                        Case{"C:\\X.AbM", "Player doesn't support Animbrush format.\n"}}) {
    SCOPED_TRACE(c.file_spec);
    RunResult r = run_headless(play({"a.pcx", c.file_spec, "b.pcx"}));
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
  }
}

TEST(PlayRoad, CtrlCAndCtrlBreakAreIgnoredForTheWholeRun) {
  // The key comes during start-up; the break waits in the BIOS until DOS writes the first
  // script report to the console, which raises INT 23h: the run goes on to its end.
  for (const char* key : {"ctrl-c", "ctrl-break"}) {
    SCOPED_TRACE(key);
    RunOptions o = play({"@list.scr"});
    o.files.push_back({"LIST.SCR", "5\r\n6\r\n"});
    o.script = std::string("0 key ") + key + "\n";
    RunResult r = run_headless(o);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "*** list.scr(0): missing keyword or filename\r\n5\r\n^\r\n"
              "*** list.scr(1): missing keyword or filename\r\n6\r\n^\r\n");
    EXPECT_EQ(count_of(r, "int 23"), 1) << r.trace;
  }
}

}  // namespace
