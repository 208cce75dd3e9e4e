// Behaviour of menu_ega, run headless on the sample issue.
#include <cstdio>
#include <map>

#include "menu/menu_test_support.h"

namespace menu::test {
namespace {

// Where to press for the quit cell of the EGA picture.
struct Cell {
  int x, y;
};
constexpr Cell kQuit{500, 331};

std::string click(double t, Cell c, const char* button = "left") { return click_at(t, c.x, c.y, button); }

bool read_ppm(const std::string& bytes, Image& image) {
  int width = 0, height = 0, maxval = 0, used = 0;
  if (std::sscanf(bytes.c_str(), "P6 %d %d %d%n", &width, &height, &maxval, &used) != 3 || maxval != 255) return false;
  size_t start = size_t(used) + 1;
  if (bytes.size() < start + size_t(width) * size_t(height) * 3) return false;
  image.width = width;
  image.height = height;
  image.pixels.resize(size_t(width) * size_t(height));
  for (size_t i = 0; i < image.pixels.size(); ++i) {
    const auto* p = reinterpret_cast<const uint8_t*>(&bytes[start + i * 3]);
    image.pixels[i] = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  return true;
}

std::string run_command(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return out;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// The screen shows the picture exactly: every pixel, under a one-to-one colour mapping.
void expect_same_picture(const Image& expected, const Image& shot) {
  ASSERT_EQ(shot.width, expected.width);
  ASSERT_EQ(shot.height, expected.height);
  std::map<uint32_t, uint32_t> forward, backward;
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      uint32_t e = expected.at(x, y), s = shot.at(x, y);
      auto [f, fnew] = forward.emplace(e, s);
      auto [b, bnew] = backward.emplace(s, e);
      if (f->second != s || b->second != e) {
        if (++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y;
      }
    }
  EXPECT_EQ(wrong, 0);
  EXPECT_GE(forward.size(), 4u);  // the picture is more than a blank screen
}

// The sequencer's and graphics controller's registers as the traced port writes left them
// just before the mouse set-up (the first INT 33h).
struct EgaRegisters {
  std::map<int, int> sequencer, graphics;
};
EgaRegisters registers_before_mouse(const RunResult& r) {
  EgaRegisters regs;
  int seq_index = -1, gc_index = -1;
  for (const std::string& line : r.trace_lines(" ")) {
    if (line.find(" int 33 ") != std::string::npos) break;
    unsigned port = 0, value = 0;
    size_t out = line.find(" out ");
    if (out == std::string::npos || std::sscanf(line.c_str() + out, " out %x %x", &port, &value) != 2) continue;
    if (port == 0x3C4) seq_index = int(value);
    if (port == 0x3C5) regs.sequencer[seq_index] = int(value);
    if (port == 0x3CE) gc_index = int(value);
    if (port == 0x3CF) regs.graphics[gc_index] = int(value);
  }
  return regs;
}

TEST(MenuEga, ShowsThePictureAsNetpbmDecodesIt) {
  RunResult r = run_menu({.script = "0.5 shot menu.png\n0.6 quit\n"});
  EXPECT_EQ(r.status, 124) << r.err;
  Image shot, expected;
  ASSERT_TRUE(r.shot("menu.png", shot));
  ASSERT_TRUE(read_ppm(run_command("pcxtoppm '" + issue_dir() + "/40.exe' 2>/dev/null"), expected));
  expect_same_picture(expected, shot);
  // The graphics controller is left in write mode 0 with set/reset off, all planes enabled.
  EXPECT_FALSE(r.trace_lines("int 10 ax=0010").empty());
  EgaRegisters regs = registers_before_mouse(r);
  EXPECT_EQ(regs.sequencer[2], 0x0F);  // map mask
  EXPECT_EQ(regs.graphics[5], 0);      // mode
  EXPECT_EQ(regs.graphics[1], 0);      // enable set/reset
}

TEST(MenuEga, HeaderPaletteHasNoEffect) {
  std::string picture = issue_file("40.exe");
  for (int i = 16; i < 64; ++i) picture[size_t(i)] = char(i * 7);
  RunResult a = run_menu({.script = "0.5 shot menu.png\n0.6 quit\n"});
  RunResult b = run_menu({.script = "0.5 shot menu.png\n0.6 quit\n", .replace = {{"40.exe", picture}}});
  Image sa, sb;
  ASSERT_TRUE(a.shot("menu.png", sa));
  ASSERT_TRUE(b.shot("menu.png", sb));
  EXPECT_EQ(sa.pixels, sb.pixels);
}

TEST(MenuEga, NarrowAndShortPicturesLeaveTheRestBlack) {
  // 16 pixels wide (2 bytes a line), 3 lines, one plane: colour 1 where the bits are set.
  std::string pcx(128, '\0');
  pcx[1] = 5;
  pcx[2] = 1;
  pcx[3] = 1;
  pcx[10] = 2;  // Ymax
  pcx[65] = 1;
  pcx[66] = 2;
  pcx += std::string("\xC1\xFF\x0F\xC2\xF0\xC1\xC1\x01", 8);  // FF 0F / F0 F0 / C1 01
  RunResult r = run_menu({.script = "0.5 shot menu.png\n0.6 quit\n", .replace = {{"40.exe", pcx}}});
  Image shot;
  ASSERT_TRUE(r.shot("menu.png", shot));
  uint32_t black = shot.at(639, 349);
  EXPECT_NE(shot.at(0, 0), black);
  EXPECT_NE(shot.at(7, 0), black);
  EXPECT_EQ(shot.at(8, 0), black);
  EXPECT_NE(shot.at(15, 0), black);
  EXPECT_NE(shot.at(3, 1), black);
  EXPECT_EQ(shot.at(4, 1), black);
  EXPECT_NE(shot.at(11, 1), black);
  EXPECT_NE(shot.at(1, 2), black);  // the byte C1h itself, once
  EXPECT_EQ(shot.at(2, 2), black);
  EXPECT_NE(shot.at(7, 2), black);
  EXPECT_NE(shot.at(15, 2), black);
  EXPECT_EQ(shot.at(16, 0), black);
  for (int x = 0; x < 640; ++x) EXPECT_EQ(shot.at(x, 3), black) << x;
}

TEST(MenuEga, QuitCellEndsWithStatusZeroInTextMode3) {
  // A press on the quit cell's bound does nothing; inside it ends the program.
  RunResult r = run_menu({.script = click(0.5, {445, 330}) + click(1.0, kQuit) + "3.0 quit\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  std::vector<double> text3 = trace_times(r, "int 10 ax=0003");
  ASSERT_FALSE(text3.empty());  // closing graphics restores it, then it is set
  EXPECT_GT(text3.front(), 1.0);
  EXPECT_TRUE(r.trace_lines("int 10 ax=0002").empty());  // no article was typed
  EXPECT_TRUE(r.out.empty());
  // The last mode set before the end is the 80x25 colour text mode.
  std::vector<std::string> mode_sets = r.trace_lines("int 10 ax=00");
  ASSERT_FALSE(mode_sets.empty());
  EXPECT_NE(mode_sets.back().find("int 10 ax=0003"), std::string::npos) << mode_sets.back();
}

std::string click_at_quit() { return click(0.5, kQuit); }

struct Failure {
  const char* what;
  std::map<std::string, std::string> replace;
  std::vector<std::string> remove;
  int status;
};

std::string patched_header(size_t at, char value) {
  std::string p = issue_file("40.exe");
  p[at] = value;
  return p;
}

TEST(MenuEga, UnusablePictureOrDriverEndsBeforeGraphics) {
  std::string damaged_driver = issue_file("EGAVGA.BGI");
  damaged_driver[12] ^= 0x55;
  const Failure cases[] = {
      {"40.exe missing", {}, {"40.exe"}, 245},
      {"40.exe short", {{"40.exe", issue_file("40.exe").substr(0, 127)}}, {}, 245},
      {"version 6", {{"40.exe", patched_header(1, 6)}}, {}, 245},
      {"encoding 2", {{"40.exe", patched_header(2, 2)}}, {}, 245},
      {"8 bits per pixel", {{"40.exe", patched_header(3, 8)}}, {}, 246},
      {"2 bits per pixel", {{"40.exe", patched_header(3, 2)}}, {}, 246},
      {"five planes", {{"40.exe", patched_header(65, 5)}}, {}, 246},
      {"driver missing", {}, {"EGAVGA.BGI"}, 243},
      {"driver damaged", {{"EGAVGA.BGI", damaged_driver}}, {}, 243},
      {"CGA driver file under the EGA name", {{"EGAVGA.BGI", issue_file("CGA.BGI")}}, {}, 243},
  };
  for (const Failure& f : cases) {
    RunResult r = run_menu({.script = "5 quit\n", .replace = f.replace, .remove = f.remove});
    EXPECT_EQ(r.status, f.status) << f.what;
    EXPECT_TRUE(r.trace_lines("int 10 ax=0010").empty()) << f.what;  // graphics never started
    EXPECT_TRUE(r.out.empty()) << f.what << ": " << r.out;
  }
}

TEST(MenuEga, PlaneBuffersBeyondTheHeapEndWithRunTimeError203) {
  std::string picture = patched_header(66, '\xFF');
  picture[67] = '\xFF';  // 65535 bytes a line in four planes
  RunResult r = run_menu({.script = "5 quit\n", .env = {{"VPC_MEMORY", "128"}}, .replace = {{"40.exe", picture}}});
  EXPECT_EQ(r.status, 203) << r.err;
  EXPECT_NE(r.out.find("Runtime error 203 at "), std::string::npos) << r.out;
  EXPECT_TRUE(r.trace_lines("int 10 ax=0010").empty());
  // With the memory for them the same picture is decoded in full and cut at the screen edge.
  r = run_menu({.script = click_at_quit(), .replace = {{"40.exe", picture}}});
  EXPECT_EQ(r.status, 0) << r.err;
}

TEST(MenuEga, ManufacturerByteIsNotLookedAt) {
  RunResult r = run_menu({.script = click(0.5, kQuit), .replace = {{"40.exe", patched_header(0, 0x42)}}});
  EXPECT_EQ(r.status, 0);
}

TEST(MenuEga, WithoutMouseDriverTheMessageIsOnTheGraphicsScreen) {
  MenuRun run{.env = {{"VPC_MOUSE", "0"}}};
  RunResult first = run_menu(run);
  EXPECT_EQ(first.status, 0) << first.err;
  std::vector<double> exits = trace_times(first, "int 21 ax=4c00");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_TRUE(first.trace_lines("int 33").empty());  // a null vector: no reset is issued
  // The run is the same every time: a shot just before the exit shows the message.
  run.script = at(exits[0] - 0.000001, "shot end.png");
  RunResult r = run_menu(run);
  EXPECT_EQ(r.status, 0);
  Image shot;
  ASSERT_TRUE(r.shot("end.png", shot));
  const std::string message = "Az eg\x82r sajnos nem install\xA0lhat\xA2! (nincs!)";
  uint32_t white = 0xFFFFFF;
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 1 + int(message.size()) * 8; ++x)
      if (font_dot(message, 1, 1, x, y)) {
        ASSERT_EQ(shot.at(x, y), white) << x << "," << y;
      }
}

}  // namespace
}  // namespace menu::test
