// vumex in the sample issue: without names it lists the issue's pictures in its chooser,
// and a GIF marked there is shown as giflib decodes it. The benchmark's picture files open
// as the development notes run them.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "tools/media/oracles.h"
#include "viewer/vumex_testing.h"

namespace vumex {
namespace {

namespace oc = media::oracles;
using testing::expect_shot;
using testing::Image;
using testing::RunResult;

// vumex without names, on an MCGA (a 320x200 256-colour picture shows in letter L there),
// in a copy of the sample issue.
RunResult run_in_sample_issue(const std::string& script) {
  pc::testing::RunOptions o;
  o.program = "vumex";
  o.env["VPC_MACHINE"] = "mcga";
  for (const auto& entry : std::filesystem::directory_iterator(pc::testing::issue_dir()))
    if (entry.is_regular_file()) o.copy_files.push_back(entry.path().string());
  o.script = script;
  return pc::testing::run_headless(o);
}

TEST(VumexSample, TheChooserListsTheIssuesPicturesAndShowsAMarkedGif) {
  const RunResult listing = run_in_sample_issue("1 text list.txt\n1.1 key esc\n");
  EXPECT_EQ(listing.status, 0) << listing.err;
  std::vector<std::string> names;
  for (const std::string& line : listing.text_lines("list.txt"))
    if (!line.empty()) names.push_back(line);
  for (const char* name : {"rings.gif", "atlas.gif", "fire.pic", "cgascrn.pic", "poster.pcx"})
    EXPECT_NE(std::find(names.begin(), names.end(), name), names.end()) << name;
  const auto rings = std::find(names.begin(), names.end(), "rings.gif");
  ASSERT_NE(rings, names.end());

  // Down to rings.gif (one name a row from the first), SPACE marks it, RETURN shows it.
  std::string script;
  double t = 1.0;
  for (auto n = rings - names.begin(); n > 0; --n, t += 0.1) script += std::to_string(t) + " key down\n";
  script += std::to_string(t) + " key space\n" + std::to_string(t + 0.1) + " key enter\n" +
            std::to_string(t + 1.0) + " shot rings.png\n" + std::to_string(t + 1.1) + " key esc\n" +
            std::to_string(t + 1.5) + " key esc\n";
  const RunResult shown = run_in_sample_issue(script);
  EXPECT_EQ(shown.status, 0) << shown.err;
  oc::GifPicture oracle;
  std::string error;
  ASSERT_TRUE(oc::gif_slurp(oc::read_bytes(pc::testing::issue_dir() + "/rings.gif"), oracle, error)) << error;
  Image shot;
  ASSERT_TRUE(shown.shot("rings.png", shot));
  const auto widen = [](uint32_t v) { return (v >> 2) * 4 + (v >> 2) / 16; };
  expect_shot(shot, 320, 200, [&](int x, int y) {
    const uint32_t c = oracle.palette[oracle.pixels[size_t(y) * 320 + x]];
    return widen(c >> 16 & 255) << 16 | widen(c >> 8 & 255) << 8 | widen(c & 255);
  });
}

TEST(VumexSample, TheBenchmarksFilesOpenAsTheNotesRunThem) {
  const std::string bench = pc::testing::bin_dir() + "/gif_load_bench";
  if (!std::filesystem::exists(bench)) GTEST_SKIP() << "built without Google Benchmark";
  oc::TempDir dir;
  int status = -1;
  oc::run(bench + " --write-files " + dir.path(""), &status);
  ASSERT_EQ(status, 0);
  struct Run {
    const char* machine;
    std::vector<std::string> args;
  };
  for (const Run& run : {Run{"paradise", {"s640x480.gif"}}, Run{"tseng", {"/v:v", "v1024.gif"}}}) {
    SCOPED_TRACE(run.args.back());
    RunResult r = testing::run_vumex({.machine = run.machine, .args = run.args, .script = "1 key esc\n", .drive_c = dir.path("")});
    EXPECT_EQ(r.status, 0) << r.err << r.out;
    EXPECT_EQ(r.out.find("Cannot open"), std::string::npos) << r.out;
  }
}

}  // namespace
}  // namespace vumex
