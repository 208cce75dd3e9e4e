// What vumex shows, run headless: the mode each profile chooses, the window and its
// scrolling, the scaled view, blanking, and the test pattern; every shot compared with the
// pixels the test computes from the picture and the palette.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/video/render.h"
#include "viewer/vumex_testing.h"

namespace vumex {
namespace {

using testing::clip_file;
using testing::colours_after_mode_set;
using testing::expect_shot;
using testing::flat_image;
using testing::IndexedImage;
using testing::Image;
using testing::pattern_image;
using testing::placed;
using testing::RunResult;
using testing::run_vumex;
using testing::shot_after_a_second;

TEST(VumexScreens, A256ColourPictureLandsInEachProfilesMode) {
  const IndexedImage image = pattern_image(320, 200, 256);
  struct Case {
    const char* machine;
    uint16_t letter;
    int width, height, left, top;
  };
  const Case cases[] = {
      {"vga", 'W', 360, 480, 20, 140},
      {"paradise", 'S', 640, 480, 160, 140},
      {"orchid", 'S', 640, 480, 160, 140},
      {"mcga", 'L', 320, 200, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    const Image shot =
        shot_after_a_second({.machine = c.machine, .args = {"p.clp"}, .files = {{"P.CLP", clip_file(image, 8, 1)}}});
    const auto colours = colours_after_mode_set(c.machine, c.letter);
    expect_shot(shot, c.width, c.height, placed(image, c.left, c.top, colours, colours[0]));
  }
}

TEST(VumexScreens, AnOriginOfOneShowsTheUnchainedPlanesWrapping) {
  // Column 1 starts in plane 1; the fourth pass writes plane 0 one byte further on.
  const IndexedImage image = pattern_image(320, 200, 256, 5);
  const Image shot = shot_after_a_second({.args = {"/d:1,0", "p.clp"}, .files = {{"P.CLP", clip_file(image, 8, 1)}}});
  const auto colours = colours_after_mode_set("vga", 'W');
  expect_shot(shot, 360, 480, placed(image, 1, 280, colours, colours[0]));
}

TEST(VumexScreens, AnOriginOffTheScreenIsKeptOnIt) {
  const IndexedImage image = pattern_image(320, 200, 256, 6);
  struct Case {
    const char* machine;
    uint16_t letter;
    const char* option;
    int width, height;
    // (x, y) of the shot given the mode's colours.
    std::function<uint32_t(int, int, const std::array<uint32_t, 256>&)> expected;
  };
  const Case cases[] = {
      // The window shrinks to the top right pixel, which shows the picture's lower left.
      {"mcga", 'L', "/d:400,500", 320, 200,
       [&](int x, int y, const std::array<uint32_t, 256>& c) { return x == 319 && y == 0 ? c[image.at(0, 199)] : c[0]; }},
      {"vga", 'W', "/d:-5,3", 360, 480,
       [&](int x, int y, const std::array<uint32_t, 256>& c) { return placed(image, 0, 277, c, c[0])(x, y); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.option);
    const Image shot = shot_after_a_second(
        {.machine = c.machine, .args = {c.option, "p.clp"}, .files = {{"P.CLP", clip_file(image, 8, 1)}}});
    const auto colours = colours_after_mode_set(c.machine, c.letter);
    expect_shot(shot, c.width, c.height, [&](int x, int y) { return c.expected(x, y, colours); });
  }
}

TEST(VumexScreens, ScrollingByTheArrowsStaysInsideTheLargerPicture) {
  // 800x600 in 16 colours (one bit in four planes, 60,000 bytes a plane) in letter M.
  const IndexedImage image = pattern_image(800, 600, 16);
  std::string script = "1 shot centre.png\n";
  for (int i = 0; i < 6; ++i) script += "+0.2 key right\n";
  for (int i = 0; i < 5; ++i) script += "+0.2 key up\n";
  script += "+0.5 shot right_top.png\n";
  for (int i = 0; i < 20; ++i) script += "+0.2 key home\n";
  script += "+0.5 shot left_top.png\n";
  for (int i = 0; i < 20; ++i) script += "+0.2 key end\n";
  script += "+0.5 shot left_bottom.png\n+0.1 key esc\n";
  RunResult r = run_vumex({.args = {"big.clp"}, .files = {{"BIG.CLP", clip_file(image, 1, 4)}}, .script = script});
  EXPECT_EQ(r.status, 0) << r.err;
  const auto colours = testing::builtin_colours();
  const std::pair<const char*, std::pair<int, int>> shots[] = {
      {"centre.png", {80, 60}}, {"right_top.png", {160, 0}}, {"left_top.png", {0, 0}}, {"left_bottom.png", {0, 120}}};
  for (const auto& [name, at] : shots) {
    SCOPED_TRACE(name);
    Image shot;
    ASSERT_TRUE(r.shot(name, shot));
    expect_shot(shot, 640, 480, placed(image, -at.first, -at.second, colours, 0));
  }
}

// The scaled view: destination pixel i of a row shows source column floor(i x S / 65536)
// with S = floor(65536 x source / destination), rows counted from the bottom likewise.
std::function<uint32_t(int, int)> scaled(const IndexedImage& image, int width, int height,
                                          const std::array<uint32_t, 256>& colours) {
  const uint32_t sx = uint32_t(65536ull * image.width / width), sy = uint32_t(65536ull * image.height / height);
  return [&image, height, sx, sy, &colours](int x, int y) {
    const uint32_t column = uint32_t(uint64_t(x) * sx >> 16);
    const uint32_t line = uint32_t(uint64_t(height - 1 - y) * sy >> 16);  // from the bottom
    return colours[image.at(int(column), image.height - 1 - int(line))];
  };
}

TEST(VumexScreens, TabStretchesThePictureOverTheScreen) {
  struct Case {
    const char* machine;
    uint16_t letter;
    IndexedImage image;
    int width, height;
  };
  const Case cases[] = {
      {"mcga", 'L', pattern_image(200, 150, 256), 320, 200},
      {"paradise", 'S', pattern_image(320, 200, 256, 3), 640, 480},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    RunResult r = run_vumex({.machine = c.machine, .args = {"p.clp"}, .files = {{"P.CLP", clip_file(c.image, 8, 1)}},
                             .script = "1 key tab\n4 shot scaled.png\n4.1 key tab\n6 shot back.png\n6.1 key esc\n"});
    EXPECT_EQ(r.status, 0) << r.err;
    const auto colours = colours_after_mode_set(c.machine, c.letter);
    Image shot;
    ASSERT_TRUE(r.shot("scaled.png", shot));
    expect_shot(shot, c.width, c.height, scaled(c.image, c.width, c.height, colours));
    ASSERT_TRUE(r.shot("back.png", shot));
    expect_shot(shot, c.width, c.height,
                placed(c.image, (c.width - c.image.width) / 2, (c.height - c.image.height) / 2, colours, colours[0]));
  }
}

TEST(VumexScreens, ASmallerPictureAfterALargerOneBlanksTheScreen) {
  const IndexedImage large = flat_image(320, 200, 5), small = pattern_image(100, 50, 256);
  RunResult r = run_vumex({.args = {"a.clp", "b.clp"},
                           .files = {{"A.CLP", clip_file(large, 8, 1)}, {"B.CLP", clip_file(small, 8, 1)}},
                           .script = "1 key space\n2 shot b.png\n2.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  Image shot;
  ASSERT_TRUE(r.shot("b.png", shot));
  const auto colours = colours_after_mode_set("vga", 'W');
  expect_shot(shot, 360, 480, placed(small, 130, 215, colours, colours[0]));
}

// Part of the arithmetic of the palette keys, as the test pattern applies it: the sum of
// the brightness and contrast terms halved and kept within 0-63.
uint8_t adjusted(uint8_t v, uint16_t contrast, uint16_t brightness) {
  auto curve = [](uint32_t x, uint32_t k) -> uint32_t {
    const uint32_t divisor = ((2 * x) & 0xFFFF) * k >> 16;
    if (x == 0 || divisor == 0) return 0;
    const uint32_t q = x * x / divisor;
    return q > 0xFFFF ? 0 : q;
  };
  const int sum = int16_t(uint16_t(63 - curve(63u - v, brightness) + curve(v, contrast)));
  const int half = sum / 2;
  return uint8_t(half < 0 ? 0 : half > 63 ? 63 : half);
}

TEST(VumexScreens, TheTestPatternShowsItsBandsAndGivesThePictureBack) {
  struct Case {
    const char* machine;
    uint16_t letter;
    int width, height, band, first_line;
  };
  const Case cases[] = {{"mcga", 'L', 320, 200, 1, 4}, {"vga", 'W', 360, 480, 2, 48}};
  const IndexedImage image = pattern_image(320, 200, 256, 1);
  uint8_t builtin[768];
  fill_builtin_palette(builtin);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.machine);
    // '9' makes the step 512: 32 times '+' takes the contrast from 8000h to 4000h. Each key
    // sends the palette anew, so they come slower than the keyboard buffer would take them.
    std::string script = "1 key backspace\n3 shot bands.png\n3.1 type \"9\"\n";
    for (int i = 0; i < 32; ++i) script += "+0.1 type \"+\"\n";
    script += "+1 shot adjusted.png\n+0.1 key esc\n+2 shot back.png\n+0.1 key esc\n";
    RunResult r = run_vumex(
        {.machine = c.machine, .args = {"p.clp"}, .files = {{"P.CLP", clip_file(image, 8, 1)}}, .script = script});
    EXPECT_EQ(r.status, 0) << r.err;
    for (const uint16_t contrast : {uint16_t(0x8000), uint16_t(0x4000)}) {
      std::array<uint32_t, 256> colours{};
      for (int i = 0; i < 256; ++i) {
        uint8_t rgb[3];
        for (int k = 0; k < 3; ++k) rgb[k] = adjusted(builtin[3 * i + k], contrast, 0x8000);
        colours[size_t(i)] = testing::widen6(rgb);
      }
      Image shot;
      ASSERT_TRUE(r.shot(contrast == 0x8000 ? "bands.png" : "adjusted.png", shot));
      expect_shot(shot, c.width, c.height, [&](int, int y) {
        const int line = c.height - 1 - y - c.first_line;  // from the first band up
        const int band = line < 0 ? -1 : line / c.band;
        return colours[band >= 0 && band < 192 ? size_t(64 + band) : 0];
      });
    }
    Image shot;
    ASSERT_TRUE(r.shot("back.png", shot));
    const auto colours = colours_after_mode_set(c.machine, c.letter);
    expect_shot(shot, c.width, c.height,
                placed(image, (c.width - 320) / 2, (c.height - 200) / 2, colours, colours[0]));
  }
}

TEST(VumexScreens, BackspaceInA16ColourModeOnlyRedrawsThePicture) {
  const IndexedImage image = pattern_image(320, 200, 16);
  RunResult r = run_vumex({.args = {"p.clp"}, .files = {{"P.CLP", clip_file(image, 1, 4)}},
                           .script = "1 key backspace\n2 shot p.png\n2.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  Image shot;
  ASSERT_TRUE(r.shot("p.png", shot));
  const auto colours = testing::builtin_colours();
  expect_shot(shot, 640, 480, placed(image, 160, 140, colours, colours[0]));
}

TEST(VumexScreens, AForcedModeShowsThePictureInItsOwnFormat) {
  // Four planes of one bit in letter L, and eight bits in letter M (cut to 4 bits).
  const IndexedImage sixteen = pattern_image(160, 100, 16, 4), many = pattern_image(160, 100, 256, 4);
  Image shot = shot_after_a_second({.args = {"/v:l", "p.clp"}, .files = {{"P.CLP", clip_file(sixteen, 1, 4)}}});
  const auto l_colours = colours_after_mode_set("vga", 'L');
  expect_shot(shot, 320, 200, placed(sixteen, 80, 50, l_colours, l_colours[0]));
  shot = shot_after_a_second({.args = {"/v:m", "p.clp"}, .files = {{"P.CLP", clip_file(many, 8, 1)}}});
  IndexedImage cut = many;
  for (uint8_t& v : cut.pixels) v &= 15;
  const auto m_colours = testing::builtin_colours();
  expect_shot(shot, 640, 480, placed(cut, 240, 190, m_colours, m_colours[0]));
}

// The pixel values of a 320x200 four-colour CGA screen dump, top row first.
std::vector<uint8_t> cga_values(const std::string& dump) {
  std::vector<uint8_t> values(320 * 200);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < 320; ++x) {
      const size_t at = size_t(y / 2) * 80 + (y % 2 ? 0x2000 : 0) + size_t(x / 4);
      values[size_t(y) * 320 + size_t(x)] = uint8_t(uint8_t(dump[at]) >> (6 - 2 * (x % 4)) & 3);
    }
  return values;
}

TEST(VumexBsave, TheMenusTitleScreenWithABsaveHeaderShowsInLetterA) {
  const std::string dump = pc::testing::read_file(pc::testing::issue_dir() + "/46.exe");
  ASSERT_EQ(dump.size(), 16192u);
  const std::string file = std::string("\xFD\x00\xB8\x00\x00\x40\x3F", 7) + dump;
  RunResult r = run_vumex({.machine = "cga", .args = {"title.bsv"}, .files = {{"TITLE.BSV", file}},
                           .script = "1 shot p.png\n1.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=0004").size(), 1u);
  Image shot;
  ASSERT_TRUE(r.shot("p.png", shot));
  // CGA palette 2: background black, cyan, red, light grey.
  const std::vector<uint8_t> values = cga_values(dump);
  expect_shot(shot, 320, 200, [&](int x, int y) { return pc::irgb_rgb(cga_palette_table[2][values[size_t(y) * 320 + size_t(x)]]); });

  // The menu's title screen is the same video memory in its own palette 0.
  pc::testing::RunOptions o;
  o.program = "menu_cga";
  o.env["VPC_MACHINE"] = "cga";
  o.drive_c = pc::testing::issue_dir();
  o.script = "0.3 shot title.png\n0.4 quit\n";
  const RunResult menu = pc::testing::run_headless(o);
  Image title;
  ASSERT_TRUE(menu.shot("title.png", title));
  ASSERT_EQ(title.width, 320);
  std::map<uint8_t, uint32_t> colour_of =
      testing::colours_by_value(title, [&](int x, int y) { return values[size_t(y) * 320 + size_t(x)]; });
  EXPECT_EQ(colour_of.size(), 4u);
  EXPECT_NE(colour_of[1], pc::irgb_rgb(cga_palette_table[2][1]));  // the colours differ
}

TEST(VumexVideoOption, AModeNumberIsTheBiosCallWithTheSizesTheBiosGives) {
  const IndexedImage image = pattern_image(320, 200, 256, 7);
  const std::vector<std::pair<std::string, std::string>> files = {{"P.CLP", clip_file(image, 8, 1)}};
  RunResult r = run_vumex({.args = {"/v:0x13", "p.clp"}, .files = files, .script = "1 shot p.png\n1.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=0013 bx=0000 cx=0000 dx=0000").size(), 1u) << r.trace;
  Image shot;
  ASSERT_TRUE(r.shot("p.png", shot));
  const auto colours = colours_after_mode_set("vga", 'L');
  expect_shot(shot, 320, 200, placed(image, 0, 0, colours, 0));  // 8 x 40 columns, 25 rows of 8 lines
  // With the Video 7 BIOS the number goes to its mode call.
  r = run_vumex({.machine = "video7", .args = {"/v:0x13", "/k", "p.clp"}, .files = files});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=6f05 bx=0013").size(), 1u) << r.trace;
}

TEST(VumexVideoOption, ALetterWithSizesAndTheCardsModeNumber) {
  // Letter M's planes over the ORCHID/GENOA card's 800x600 16-colour mode 29h.
  const IndexedImage image = pattern_image(800, 600, 16, 2);
  RunResult r = run_vumex({.machine = "orchid", .args = {"/v:m,800,600,0x29", "p.clp"},
                           .files = {{"P.CLP", clip_file(image, 1, 4)}}, .script = "2 shot p.png\n2.1 key esc\n"});
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.trace_lines("int 10 ax=0029 bx=0000 cx=0000 dx=0000").size(), 1u) << r.trace;
  Image shot;
  ASSERT_TRUE(r.shot("p.png", shot));
  ASSERT_EQ(shot.width, 800);
  // The EGA palette of the BIOS's mode set: the picture's colour numbers are distinct there.
  const std::map<uint8_t, uint32_t> colour_of = testing::colours_by_value(shot, [&](int x, int y) { return image.at(x, y); });
  std::set<uint32_t> distinct;
  for (const auto& [value, colour] : colour_of) distinct.insert(colour);
  EXPECT_EQ(distinct.size(), 16u);
}

}  // namespace
}  // namespace vumex
