// vumex run headless from a host shell: its start-up, the options, the failures with their
// messages and statuses, the help pages, the debugging exit and the no-wait list.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/host/testing.h"
#include "platform/runtime/crt/image.h"
#include "viewer/help.h"
#include "viewer/image.h"
#include "viewer/start_up.h"
#include "viewer/test_machine.h"
#include "tools/media/bsave_writer.h"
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

// The screen probe's run of VUMEX.EXE: its report and the text screen at the end.
struct ProbeRun {
  RunResult r;
  std::vector<std::string> report;
};

ProbeRun run_probe(std::vector<std::string> args, const std::string& script, const std::string& machine = "vga",
                   std::vector<std::pair<std::string, std::string>> files = {{"P.CLP", small_clip()}}) {
  pc::testing::RunOptions o;
  o.program = "viewer_screen_probe";
  o.args = std::move(args);
  o.env["VPC_MACHINE"] = machine;
  const std::vector<uint8_t> exe = crt::program_file(kImage, "vumex");
  o.files = std::move(files);
  o.files.push_back({"VUMEX.EXE", std::string(exe.begin(), exe.end())});
  o.script = script + "end text end.txt\n";
  o.timeout_seconds = 60;
  ProbeRun p{pc::testing::run_headless(o), {}};
  std::string line;
  for (char c : p.r.file("SCREEN.TXT")) {
    if (c != '\n') {
      line += c;
      continue;
    }
    p.report.push_back(line);
    line.clear();
  }
  return p;
}

// The probe's cell at (row, column).
char probe_character(int row, int column) { return char(0x21 + (row * 80 + column) % 94); }
int probe_attribute(int row, int column) { return 0x10 + (row * 80 + column) % 0x6F; }

TEST(VumexStartScreen, TheScreenAndTheCursorComeBackAfterEsc) {
  ProbeRun p = run_probe({"p.clp"}, "1 key esc\n");
  EXPECT_EQ(p.r.status, 0) << p.r.err;
  ASSERT_GE(p.report.size(), 3u) << p.r.file("SCREEN.TXT");
  EXPECT_EQ(p.report[0], "status 0");
  // The 30 blanks went out at the cursor (row 10, column 5); the cursor is on the next row.
  EXPECT_EQ(p.report[1], "cursor 11 0 shape 2 5");
  std::vector<std::string> blanks;
  for (int column = 5; column < 35; ++column) {
    char line[32];
    std::snprintf(line, sizeof line, "10 %d 20 %02x", column, probe_attribute(10, column));
    blanks.push_back(line);
  }
  blanks.push_back("differ 30");
  EXPECT_EQ(std::vector<std::string>(p.report.begin() + 2, p.report.end()), blanks);
}

TEST(VumexStartScreen, AFailingOpenShowsItsMessageOnTheNextRow) {
  ProbeRun p = run_probe({"cat"}, "");
  EXPECT_EQ(p.r.status, 1) << p.r.err;
  ASSERT_GE(p.report.size(), 2u) << p.r.file("SCREEN.TXT");
  EXPECT_EQ(p.report[0], "status 1");
  EXPECT_EQ(p.report[1], "cursor 12 0 shape 2 5");
  const std::vector<std::string> text = p.r.text_lines("end.txt");
  ASSERT_EQ(text.size(), 25u);
  const std::string message = "Cannot open inputfile \"cat.gif\"";
  std::string row11 = message;
  for (int column = int(message.size()); column < 80; ++column) row11 += probe_character(11, column);
  EXPECT_EQ(text[11], row11);
  std::string row10;
  for (int column = 0; column < 80; ++column) row10 += column >= 5 && column < 35 ? ' ' : probe_character(10, column);
  EXPECT_EQ(text[10], row10);
}

TEST(VumexChooser, MarkedNamesAreShownInListOrderThenTheChooserAgain) {
  // The chooser finds pictures by their names; the viewer reads them by their bytes.
  auto flat = [](uint8_t colour) { return clip_file(testing::flat_image(40, 30, colour), 8, 1); };
  RunResult r = run_vumex({.args = {},
                           .files = {{"C.GIF", flat(3)}, {"A.GIF", flat(1)}, {"B.GIF", flat(2)}, {"E.PCX", flat(5)},
                                     {"D.PIC", flat(4)}, {"NOTES.TXT", "not a picture name"}},
                           .script = "1 text list.txt\n1.1 key space\n1.2 key down\n1.3 key enter\n"
                                     "2 shot first.png\n2.1 key space\n3 shot second.png\n3.1 key esc\n"
                                     "4 text again.txt\n4.1 key esc\n5 text end.txt\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<std::string> list = r.text_lines("list.txt");
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(std::vector<std::string>(list.begin(), list.begin() + 6),
            (std::vector<std::string>{"a.gif", "b.gif", "c.gif", "d.pic", "e.pcx", ""}));
  // a.gif (marked by SPACE) and c.gif (RETURN) in list order: colours 1 and 3.
  const auto colours = testing::colours_after_mode_set("vga", 'W');
  for (const auto& [name, colour] : {std::pair{"first.png", 1}, std::pair{"second.png", 3}}) {
    testing::Image shot;
    ASSERT_TRUE(r.shot(name, shot));
    EXPECT_EQ(shot.at(180, 240), colours[size_t(colour)]) << name;
  }
  EXPECT_EQ(r.text_lines("again.txt"), list);
  EXPECT_TRUE(r.text("end.txt").find("a.gif") == std::string::npos);
  EXPECT_EQ(r.out, kBlanks);
}

TEST(VumexChooser, AFolderWithoutPicturesBringsTheHelp) {
  RunResult r = run_vumex({.args = {}, .files = {{"NOTES.TXT", "no picture"}}, .script = "1 text help.txt\n1.1 key esc\n"});
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_EQ(r.text_lines("help.txt")[1], "VUMEX  - Picture view utility");
}

TEST(VumexChooser, AStartModeWithoutALetterShowsTheChooserIn80ColumnText) {
  // BIOS mode 62h of the ATI card is none of the viewer's letters.
  ProbeRun p = run_probe({"@62"}, "1 text list.txt\n1.1 key esc\n", "ati", {{"A.GIF", small_clip()}, {"B.PCX", small_clip()}});
  EXPECT_EQ(p.r.status, 0) << p.r.err;
  const std::vector<std::string> list = p.r.text_lines("list.txt");
  ASSERT_EQ(list.size(), 25u);
  EXPECT_EQ(list[0], "a.gif");
  EXPECT_EQ(list[1], "b.pcx");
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

// A critical error (DOS's own handler answers "fail") at a read in the middle of each kind
// of picture: the load fails as any failed read does, after the start-up screen is back.
TEST(VumexFailures, ACriticalErrorInTheMiddleOfAPictureIsAFailedLoad) {
  const auto sample = [](const char* name) { return pc::testing::read_file(pc::testing::issue_dir() + "/" + name); };
  const std::string clip = clip_file(pattern_image(64, 40, 256), 8, 1);
  const media::Bytes dump = media::bsave_screen_data(pattern_image(320, 200, 4), *media::bsave_screen('A'));
  const std::string bsave = testing::text_of(media::write_bsave(dump, {.packed = true, .block_bytes = 2048}));
  struct Case {
    const char* what;
    const char* name;
    std::string bytes;
    const char* critical;
  };
  const Case cases[] = {
      {"a GIF's colour table", "atlas.gif", sample("atlas.gif"), "read:ATLAS.GIF:1:3"},
      {"a GIF's colour table before its image", "rings.gif", sample("rings.gif"), "read:RINGS.GIF:1:3"},
      {"a GIF's image data", "atlas.gif", sample("atlas.gif"), "read:ATLAS.GIF:1:40"},
      {"a PIC's blocks", "fire.pic", sample("fire.pic"), "read:FIRE.PIC:1:12"},
      {"a PCX's lines", "poster.pcx", sample("poster.pcx"), "read:POSTER.PCX:1:100"},
      {"a clip picture's plane", "x.clp", clip, "read:X.CLP:1:3"},
      {"a packed BSAVE block", "x.bsv", bsave, "read:X.BSV:1:6"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::string upper = c.name;
    for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
    const RunResult r =
        run_vumex({.args = {c.name}, .files = {{upper, c.bytes}}, .env = {{"VPC_CRITICAL", c.critical}}});
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_EQ(r.out, kBlanks + "Not a valid picture file \"" + c.name + "\"\r\n");
    EXPECT_EQ(r.trace_lines("critical ").size(), 1u);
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
