#include "gallery/gallery.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <set>
#include <string>
#include <vector>

#include "platform/host/testing.h"

namespace gallery {
namespace {

namespace t = pc::testing;

TEST(GalleryTexts, IntroductionRowsHaveTheirExactLengths) {
  const size_t lengths[17] = {73, 72, 75, 72, 73, 75, 74, 60, 69, 70, 26, 70, 51, 70, 49, 1, 65};
  for (size_t i = 0; i < kIntroduction.size(); ++i)
    EXPECT_EQ(cp437(kIntroduction[i]).size(), lengths[i]) << "row " << i + 1;
  EXPECT_EQ(cp437(kIntroduction[7]), "leszed!!" + std::string(52, ' '));
  EXPECT_EQ(cp437(kIntroduction[16]).find_first_not_of(' '), 14u);
}

TEST(GalleryTexts, MenuRowsLineUpAndUseCodePage437) {
  EXPECT_EQ(kMenuScreen[0], "");
  EXPECT_EQ(kMenuScreen[1], "   Select picture :");
  for (size_t i = 2; i < kMenuScreen.size(); ++i) {
    std::string row = cp437(kMenuScreen[i]);
    EXPECT_EQ(row.find_first_not_of(' '), 15u) << row;
    size_t expected = i <= 8 ? 50 : (i < 14 ? 47 : 29);
    EXPECT_EQ(row.size(), expected) << row;
    if (i < 14) {
      EXPECT_EQ(row.find('('), 43u) << row;
    }
  }
  // é and á in code page 437.
  EXPECT_EQ(cp437(kMenuScreen[2]).substr(26, 12), "\x82vfolyam 1. ");
  EXPECT_EQ(cp437("öüéáíóú"), "\x94\x81\x82\xA0\xA1\xA2\xA3");
}

TEST(GalleryKeys, TableOrderCaseAndCrosswisePair) {
  struct Case {
    std::string key;
    const char* picture;  // nullptr: no match
  } cases[] = {
      {"q", ""},           {"1", "vun1.exe"},  {"9", "vun9.exe"}, {"0", "vun11.exe"},
      {"a", "vun10.exe"},  {"b", "vun12.exe"}, {"Q", nullptr},    {"A", nullptr},
      {"B", nullptr},      {"", nullptr},      {" ", nullptr},    {std::string("\0;", 2), nullptr},
      {std::string("\0" "1", 2), nullptr},     {"1q", nullptr},
  };
  for (const Case& c : cases) {
    const GalleryKey* entry = find_gallery_key(c.key);
    if (!c.picture) {
      EXPECT_EQ(entry, nullptr) << c.key;
    } else {
      ASSERT_NE(entry, nullptr) << c.key;
      EXPECT_EQ(entry->picture, c.picture);
    }
  }
  EXPECT_EQ(gallery_key_table.front().key, "q");
}

// ---- whole runs ----

// The sample issue of the build, beside its bin folder when VPC_ISSUE does not say.
std::string issue_folder() {
  const char* issue = std::getenv("VPC_ISSUE");
  return issue && *issue ? std::string(issue) : t::bin_dir() + "/../issue";
}

std::vector<std::string> picture_files() {
  std::vector<std::string> files;
  for (int n = 1; n <= 10; ++n) files.push_back(issue_folder() + "/vun" + std::to_string(n) + ".exe");
  return files;
}

t::RunResult run_gallery_with(const std::string& script, std::map<std::string, std::string> env = {}) {
  t::RunOptions options;
  options.program = "gallery";
  options.copy_files = picture_files();
  options.script = script;
  options.env = std::move(env);
  return t::run_headless(options);
}

std::string rtrim(std::string s) {
  while (!s.empty() && (s.back() == ' ' || s.back() == '\r')) s.pop_back();
  return s;
}

// The text dump shows the menu screen, and only it.
void expect_menu_screen(const t::RunResult& r, const std::string& dump) {
  std::vector<std::string> lines = r.text_lines(dump);
  ASSERT_GE(lines.size(), 25u) << r.text(dump);
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string expected = i < kMenuScreen.size() ? std::string(kMenuScreen[i]) : "";
    EXPECT_EQ(rtrim(lines[i]), rtrim(expected)) << "row " << i;
  }
}

size_t count_execs(const t::RunResult& r, const std::string& tail) {
  size_t n = 0;
  for (const std::string& line : r.trace_lines(" exec "))
    if (line.find("COMMAND.COM") != std::string::npos && line.find(tail) != std::string::npos) ++n;
  return n;
}

TEST(GalleryRun, IntroductionThenPictureThenMenuAgainThenQuit) {
  t::RunResult r = run_gallery_with(
      "0.3 text intro.txt\n"
      "0.5 key space\n"
      "1.0 text menu1.txt\n"
      "1.5 type \"1\"\n"
      "4.0 shot picture.png\n"
      "4.5 key space\n"
      "6.0 text menu2.txt\n"
      "6.5 type \"q\"\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;

  std::vector<std::string> intro = r.text_lines("intro.txt");
  ASSERT_GE(intro.size(), 18u);
  EXPECT_EQ(rtrim(intro[0]), std::string(29, ' ') + "Hey-Ho Guys!");
  for (size_t i = 0; i < kIntroduction.size(); ++i) EXPECT_EQ(rtrim(intro[i + 1]), rtrim(std::string(kIntroduction[i])));

  expect_menu_screen(r, "menu1.txt");
  expect_menu_screen(r, "menu2.txt");

  t::Image shot;
  ASSERT_TRUE(r.shot("picture.png", shot));
  EXPECT_EQ(shot.width, 320);
  EXPECT_EQ(shot.height, 200);
  std::set<uint32_t> colours(shot.pixels.begin(), shot.pixels.end());
  EXPECT_GT(colours.size(), 16u);  // a 256-colour picture, not a text screen
  EXPECT_FALSE(r.trace_lines("int 10 ax=0013").empty()) << "the picture sets mode 13h";
  EXPECT_EQ(count_execs(r, "/C vun1.exe"), 1u) << r.trace.substr(0, 2000);
}

TEST(GalleryRun, CrosswisePairAndMissingPicture) {
  // "a" starts vun10.exe (a picture of the issue); "0" names vun11.exe, which the issue
  // does not have: the interpreter says so and the menu comes back. Without COMSPEC the
  // interpreter is "\COMMAND.COM".
  t::RunResult r = run_gallery_with(
      "0.5 key space\n"
      "1.0 type \"a\"\n"
      "3.0 key space\n"
      "4.0 type \"0\"\n"
      "6.0 text menu.txt\n"
      "6.5 type \"q\"\n",
      {{"VPC_COMSPEC", ""}});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(count_execs(r, "/C vun10.exe"), 1u);
  EXPECT_EQ(count_execs(r, "/C vun11.exe"), 1u);
  for (const std::string& line : r.trace_lines(" exec ")) {
    if (line.find("/C vun1") != std::string::npos) {
      EXPECT_NE(line.find(" \\COMMAND.COM"), std::string::npos) << line;
    }
  }
  EXPECT_NE(r.out.find("Bad command or file name"), std::string::npos) << r.out;
  expect_menu_screen(r, "menu.txt");
}

TEST(GalleryRun, KeysBeforeTheSpaceWaitAndKeysThatMatchNothing) {
  // Typed at once: the space wait reads "x" and drops it, then the space ends it. In the
  // menu, upper-case letters and a function key match nothing.
  t::RunResult r = run_gallery_with(
      "0.0 type \"x \"\n"
      "1.0 type \"QAB\"\n"
      "1.2 key f1\n"
      "1.4 key up\n"
      "2.0 text menu.txt\n"
      "2.5 type \"q\"\n");
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_TRUE(r.trace_lines(" exec ").empty()) << r.trace_lines(" exec ").front();
  expect_menu_screen(r, "menu.txt");
}

TEST(GalleryRun, TheKeyThatEndsAPictureStaysWithThePicture) {
  // "q" ends the picture; were it left for the gallery, the gallery would end with 0. It
  // keeps waiting instead, until the script is used up (status 124).
  t::RunResult r = run_gallery_with(
      "0.5 key space\n"
      "1.0 type \"2\"\n"
      "3.0 type \"q\"\n"
      "5.0 text menu.txt\n");
  EXPECT_EQ(r.status, 124) << r.err << r.out;
  EXPECT_EQ(count_execs(r, "/C vun2.exe"), 1u);
  expect_menu_screen(r, "menu.txt");
}

TEST(GalleryRun, MonochromeTextScreenStaysAfterAPictureThatRefusesTheCard) {
  // On a Hercules card the gallery writes mode 7's text memory; the picture cannot show
  // itself there, says so and ends, and the menu comes back.
  t::RunResult r = run_gallery_with(
      "0.5 key space\n"
      "1.0 type \"1\"\n"
      "3.0 text menu.txt\n"
      "3.5 type \"q\"\n",
      {{"VPC_MACHINE", "hercules"}});
  ASSERT_EQ(r.status, 0) << r.err << r.out;
  EXPECT_EQ(count_execs(r, "/C vun1.exe"), 1u);
  EXPECT_TRUE(r.trace_lines("int 10 ax=0003").empty()) << "the gallery stays in mode 7";
  expect_menu_screen(r, "menu.txt");
}

TEST(GalleryRun, InterpreterThatCannotStart) {
  struct Case {
    std::map<std::string, std::string> env;
    int status;
    const char* report;
  } cases[] = {
      {{{"VPC_COMSPEC", "C:\\NOSUCH.COM"}}, 5,
       "Runtime error 5 at run_picture_command: Illegal function call."},
      {{{"VPC_MEMORY", "20"}}, 7, "Runtime error 7 at run_picture_command: Out of memory."},
  };
  for (const Case& c : cases) {
    t::RunResult r = run_gallery_with("0.5 key space\n1.0 type \"1\"\n", c.env);
    EXPECT_EQ(r.status, c.status) << r.err << r.out;
    EXPECT_NE(r.out.find(c.report), std::string::npos) << r.out << r.err;
  }
}

}  // namespace
}  // namespace gallery
