// menu_ega in a real window (Xvfb): the screen a program leaves behind stays up until a key,
// and a click of no length on a menu cell starts the article.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "menu/menu_test_support.h"

namespace menu::test {
namespace {

bool have(const char* tool) { return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0; }

// A folder of its own holding the sample issue, with a script and room for shots.
struct WindowRun {
  fs::path dir;
  explicit WindowRun(const char* what) {
    dir = fs::temp_directory_path() / ("vpc-menu-window-" + std::string(what) + "-" + std::to_string(getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir / "c");
    fs::create_directories(dir / "shots");
    for (const std::string& path : issue_files()) fs::copy_file(path, dir / "c" / fs::path(path).filename());
  }
  ~WindowRun() {
    if (!::testing::Test::HasFailure()) fs::remove_all(dir);
  }
  // Runs `scenario` (sh, with $d the folder and $bin the bin folder) under Xvfb.
  void run(const std::string& scenario) {
    pc::testing::write_file((dir / "scenario.sh").string(), scenario);
    std::string xvfb = "xvfb-run -a -n " + std::to_string(500 + getpid() % 400) + " -s '-screen 0 1280x1024x24' ";
    std::string command = "cd " + dir.string() + " && d=" + dir.string() + " bin=" + pc::testing::bin_dir() +
                          " timeout 90 " + xvfb + "sh scenario.sh > xvfb.txt 2>&1";
    std::system(command.c_str());
  }
  std::string file(const char* name) const { return pc::testing::read_file((dir / name).string()); }
};

bool available() {
#if !VPC_HAVE_SDL
  return false;
#endif
  return have("xvfb-run") && have("xdotool") && have("import");
}

TEST(MenuWindow, TheNoMouseMessageStaysUpUntilAKey) {
  if (!available()) GTEST_SKIP() << "no SDL, xvfb-run, xdotool or import";
  WindowRun w("hold");
  pc::testing::write_file((w.dir / "script.txt").string(), "end shot end.png\n");
  w.run(R"(cd c
VPC_MOUSE=0 VPC_DISPLAY=window VPC_MACHINE=ega VPC_SCRIPT=../script.txt VPC_SHOTS=../shots "$bin/menu_ega" > ../out.txt 2> ../err.txt &
pid=$!
wid=$(xdotool search --sync --name '^menu_ega: ended, status 0$' | head -1)
sleep 0.5
import -window "$wid" ../window.png
kill -0 $pid && echo held > ../held.txt
xdotool windowfocus "$wid"; sleep 0.2; xdotool key space
wait $pid
echo $? > ../status.txt
)");
  SCOPED_TRACE("stderr: " + w.file("err.txt") + "\nxvfb: " + w.file("xvfb.txt"));
  EXPECT_EQ(w.file("held.txt"), "held\n");
  EXPECT_EQ(w.file("status.txt"), "0\n");
  // The end shot has the message in the drawing colour at (1,1) over the menu picture.
  Image end, window;
  ASSERT_TRUE(pc::testing::read_png((w.dir / "shots/end.png").string(), end));
  ASSERT_EQ(end.width, 640);
  ASSERT_EQ(end.height, 350);
  const std::string message = "Az eg\x82r sajnos nem install\xA0lhat\xA2! (nincs!)";
  int dots = 0, wrong = 0;
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 1 + int(message.size()) * 8; ++x)
      if (font_dot(message, 1, 1, x, y)) {
        ++dots;
        wrong += end.at(x, y) != 0xFFFFFFu;
      }
  EXPECT_GT(dots, 100);
  EXPECT_EQ(wrong, 0);
  // The held window shows that screen, scaled to 960x720.
  ASSERT_TRUE(pc::testing::read_png((w.dir / "window.png").string(), window));
  ASSERT_EQ(window.width, 960);
  ASSERT_EQ(window.height, 720);
  int far = 0, samples = 0;
  for (int y = 0; y < 350; y += 7)
    for (int x = 0; x < 640; x += 9) {
      uint32_t a = end.at(x, y), b = window.at(x * 3 / 2 + 1, (y * 720 + 360) / 350);
      int d = 0;
      for (int shift : {16, 8, 0}) d = std::max(d, std::abs(int(a >> shift & 0xFF) - int(b >> shift & 0xFF)));
      far += d > 60;
      ++samples;
    }
  EXPECT_LT(far, samples / 10) << far << " of " << samples;
}

TEST(MenuWindow, AClickOfNoLengthStartsTheArticle) {
  if (!available()) GTEST_SKIP() << "no SDL, xvfb-run, xdotool or import";
  WindowRun w("click");
  pc::testing::write_file((w.dir / "script.txt").string(), "9 text typed.txt\n9.1 quit\n");
  // The first cell, 11.exe (18 < x < 185, 34 < y < 48), at 100,41 of 640x350: 150,84 of the
  // 960x720 window.
  w.run(R"(cd c
VPC_DISPLAY=window VPC_MACHINE=ega VPC_SCRIPT=../script.txt VPC_SHOTS=../shots "$bin/menu_ega" > ../out.txt 2> ../err.txt &
pid=$!
wid=$(xdotool search --sync --name '^menu_ega$' | head -1)
sleep 3
xdotool mousemove --window "$wid" 150 84; sleep 0.3
xdotool click 1
wait $pid
echo $? > ../status.txt
)");
  SCOPED_TRACE("stderr: " + w.file("err.txt") + "\nxvfb: " + w.file("xvfb.txt"));
  EXPECT_EQ(w.file("status.txt"), "124\n");
  std::string typed = pc::testing::read_file((w.dir / "shots/typed.txt").string());
  EXPECT_EQ(typed.substr(0, 7), "BEVEZET") << typed;
}

}  // namespace
}  // namespace menu::test
