// Script files: the reports of a whole run headless, and what scripts add to the play list
// in-process, against what the command line does with the same words.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "player/command_line.h"
#include "player/play_list.h"
#include "player/player_testing.h"
#include "player/script.h"

namespace play {
namespace {

using pc::testing::RunOptions;
using pc::testing::RunResult;
using pc::testing::run_headless;

RunResult run_script(const std::string& script, std::map<std::string, std::string> env = {},
                     std::vector<std::pair<std::string, std::string>> more_files = {}) {
  // The argument is in lower case and the file name in upper case; reports print the name as the
  // argument gave it.
  RunOptions o;
  o.program = "play";
  o.args = {"@list.scr"};
  o.env = std::move(env);
  // emplace leaves an existing entry alone, so a caller's own VPC_DISPLAY would win.
  o.env.emplace("VPC_DISPLAY", "none");
  o.files.push_back({"LIST.SCR", script});
  for (auto& f : more_files) o.files.push_back(f);
  o.timeout_seconds = 60;
  return run_headless(o);
}

TEST(ScriptReports, EachErrorWithItsLineFromZeroTheEchoAndTheCaret) {
  RunResult r = run_script("rate abc\r\n5 a.pcx\r\n; note\r\n\r\nrate 10\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err,
            "*** list.scr(0): missing rate value\r\n"
            "rate abc\r\n"
            "   ^\r\n"
            "*** list.scr(1): missing keyword or filename\r\n"
            "5 a.pcx\r\n"
            "^\r\n"
            "*** list.scr(4): missing filename\r\n"
            "rate 10\r\n"
            "      ^\r\n");
  EXPECT_EQ(r.out, "");
}

TEST(ScriptReports, TabsEchoAsBlanksAndAnOverlongTokenEndsItsLine) {
  // One character over the 80 a token may have.
  const std::string long_word(81, 'x');
  RunResult r = run_script("time\tsoon\r\n" + long_word + " 5\r\nloop\r\n");
  EXPECT_EQ(r.status, 0);
  // The blank after "too long" comes from the format, which prints an empty detail. The caret
  // falls in the first column: 81 characters read, less the 80 kept, less 1, is a width of 0. The
  // 5 after the long word draws no report of its own, because the rest of that line is dropped.
  EXPECT_EQ(r.err,
            "*** list.scr(0): missing time value\r\n"
            "time soon\r\n"
            "   ^\r\n"
            "*** list.scr(1): string too long \r\n" +
                long_word + " 5\r\n^\r\n" +
                "*** list.scr(2): missing count value or filename\r\n"
                "loop\r\n"
                "   ^\r\n");
}

TEST(ScriptReports, TheSixthErrorEndsTheRun) {
  std::string seven;
  // A number where a keyword or file name should stand is one error, so each line gives one.
  for (int i = 0; i < 7; ++i) seven += std::to_string(i) + "\r\n";
  RunResult r = run_script(seven);
  EXPECT_EQ(r.status, 0);
  int reports = 0;
  for (size_t at = 0; (at = r.err.find("*** list.scr(", at)) != std::string::npos; ++at) ++reports;
  EXPECT_EQ(reports, 6);
  EXPECT_NE(r.err.find("*** list.scr(5)"), std::string::npos);
}

TEST(ScriptReports, AScriptThatCannotBeOpenedAtAnyDepthEndsTheRun) {
  struct Case {
    const char* what;
    std::string script;
    std::vector<std::pair<std::string, std::string>> files;
    const char* message;
  };
  // The depth is checked before the file is opened, with 15 scripts allowed at once. In the last
  // case list.scr takes the odd places and other.scr the even ones, so the sixteenth, refused, is
  // other.scr.
  const std::vector<Case> cases = {
      {"missing nested", "a.pcx @inner.scr\r\n", {}, "can't open script: inner.scr\n"},
      {"names itself", "a.pcx @list.scr\r\n", {}, "can't open script: list.scr\n"},
      // The sixteenth script to be opened at once is refused.
      {"through another", "@other.scr\r\n", {{"OTHER.SCR", "@list.scr\r\n"}}, "can't open script: other.scr\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_script(c.script, {}, c.files);
    EXPECT_EQ(r.status, 0);
    // This message goes to standard output, unlike the script reports, which go to standard error.
    EXPECT_EQ(r.out, c.message);
    EXPECT_EQ(r.err, "");
  }
  RunOptions o;
  o.program = "play";
  o.args = {"@none.scr"};
  o.env = {{"VPC_DISPLAY", "none"}};
  RunResult r = run_headless(o);
  EXPECT_EQ(r.out, "can't open script: none.scr\n");
}

TEST(ScriptReports, ACriticalErrorWhileReadingEndsTheRunAsAnUnopenableScript) {
  // Left pending, it would make the next innocent open fail instead.
  RunResult r = run_script("a.pcx\r\nb.pcx\r\n", {{"VPC_CRITICAL", "read:LIST.SCR"}});
  EXPECT_EQ(r.status, 0);
  // The error is taken right after the character read that met it, so the message names the script
  // and not one of its pictures.
  EXPECT_EQ(r.out, "can't open script: list.scr\n");
}

TEST(ScriptReports, AFailureAfterAScriptErrorRestoresTheDisplayOnlyOnce) {
  // One script error does not stop the reading, so the second line is still reached and its path
  // ends the run.
  RunResult r = run_script("rate abc\r\nd:x.pcx\r\n");
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "*** list.scr(0): missing rate value\r\nrate abc\r\n   ^\r\n");
  EXPECT_EQ(r.out, "invalid path: d:x.pcx\n");
  // One mode set back to the start-up mode: the second shutdown leaves the reports standing.
  EXPECT_EQ(r.trace_lines("int 10 ax=0003").size(), 1u);
}

// ---- in-process: what scripts add ----

using testing::Words;

using testing::items;

// read_script calls crt::exit once an error has been reported, so the scripts given to this
// fixture must be free of errors. Successive reads in a test add to the same list.
struct ScriptRules : ::testing::Test {
  testing::PlayerMachine pc;
  void SetUp() override { make_list_empty(); }
  void read(const std::string& script) {
    pc.put_file("LIST.SCR", script);
    read_script("LIST.SCR");
  }
};

TEST_F(ScriptRules, ADeftimeBelowOneBecomesOneInAScriptButNotOnTheCommandLine) {
  read("deftime 0\r\nx.pcx\r\n");
  EXPECT_EQ(player_data().play_list.default_time, 1);
  ASSERT_EQ(items().size(), 1u);
  EXPECT_EQ(items()[0]->time, 1);

  Words w({"deftime", "0", "y.pcx"});
  read_arguments(w.argc(), w.argv.data());
  EXPECT_EQ(player_data().play_list.default_time, 0);
  EXPECT_EQ(items().back()->time, 0);  // shown until input
}

TEST_F(ScriptRules, SequenceAloneOnALineLeavesTheCountButEndsTheCommandLineWithoutEnd) {
  // The line ends before a number or a name is found, which leaves the count at its starting 1.
  read("sequence\r\n");
  EXPECT_EQ(player_data().play_list.sequence_count, 1);
  read("sequence 3 a.anm\r\n");
  EXPECT_EQ(player_data().play_list.sequence_count, 3);
  // The word after "sequence" is no number, so the count becomes -1 and the same word is then
  // handled as a file name.
  read("sequence b.anm\r\n");
  EXPECT_EQ(player_data().play_list.sequence_count, -1);
  EXPECT_STREQ(item_name(*items().back()), "b");

  // The read above left -1, which would let the last check pass without the command line doing
  // anything.
  player_data().play_list.sequence_count = 1;
  Words w({"a.anm", "sequence"});
  read_arguments(w.argc(), w.argv.data());
  EXPECT_EQ(player_data().play_list.sequence_count, -1);
}

TEST_F(ScriptRules, LinesNameItemsWithTheirOwnOptions) {
  // The string literals are split after \x1A and \xE9 because a hex escape takes in every hex
  // digit that follows, and "e" and "f" are such digits.
  read("loop 2 a.anm loop 3 b.anm\r\n"
       "; a comment line\r\n"
       "\r\n"
       "c.anm;x cycleOff\r\n"
       "d.lbm\x1A" "e.pcx\xE9" "f.pcx\r\n"
       "time 5 g.anm wait\r\n");
  const std::vector<const ItemRecord*> list = items();
  ASSERT_EQ(list.size(), 7u);
  EXPECT_EQ(list[0]->loop, 2);
  EXPECT_EQ(list[1]->loop, 3);
  // The semicolon inside a word is part of it; the name stops at the dot.
  EXPECT_STREQ(item_name(*list[2]), "c");
  EXPECT_STREQ(item_extension(*list[2]), "anm");
  // Options given after a line's last file apply to the next item, on a later line.
  EXPECT_EQ(list[3]->flags, 0);
  EXPECT_STREQ(item_name(*list[3]), "d");
  // Ctrl-Z and characters from 80h separate words like blanks.
  EXPECT_STREQ(item_name(*list[4]), "e");
  EXPECT_STREQ(item_name(*list[5]), "f");
  EXPECT_EQ(list[5]->flags, kPendingFlagsAtStart);
  EXPECT_EQ(list[6]->loop, -1);
  EXPECT_EQ(list[6]->time, 5);
  // "wait" marks the item already added, so it works after the file name; the other options wait
  // for the next file.
  EXPECT_EQ(list[6]->flags, kPendingFlagsAtStart | kItemWait);
}

TEST_F(ScriptRules, OptionsBeforeAScriptApplyToNothingAndNestedScriptsAddInPlace) {
  pc.put_file("INNER.SCR", "b.anm\r\n");
  pc.put_file("LIST.SCR", "a.anm @inner.scr c.anm\r\n");
  // Each script starts with pending values of its own, so the rate of 10 does not reach its items,
  // and d.anm after it does not get the rate either.
  Words w({"rate", "10", "@list.scr", "d.anm"});
  read_arguments(w.argc(), w.argv.data());
  const std::vector<const ItemRecord*> list = items();
  ASSERT_EQ(list.size(), 4u);
  const char* names[] = {"a", "b", "c", "d"};
  for (size_t i = 0; i < list.size(); ++i) {
    EXPECT_STREQ(item_name(*list[i]), names[i]);
    EXPECT_EQ(list[i]->rate, 0);
  }
  EXPECT_EQ(player_data().script.depth, 0);
}

}  // namespace
}  // namespace play
