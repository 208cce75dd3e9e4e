// Whole runs of the probe program headless: the script drives the mouse and keyboard, shots
// and text dumps come out, and the machine ends as the harness contract says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <sstream>

#include "platform/dos/native_tag.h"
#include "platform/host/testing.h"

namespace pc {
namespace {

using testing::RunOptions;
using testing::RunResult;

RunResult run_probe(const std::string& mode, const std::string& script, std::map<std::string, std::string> env = {}) {
  RunOptions o;
  o.program = "host_probe";
  o.script = script;
  o.timeout_seconds = 60;
  if (!mode.empty()) env["PROBE_MODE"] = mode;
  o.env = env;
  std::vector<uint8_t> com = dos::make_native_com("host_probe");  // the child of the "parent" mode
  o.files.push_back({"CHILD.COM", std::string(com.begin(), com.end())});
  return testing::run_headless(o);
}

std::vector<std::string> lines_of_trace(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

TEST(HeadlessRun, ScriptedClicksShotAndDumpInGraphics) {
  RunResult r = run_probe("",
                          "0.5 click 321 101\n"
                          "+0.3 shot q.png\n"
                          "+0   text q.txt\n"
                          "+0.2 mouse 7 199\n"
                          "+0.1 click 600 190 right\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      "ready", "buttons 1 x 320 y 101", "buttons 0 x 320 y 101", "buttons 2 x 600 y 190", "buttons 0 x 600 y 190",
  };
  EXPECT_EQ(lines(r.out), expected);
  testing::Image shot;
  ASSERT_TRUE(r.shot("q.png", shot));
  ASSERT_EQ(shot.width, 320);
  ASSERT_EQ(shot.height, 200);
  EXPECT_EQ(shot.at(0, 0), 0xFF0000u);
  EXPECT_EQ(shot.at(319, 0), 0x00FF00u);
  EXPECT_EQ(shot.at(0, 199), 0x0000FFu);
  // The cursor stood at 160,101 (shown): the shot has the picture alone.
  EXPECT_EQ(shot.at(160, 101), 0xFFFF00u);
  EXPECT_EQ(shot.at(162, 106), 0xFFFF00u);
  EXPECT_EQ(r.text("q.txt"), "");  // a graphics mode has no text to dump
  // Script lines and the mouse calls are in the trace, at their times.
  auto fired = r.trace_lines("script line 1");
  ASSERT_FALSE(fired.empty());
  EXPECT_EQ(fired[0].substr(0, 4), "0.50");
}

TEST(HeadlessRun, TextDumpAndTypedKeys) {
  RunResult r = run_probe("text", "0.5 text screen.txt\n+0.1 type \"q\"\n");
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"ready", "key 1071"}));
  auto dump = r.text_lines("screen.txt");
  ASSERT_EQ(dump.size(), 25u);
  EXPECT_EQ(dump[0], "Probe é╔═╗");
  EXPECT_EQ(dump[1], "");
}

TEST(HeadlessRun, AChildProcessGoesOnWithTheSameScript) {
  RunOptions o;
  o.program = "host_probe";
  o.env["PROBE_MODE"] = "parent";
  std::vector<uint8_t> com = dos::make_native_com("host_probe");
  o.files.push_back({"CHILD.COM", std::string(com.begin(), com.end())});
  o.script = "0.3 text child.txt\n0.5 key a\n1.5 key b\n";
  RunResult r = testing::run_headless(o);
  ASSERT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(lines(r.out), (std::vector<std::string>{"ready", "key 1e61", "parent key 3062"}));
  auto dump = r.text_lines("child.txt");  // taken while the child ran
  ASSERT_FALSE(dump.empty());
  EXPECT_EQ(dump[0], "Probe é╔═╗");
}

TEST(HeadlessRun, TheEndsOfARun) {
  struct Case {
    const char* what;
    const char* mode;
    const char* script;
    std::map<std::string, std::string> env;
    int status;
    const char* says;  // on standard error
    const char* prints;
  };
  const Case cases[] = {
      {"no script: nothing will come", "idle", "", {}, 124, "waits for input", "ready\n"},
      {"script used up", "idle", "0.2 mouse 5 5\n", {}, 124, "script is used up", "ready\n"},
      {"quit", "idle", "0.2 quit\n0.5 key esc\n", {}, 124, "quit", "ready\n"},
      {"bad script", "idle", "0.2 key esc\nx key esc\n", {}, 125, "line 2: a line starts with a time", ""},
      {"a key ends it", "idle", "0.2 key esc\n", {}, 0, "", "ready\nkey 011b\n"},
      // Polling input while reading the clock is waiting for a deadline: it runs on to it.
      {"a deadline", "deadline", "", {}, 0, "", "ready\nwaited 90 ticks\n"},
      {"a key before the deadline", "deadline", "1.0 key a\n", {}, 0, "", "ready\nwaited 18 ticks\n"},
      {"polls alone", "polls", "", {}, 124, "waits for input", "ready\n"},
      {"past VPC_LIMIT", "deadline", "", {{"VPC_LIMIT", "2"}}, 124, "past VPC_LIMIT (2 virtual seconds)", "ready\n"},
      {"bad VPC_LIMIT", "deadline", "", {{"VPC_LIMIT", "0"}}, 125, "VPC_LIMIT must be", ""},
      {"VPC_CRITICAL from operation 0", "idle", "", {{"VPC_CRITICAL", "read:X.TXT:1:0"}}, 125,
       "VPC_CRITICAL must be", ""},
      {"VPC_CRITICAL with a third number", "idle", "", {{"VPC_CRITICAL", "read:X.TXT:1:2:3"}}, 125,
       "VPC_CRITICAL must be", ""},
      {"VPC_CRITICAL with an empty first", "idle", "", {{"VPC_CRITICAL", "read:X.TXT:1:"}}, 125,
       "VPC_CRITICAL must be", ""},
      // A harness output that cannot be written (into the full device /dev/full) ends the run
      // with 125 in place of the program's own status, whichever process writes it.
      {"the trace cannot be written", "idle", "0.2 key esc\n", {{"VPC_TRACE", "/dev/full"}}, 125,
       "cannot write the trace /dev/full: No space left on device (status 125)", ""},
      {"a shot cannot be written", "idle", "0.2 shot full\n0.3 key esc\n", {{"VPC_SHOTS", "/dev"}}, 125,
       "cannot write /dev/full: No space left on device (status 125)", "ready\n"},
      {"a text dump cannot be written", "idle", "0.2 text full\n0.3 key esc\n", {{"VPC_SHOTS", "/dev"}}, 125,
       "cannot write /dev/full: No space left on device (status 125)", "ready\n"},
      {"an end shot of a program that ends by itself", "idle", "0.2 key esc\nend shot full\n", {{"VPC_SHOTS", "/dev"}},
       125, "cannot write /dev/full: No space left on device (status 125)", "ready\nkey 011b\n"},
      {"a shot taken while a child runs", "parent", "0.3 shot full\n0.5 key a\n1.5 key b\n", {{"VPC_SHOTS", "/dev"}},
       125, "cannot write /dev/full: No space left on device (status 125)", "ready\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_probe(c.mode, c.script, c.env);
    EXPECT_EQ(r.status, c.status) << r.err;
    EXPECT_NE(r.err.find(c.says), std::string::npos) << r.err;
    EXPECT_EQ(r.out, c.prints);
  }
}

TEST(HeadlessRun, TheTraceWritesAPollOfOnePortAsOneLine) {
  RunResult r = run_probe("palette", "0.5 key a\n");
  ASSERT_EQ(r.status, 0) << r.err;
  // The two loops of the retrace wait read only port 3DAh: one line with the count of reads
  // and the last value, which has the retrace bit. (The BIOS reads the port once now and
  // then, to reset the attribute controller.)
  auto lines = r.trace_lines(" in 03da x");
  ASSERT_EQ(lines.size(), 1u) << r.trace;
  const std::string& wait = lines[0];
  size_t x = wait.find(" in 03da x"), last = wait.find(" last ");
  ASSERT_NE(last, std::string::npos) << wait;
  EXPECT_GT(std::stoul(wait.substr(x + 10), nullptr, 16), 2u) << wait;
  EXPECT_TRUE(std::stoul(wait.substr(last + 6), nullptr, 16) & 0x08) << wait;
  // Then the palette load, one line per write.
  auto all = lines_of_trace(r.trace);
  auto at = std::find(all.begin(), all.end(), wait);
  ASSERT_NE(at, all.end());
  ASSERT_NE(at + 1, all.end());
  EXPECT_NE(at[1].find(" out 03c8 00"), std::string::npos) << at[1];
  EXPECT_EQ(std::count_if(at, all.end(), [](const std::string& l) { return l.find(" out 03c9 ") != std::string::npos; }),
            768);
}

// The end lines are carried out once, as the machine ends, whatever ends it: the program
// itself, the script's quit (here while a child program runs, which then ends the machine),
// the wait for input, or VPC_LIMIT.
TEST(HeadlessRun, EndActionsAreTakenWhateverEndsTheRun) {
  struct Case {
    const char* what;
    const char* mode;
    const char* script;
    std::map<std::string, std::string> env;
    int status;
    const char* first_line;  // of the end text dump
  };
  const Case cases[] = {
      {"the program ends", "text", "0.3 key a\n", {}, 0, "Probe é╔═╗"},
      {"quit while a child runs", "parent", "0.3 quit\n", {}, 124, "Probe é╔═╗"},
      {"nothing more comes", "text", "", {}, 124, "Probe é╔═╗"},
      {"past VPC_LIMIT", "deadline", "", {{"VPC_LIMIT", "1"}}, 124, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunOptions o;
    o.program = "host_probe";
    o.env = c.env;
    o.env["PROBE_MODE"] = c.mode;
    o.script = std::string(c.script) + "end text end.txt\nend shot end.png\n";
    std::vector<uint8_t> com = dos::make_native_com("host_probe");
    o.files.push_back({"CHILD.COM", std::string(com.begin(), com.end())});
    RunResult r = testing::run_headless(o);
    EXPECT_EQ(r.status, c.status) << r.err;
    auto dump = r.text_lines("end.txt");
    ASSERT_EQ(dump.size(), 25u);
    EXPECT_EQ(dump[0], c.first_line);
    testing::Image shot;
    ASSERT_TRUE(r.shot("end.png", shot));
    EXPECT_EQ(shot.width, 720);  // the 80x25 text screen of 9-dot cells
    // Carried out once, even when a child process ended the machine before its parent did.
    std::string end_line = " script line " + std::to_string(std::count(c.script, c.script + std::strlen(c.script), '\n') + 1);
    auto fired = r.trace_lines(end_line);
    EXPECT_EQ(std::count_if(fired.begin(), fired.end(), [&](const std::string& l) { return l.ends_with(end_line); }), 1);
  }
}

// A press and its release at the same script time are both seen by a program that polls
// function 3.
TEST(HeadlessRun, APressAndReleaseAtOneTimeAreBothSeen) {
  RunResult r = run_probe("", "0.5 mouse 321 101\n0.5 down left\n0.5 up left\n0.7 click 600 190 right\n");
  ASSERT_EQ(r.status, 0) << r.err;
  const std::vector<std::string> expected = {
      "ready", "buttons 1 x 320 y 101", "buttons 0 x 320 y 101", "buttons 2 x 600 y 190", "buttons 0 x 600 y 190",
  };
  EXPECT_EQ(lines(r.out), expected);
}

TEST(HeadlessRun, WithoutAMouseDriverTheProbeSaysSo) {
  RunResult r = run_probe("", "1 click 1 1\n", {{"VPC_MOUSE", "0"}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "no mouse\n");
}

}  // namespace
}  // namespace pc
