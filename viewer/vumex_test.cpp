// vumex run headless from a host shell: its start-up, the options, the failures with their
// messages and statuses, the help pages, the debugging exit and the no-wait list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "viewer/help.h"
#include "viewer/image.h"
#include "viewer/start_up.h"
#include "viewer/test_machine.h"
#include "viewer/vumex_testing.h"

namespace vumex {
namespace {

using testing::clip_file;
using testing::pattern_image;
using testing::run_vumex;
using testing::VumexRun;
using pc::testing::RunResult;

// The blanks the viewer writes on a text screen before it saves it.
const std::string kBlanks = std::string(30, ' ') + "\r\n";

std::string small_clip() { return clip_file(pattern_image(32, 20, 256), 8, 1); }

TEST(VumexStartUp, ThirtyArgumentsAreTheMost) {
  std::vector<std::string> args = {"/k"};
  for (int i = 0; i < 29; ++i) args.push_back("p");  // p.pic
  RunResult r = run_vumex({.args = args, .files = {{"P.PIC", small_clip()}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBlanks);
  args.push_back("p");
  r = run_vumex({.args = args, .files = {{"P.PIC", small_clip()}}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\r\nToo many arguments\r\n");
}

TEST(VumexStartUp, TooLittleMemoryAboveTheDataEndsWith255) {
  // The PSP of a program started from a host shell, as DOS places it.
  uint32_t psp = 0;
  {
    testing::ViewerPc pc({.set_up = false});
    psp = pc.psp();
  }
  // Start-up needs, from the PSP: PSP, code, initialised data, the minimum near area and the
  // top reserve.
  const uint32_t need = psp + 0x10 + kLayout.code_paragraphs + kLayout.data_end / 16 + kMinimumNearArea + kTopReserve;
  const uint32_t threshold_kb = (need + 63) / 64;
  RunResult r = run_vumex({.args = {"p.clp"}, .env = {{"VPC_MEMORY", std::to_string(threshold_kb - 1)}}});
  EXPECT_EQ(r.status, 255) << r.err;
  EXPECT_EQ(r.out, "Not enough memory to run program");
  // Started, the smallest near area leaves the name list no room beside the space it keeps
  // free for the rest of the run.
  r = run_vumex({.args = {"p.clp"}, .env = {{"VPC_MEMORY", std::to_string(threshold_kb)}}});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.out, "\r\nABORT:- TO MANY PARAMETERS!\r\n");
}

TEST(VumexFailures, MessagesAfterTheStartUpScreenWithStatus1) {
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::vector<std::pair<std::string, std::string>> files;
    std::map<std::string, std::string> env;
    std::string message;
  };
  const std::string garbage = "this is no picture at all";
  const std::string big = clip_file(pattern_image(320, 200, 256), 8, 1);
  const std::string four_bit = clip_file(pattern_image(64, 40, 16), 4, 1);
  const Case cases[] = {
      {"no dot: .pic, then .gif", {"cat"}, {}, {}, "Cannot open inputfile \"cat.gif\"\r\n"},
      {"a final dot", {"cat."}, {}, {}, "Cannot open inputfile \"cat.\"\r\n"},
      {"no picture", {"junk.dat"}, {{"JUNK.DAT", garbage}}, {}, "Not a valid picture file \"junk.dat\"\r\n"},
      {"short file", {"tiny.dat"}, {{"TINY.DAT", "abc"}}, {}, "Not a valid picture file \"tiny.dat\"\r\n"},
      {"GIF readers to come", {"a.gif"}, {{"A.GIF", "GIF89a" + garbage}}, {}, "Not a valid picture file \"a.gif\"\r\n"},
      {"no memory", {"big.clp"}, {{"BIG.CLP", big}}, {{"VPC_MEMORY", "128"}},
       "Not enough free memory to load picture file \"big.clp\"\r\n"},
      {"requirement", {"/v:h", "big.clp"}, {{"BIG.CLP", big}}, {}, "Hercules or Hercules compatible required\r\n"},
      {"no mode for 4 bits on a VGA", {"four.clp"}, {{"FOUR.CLP", four_bit}}, {}, "Invalid Video mode\r\n"},
      {"name too long for the buffer", {std::string(76, 'n')}, {}, {},
       "Cannot open inputfile \"" + std::string(76, 'n') + "\"\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    RunResult r = run_vumex({.args = c.args, .files = c.files, .env = c.env});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, kBlanks + c.message);
  }
}

// The help text as the console shows it: a TAB to the next multiple of 8.
std::string shown(const char* line) {
  std::string s;
  for (const char* c = line; *c; ++c) {
    if (*c == '\t')
      s.append(8 - s.size() % 8, ' ');
    else
      s.push_back(*c);
  }
  while (!s.empty() && s.back() == ' ') s.pop_back();
  return s;
}

TEST(VumexHelp, FivePagesVerbatimThenStatus1) {
  RunResult r = run_vumex({.args = {"/x"},
                           .script = "1 text p1.txt\n1.1 key enter\n1.5 text p2.txt\n1.6 key enter\n"
                                     "2 text p3.txt\n2.1 key enter\n2.5 text p4.txt\n2.6 key enter\n"
                                     "3 text p5.txt\n3.1 key enter\n"});
  EXPECT_EQ(r.status, 1) << r.err;
  const std::string prompt = std::string(22, ' ') + "Press RETURN to continue, ESC to exit";
  size_t line = 0;
  for (int page = 1; page <= 5; ++page) {
    SCOPED_TRACE(page);
    const std::vector<std::string> text = r.text_lines("p" + std::to_string(page) + ".txt");
    ASSERT_EQ(text.size(), 25u);
    size_t row = 0;
    for (; line < kHelpLineCount && kHelpLines[line]; ++line, ++row) EXPECT_EQ(text[row], shown(kHelpLines[line])) << line;
    ++line;
    for (; row < 24; ++row) EXPECT_EQ(text[row], "");
    EXPECT_EQ(text[24], prompt);
  }
}

TEST(VumexHelp, EscAtTheFirstPromptAndTheOtherWaysIn) {
  // ESC at the first prompt ends at once; a /d or /v without ':' brings the help too, and so
  // does a short /v text longer than its buffer.
  const std::vector<std::vector<std::string>> ways = {{"/q"}, {"/d"}, {"/v"}, {"/v:" + std::string(28, '1')}};
  for (const auto& args : ways) {
    SCOPED_TRACE(args[0]);
    RunResult r = run_vumex({.args = args, .script = "1 text p1.txt\n1.1 key esc\n2 text after.txt\n"});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.text_lines("p1.txt")[1], "VUMEX  - Picture view utility");
    EXPECT_TRUE(r.text("after.txt").empty());
  }
  RunResult r = run_vumex({.args = {"/v:" + std::string(27, '1'), "p.clp"}, .files = {{"P.CLP", small_clip()}},
                           .script = "2 key esc\n"});
  EXPECT_EQ(r.out.find("VUMEX"), std::string::npos);
}

TEST(VumexKeys, ShiftTabThenAltQIsTheDebuggingExit) {
  const std::vector<std::pair<std::string, std::string>> files = {{"P.CLP", small_clip()}};
  RunResult r = run_vumex({.args = {"p.clp"}, .files = files, .script = "1 key shift-tab\n1.1 key alt-q\n"});
  EXPECT_EQ(r.status, 1) << r.err;
  ASSERT_EQ(r.out.rfind(kBlanks + "\r\n\t", 0), 0u) << r.out;
  EXPECT_NE(r.out.find(" bytes of memory used, "), std::string::npos) << r.out;
  EXPECT_NE(r.out.find(" bytes of local memory free\r\n\r\n"), std::string::npos) << r.out;
  // A key between the two starts the sequence again.
  r = run_vumex({.args = {"p.clp"}, .files = files,
                 .script = "1 key shift-tab\n1.1 key f1\n1.2 key alt-q\n1.3 key shift-tab\n1.4 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBlanks);
}

TEST(VumexKeys, NoWaitShowsEveryPictureAndEndsWith0) {
  RunResult r = run_vumex({.args = {"/k", "a.clp", "b.clp", "c.clp"},
                           .files = {{"A.CLP", small_clip()}, {"B.CLP", small_clip()}, {"C.CLP", small_clip()}}});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out, kBlanks);
  EXPECT_EQ(r.trace_lines("int 21 ax=3d00").size(), 3u);
}

}  // namespace
}  // namespace vumex
