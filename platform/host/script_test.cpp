/*
 * Checks the script language and its playback at two levels. The parser tests hand text straight
 * to parse_script and compare the record or the error message. The device tests write the text to
 * a temporary file, boot a headless machine with that path in its profile, install the script and
 * then advance virtual time, watching the effect through the mouse interrupt. Cases in which the
 * script ends the machine run as death tests, since the whole process exits with the status under
 * test.
 */
#include "platform/host/script.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "platform/machine/cpu.h"
#include "platform/mouse/mouse.h"

namespace pc {
namespace {

// Gives a fresh record for each call, or null with `error` filled in, so a test can check the
// pointer before it reads events.
std::unique_ptr<ScriptRecord> parse(const std::string& text, std::string& error) {
  auto r = std::make_unique<ScriptRecord>();
  if (!parse_script(text, *r, error)) return nullptr;
  return r;
}

// Adding 0.5 before the cast rounds to the nearest clock instead of cutting the fraction off.
uint64_t at(double seconds) { return uint64_t(seconds * kPitHz + 0.5); }

TEST(ScriptParser, GoodLines) {
  std::string error;
  // Relative times add up from line to line: "+0.25" after 1 gives 1.25, which the next two lines
  // repeat as an absolute time, since equal times are allowed. The two "+0.1" lines after 1.5 give
  // 1.6 and 1.7.
  auto r = parse(
      "# a comment line\n"
      "\n"
      "0.5  key space            # trailing comment\n"
      "1    key f10\n"
      "+0.25 key alt-q\n"
      "1.25 key ctrl-home\n"
      "1.25 key shift-F1\n"
      "1.5  mouse 100 40\n"
      "+0.1 down left\n"
      "+0.1 up right\n"
      "2    click 5 6\n"
      "2.5  click 7 8 middle\n"
      "3    shot menu.png\n"
      "3    text dumps/menu.txt\n"
      "4    type \"a\\\"# b\"\n"
      "9.0  quit\r\n",
      error);
  ASSERT_TRUE(r) << error;
  // One expected event, not one script line: a click becomes a mouse, a down and an up event, and
  // a typed text becomes one event a character. The 16 lines of text above thus give 22 events.
  struct Expect {
    double seconds;
    ScriptAction action;
    const char* text;
    int x, y, button, code;
  };
  const Expect expected[] = {
      {0.5, ScriptAction::key, "space", 0, 0, 0, 0},
      {1.0, ScriptAction::key, "f10", 0, 0, 0, 0},
      {1.25, ScriptAction::key, "alt-q", 0, 0, 0, 0},
      {1.25, ScriptAction::key, "ctrl-home", 0, 0, 0, 0},
      {1.25, ScriptAction::key, "shift-F1", 0, 0, 0, 0},
      {1.5, ScriptAction::mouse, "", 100, 40, 0, 0},
      {1.6, ScriptAction::down, "", 0, 0, 0, 0},
      {1.7, ScriptAction::up, "", 0, 0, 1, 0},
      {2.0, ScriptAction::mouse, "", 5, 6, 0, 0},
      {2.0, ScriptAction::down, "", 5, 6, 0, 0},
      {2.1, ScriptAction::up, "", 5, 6, 0, 0},
      {2.5, ScriptAction::mouse, "", 7, 8, 2, 0},
      {2.5, ScriptAction::down, "", 7, 8, 2, 0},
      {2.6, ScriptAction::up, "", 7, 8, 2, 0},
      {3.0, ScriptAction::shot, "menu.png", 0, 0, 0, 0},
      {3.0, ScriptAction::text, "dumps/menu.txt", 0, 0, 0, 0},
      {4.0, ScriptAction::type_char, "", 0, 0, 0, 'a'},
      {4.008, ScriptAction::type_char, "", 0, 0, 0, '"'},
      {4.016, ScriptAction::type_char, "", 0, 0, 0, '#'},
      {4.024, ScriptAction::type_char, "", 0, 0, 0, ' '},
      {4.032, ScriptAction::type_char, "", 0, 0, 0, 'b'},
      {9.0, ScriptAction::quit, "", 0, 0, 0, 0},
  };
  ASSERT_EQ(r->count, std::size(expected));
  for (size_t i = 0; i < std::size(expected); ++i) {
    SCOPED_TRACE(i);
    const ScriptEvent& e = r->events[i];
    const Expect& x = expected[i];
    // The two clocks of slack leave room for rounding in relative times and in the click and
    // typing gaps.
    EXPECT_NEAR(double(e.time_clocks), double(at(x.seconds)), 2.0);
    EXPECT_EQ(e.action, x.action);
    // Events without a name must still give an empty string here, not a stray piece of the pool.
    EXPECT_STREQ(script_string(*r, e), x.text);
    if (x.action != ScriptAction::key && x.action != ScriptAction::type_char) {
      EXPECT_EQ(e.button, x.button);
    }
    // Positions are compared for mouse events only, so the x and y in the down and up rows above
    // have no effect on the result.
    if (x.action == ScriptAction::mouse) {
      EXPECT_EQ(e.x, x.x);
      EXPECT_EQ(e.y, x.y);
    }
    if (x.action == ScriptAction::type_char) {
      EXPECT_EQ(e.code, x.code);
    }
  }
  EXPECT_EQ(r->events[0].line, 3);
}

// The "+0.01" counts from the type line's start at 1, not from its last character. That puts a at
// 1.000, b at 1.008, enter at 1.010 and c at 1.016, so the parser has to merge events that script
// order alone would leave out of sequence.
TEST(ScriptParser, TypingAndReleasesMergeInTimeOrder) {
  std::string error;
  auto r = parse("1 type \"abc\"\n+0.01 key enter\n1.05 click 1 1\n1.06 key esc\n", error);
  ASSERT_TRUE(r) << error;
  std::string order;
  for (uint32_t i = 0; i < r->count; ++i) {
    const ScriptEvent& e = r->events[i];
    order += e.action == ScriptAction::type_char ? char(e.code) : e.action == ScriptAction::key ? 'K' : 'M';
    if (i > 0) {
      EXPECT_LE(r->events[i - 1].time_clocks, e.time_clocks);
    }
  }
  EXPECT_EQ(order, "abKcMMKM");  // a b enter c; move down; esc; up at 1.15
}

TEST(ScriptParser, CodePage437Typing) {
  std::string error;
  auto r = parse("0 type \"é ő\"\n", error);
  EXPECT_FALSE(r);  // ő has no code page 437 form
  EXPECT_NE(error.find("line 1"), std::string::npos);
  r = parse("0 type \"éö\"\n", error);
  ASSERT_TRUE(r) << error;
  // Each letter takes two bytes in UTF-8 but must give a single event.
  ASSERT_EQ(r->count, 2u);
  EXPECT_EQ(r->events[0].code, 0x82);
  EXPECT_EQ(r->events[1].code, 0x94);
}

TEST(ScriptParser, BadLinesNameTheLine) {
  struct Bad {
    const char* line;
    const char* says;
  };
  const Bad bad[] = {
      {"key space", "starts with a time"},
      {"-1 key space", "starts with a time"},
      {"1e3 key space", "starts with a time"},
      {"0.5", "without an action"},
      {"1 jump", "unknown action 'jump'"},
      {"1 key", "takes 1 argument"},
      {"1 key space esc", "takes 1 argument"},
      {"1 key spacebar", "unknown key 'spacebar'"},
      {"1 key alt-", "unknown key"},
      {"1 key hyper-x", "unknown key"},
      {"1 type abc", "double quotes"},
      {"1 type \"abc", "closing quote"},
      {"1 mouse 10", "takes 2 arguments"},
      {"1 mouse 10 -4", "whole numbers"},
      {"1 mouse 10 4.5", "whole numbers"},
      {"1 mouse 99999 4", "whole numbers"},
      {"1 click 1 2 3 4", "takes 2 or 3 arguments"},
      {"1 click 1 2 thumb", "unknown button 'thumb'"},
      {"1 down", "takes 1 argument"},
      {"1 up both", "unknown button"},
      {"1 shot /etc/x.png", "inside the shots folder"},
      {"1 shot ../x.png", "inside the shots folder"},
      {"1 text a/../../x.txt", "inside the shots folder"},
      {"1 quit now", "takes 0 arguments"},
      {"99999999 quit", "too far off"},
      {"end", "'end' without an action"},
      {"end key a", "an end line takes a shot or a text dump"},
      {"end quit", "an end line takes a shot or a text dump"},
      {"end shot", "takes 1 argument"},
      {"end text ../x.txt", "inside the shots folder"},
  };
  for (const Bad& b : bad) {
    SCOPED_TRACE(b.line);
    std::string error;
    EXPECT_FALSE(parse(std::string("0 key esc\n# comment\n") + b.line + "\n", error));
    EXPECT_NE(error.find("line 3: "), std::string::npos) << error;
    EXPECT_NE(error.find(b.says), std::string::npos) << error;
  }
  std::string error;
  EXPECT_FALSE(parse("2 key esc\n1 key esc\n", error));
  EXPECT_NE(error.find("line 2: the time lies before"), std::string::npos) << error;
}

TEST(ScriptParser, EndLinesAreKeptApartInScriptOrder) {
  std::string error;
  auto r = parse("1 key a\nend shot last.png\n+0.5 key b\nend text last.txt\n", error);
  ASSERT_TRUE(r) << error;
  ASSERT_EQ(r->count, 2u);
  // The second key counts from the first one's time, 1, and so lands at 1.5 although an end line
  // stands between them.
  EXPECT_EQ(r->events[1].time_clocks, at(1.5));  // an end line does not move the time on
  ASSERT_EQ(r->end_count, 2u);
  EXPECT_EQ(r->end_events[0].action, ScriptAction::shot);
  EXPECT_STREQ(script_string(*r, r->end_events[0]), "last.png");
  EXPECT_EQ(r->end_events[1].action, ScriptAction::text);
  EXPECT_EQ(r->end_events[1].line, 4);
  std::string many;
  // The `<=` makes 17 lines, one more than the limit of 16.
  for (uint32_t i = 0; i <= kScriptMaxEndActions; ++i) many += "end text x.txt\n";
  EXPECT_FALSE(parse(many, error));
  EXPECT_NE(error.find("too many end actions"), std::string::npos) << error;
}

// The first script goes one event over the limit. The second stays far below it with 300 events,
// but its distinct names of 255 to 257 characters add up to 76990 bytes and overflow the
// 65536-byte pool.
TEST(ScriptParser, SizeLimitsAreErrorsNotOverruns) {
  std::string many;
  for (uint32_t i = 0; i <= kScriptMaxEvents; ++i) many += "0 key esc\n";
  std::string error;
  EXPECT_FALSE(parse(many, error));
  EXPECT_NE(error.find("too many actions"), std::string::npos) << error;
  std::string names;
  for (int i = 0; i < 300; ++i) names += "0 shot " + std::to_string(i) + std::string(250, 'a') + ".png\n";
  EXPECT_FALSE(parse(names, error));
  EXPECT_NE(error.find("too long"), std::string::npos) << error;
}

// A script file and a machine that plays it (headless, with the mouse driver).
class ScriptDeviceTest : public ::testing::Test {
 protected:
  // The file has to exist before install_script reads it. The process id in its name keeps test
  // processes running side by side from overwriting each other's script.
  void boot(const std::string& script) {
    path_ = std::filesystem::temp_directory_path() / ("vpc-script-" + std::to_string(getpid()) + ".txt");
    std::FILE* f = std::fopen(path_.c_str(), "w");
    std::fputs(script.c_str(), f);
    std::fclose(f);
    Profile profile;
    profile.window = false;
    std::snprintf(profile.script, sizeof profile.script, "%s", path_.c_str());
    m_ = Machine::boot(profile);
    m_->write8(0x449, 0x12);
    install_mouse(*m_);
    install_script(*m_);
  }
  void TearDown() override { std::filesystem::remove(path_); }

  // Function 3 of the mouse interrupt returns the button bits in bx and the position in cx and dx.
  Regs mouse_state() {
    Regs r;
    r.ax = 3;
    intr(0x33, r);
    return r;
  }

  std::filesystem::path path_;
  std::unique_ptr<Machine> m_;
};

TEST_F(ScriptDeviceTest, EventsFireAtTheirVirtualTimes) {
  boot("0.5 mouse 100 40\n+0.5 click 200 80\n");
  Regs r;
  r.ax = 0;
  intr(0x33, r);
  // The delays stop 1 ms before and 1 ms after the event at 500 ms, so firing early or late both
  // fail.
  m_->delay_ms(499);
  EXPECT_EQ(mouse_state().cx, 320);
  EXPECT_FALSE(m_->core().input_exhausted);
  m_->delay_ms(2);
  EXPECT_EQ(mouse_state().cx, 100);
  EXPECT_EQ(mouse_state().dx, 40);
  m_->delay_ms(500);  // 1.001 s: pressed at 200,80
  Regs s = mouse_state();
  EXPECT_EQ(s.bx, 1);
  EXPECT_EQ(s.cx, 200);
  // The release at 1.1 s is still to come, so the script does not yet count as used up.
  EXPECT_FALSE(m_->core().input_exhausted);
  m_->delay_ms(100);  // released 100 ms after the press
  EXPECT_EQ(mouse_state().bx, 0);
  EXPECT_TRUE(m_->core().input_exhausted);
}

TEST_F(ScriptDeviceTest, AnIdleProgramIsFastForwardedToTheNextEvent) {
  boot("30 mouse 10 10\n");
  Regs r;
  r.ax = 0;
  intr(0x33, r);
  // Nothing but the script has a next event: polling the mouse jumps straight to it.
  while (mouse_state().cx != 10) {
  }
  EXPECT_NEAR(m_->now_seconds(), 30.0, 0.01);
}

TEST(ScriptDevice, QuitEndsTheMachineWith124) {
  auto run = [] {
    auto path = std::filesystem::temp_directory_path() / ("vpc-quit-" + std::to_string(getpid()) + ".txt");
    std::FILE* f = std::fopen(path.c_str(), "w");
    std::fputs("1 quit\n", f);
    std::fclose(f);
    Profile profile;
    profile.window = false;
    std::snprintf(profile.script, sizeof profile.script, "%s", path.c_str());
    auto m = Machine::boot(profile);
    install_script(*m);
    // Removed before the delay, because the process is expected to end inside it and nothing after
    // it would run.
    std::filesystem::remove(path);
    m->delay_ms(2000);
    // Reached only if the quit at 1 s did not end the machine; status 0 then fails the test.
    std::_Exit(0);
  };
  EXPECT_EXIT(run(), ::testing::ExitedWithCode(124), "quit");
}

// The path is made once in the parent, so the child that writes the file and the parent that
// removes it mean the same one. A null text writes no file, which gives the missing-script case.
TEST(ScriptDevice, BadOrMissingScriptIsRefusedAt125) {
  auto path = std::filesystem::temp_directory_path() / ("vpc-bad-" + std::to_string(getpid()) + ".txt");
  auto run = [&path](const char* text) {
    if (text) {
      std::FILE* f = std::fopen(path.c_str(), "w");
      std::fputs(text, f);
      std::fclose(f);
    }
    Profile profile;
    profile.window = false;
    std::snprintf(profile.script, sizeof profile.script, "%s", path.c_str());
    auto m = Machine::boot(profile);
    install_script(*m);
    std::_Exit(0);
  };
  EXPECT_EXIT(run("0 key esc\n1 fly\n"), ::testing::ExitedWithCode(125), "line 2: unknown action 'fly'");
  // The child exits without cleaning up, so the file must go here, or the next case would find the
  // old script instead of none.
  std::filesystem::remove(path);
  EXPECT_EXIT(run(nullptr), ::testing::ExitedWithCode(125), "cannot read the script");
}

}  // namespace
}  // namespace pc
