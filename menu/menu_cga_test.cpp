// Behaviour of menu_cga, run headless on the sample issue.
#include <cstdio>
#include <map>

#include "menu/cga_screens.h"
#include "menu/menu_test_support.h"

namespace menu::test {
namespace {

// A screen dump's pixel values: 320x200 of 2 bits or 640x200 of 1 bit.
std::vector<uint8_t> dump_pixels(const std::string& dump, int bits) {
  int width = bits == 2 ? 320 : 640, per_byte = 8 / bits;
  std::vector<uint8_t> pixels(size_t(width) * 200, 0);
  for (int y = 0; y < 200; ++y)
    for (int x = 0; x < width; ++x) {
      size_t at = size_t(y / 2) * 80 + (y % 2 ? 8192 : 0) + size_t(x / per_byte);
      if (at >= dump.size()) continue;
      int shift = 8 - bits * (x % per_byte + 1);
      pixels[size_t(y) * size_t(width) + size_t(x)] = uint8_t(uint8_t(dump[at]) >> shift & ((1 << bits) - 1));
    }
  return pixels;
}

// Every pixel of the shot has the colour of its value, one colour per value.
void expect_values(const Image& shot, const std::vector<uint8_t>& values, std::map<uint8_t, uint32_t>& colours) {
  ASSERT_EQ(size_t(shot.width) * size_t(shot.height), values.size());
  int wrong = 0;
  for (int y = 0; y < shot.height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      uint8_t v = values[size_t(y) * size_t(shot.width) + size_t(x)];
      auto [it, added] = colours.emplace(v, shot.at(x, y));
      if (it->second != shot.at(x, y) && ++wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y << " value " << int(v);
    }
  EXPECT_EQ(wrong, 0);
  std::map<uint32_t, uint8_t> back;
  for (auto [v, c] : colours) EXPECT_TRUE(back.emplace(c, v).second) << "two values share a colour";
}

// The menu as the drawing table makes it over the background: bars with both corners, then
// the texts in the 8x8 font.
std::vector<uint8_t> expected_menu(const std::string& background) {
  std::vector<uint8_t> p = dump_pixels(background, 1);
  for (const MenuGroupRow& row : menu_groups) {
    for (int y = row.y1; y <= row.y2; ++y)
      for (int x = row.x1; x <= row.x2; ++x) p[size_t(y) * 640 + size_t(x)] = uint8_t(row.fill_colour);
    for (uint8_t i = 0; i < row.text_count; ++i) {
      const MenuText& t = row.texts[i];
      std::string s = t.text;
      for (int y = t.y; y < t.y + 8; ++y)
        for (int x = t.x; x < t.x + int(s.size()) * 8 && x < 640; ++x)
          if (font_dot(s, t.x, t.y, x, y)) p[size_t(y) * 640 + size_t(x)] = uint8_t(row.colour);
    }
  }
  return p;
}

TEST(MenuCga, TitleInPalette0ThenTheDrawnMenu) {
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga",
                          .script = "0.3 shot title.png\n0.5 key space\n1.0 shot menu.png\n1.1 quit\n"});
  EXPECT_EQ(r.status, 124) << r.err;
  Image title, menu;
  ASSERT_TRUE(r.shot("title.png", title));
  ASSERT_TRUE(r.shot("menu.png", menu));
  std::map<uint8_t, uint32_t> colours;
  expect_values(title, dump_pixels(issue_file("46.exe"), 2), colours);
  ASSERT_EQ(colours.size(), 4u);
  auto channel = [](uint32_t c, int shift) { return int(c >> shift & 0xFF); };
  EXPECT_EQ(colours[0], 0u);
  EXPECT_GT(channel(colours[1], 8), channel(colours[1], 16));  // palette 0: green,
  EXPECT_GT(channel(colours[2], 16), channel(colours[2], 8));  // red,
  EXPECT_GT(channel(colours[3], 16), channel(colours[3], 0));  // brown or yellow
  EXPECT_GT(channel(colours[3], 8), channel(colours[3], 0));
  std::map<uint8_t, uint32_t> two;
  expect_values(menu, expected_menu(issue_file("47.exe")), two);
  EXPECT_EQ(two[0], 0u);
  EXPECT_EQ(two[1], 0xFFFFFFu);
  // Where the drawing order shows: group 2's heading strip and its wider item bar.
  EXPECT_EQ(menu.at(45, 109), 0xFFFFFFu);
  EXPECT_EQ(menu.at(150, 118), 0xFFFFFFu);
  EXPECT_EQ(menu.at(46, 119), 0u);
  EXPECT_EQ(menu.at(170, 190), 0u);
  EXPECT_EQ(menu.at(590, 10), 0xFFFFFFu);
}

TEST(MenuCga, TitleIsWipedToBlackBeforeTheMenu) {
  MenuRun run{.program = "menu_cga", .machine = "cga", .script = "0.5 key space\n1.0 quit\n"};
  RunResult first = run_menu(run);
  std::vector<double> key = trace_times(first, "int 16 ax=0000");
  std::vector<double> opens = trace_times(first, "int 21 ax=3d00");
  ASSERT_FALSE(key.empty());
  double next_open = -1;
  for (double t : opens)
    if (t > key[0]) {
      next_open = t;
      break;
    }
  ASSERT_GT(next_open, 0);
  // Deterministic: the same run again, with a shot between the wipe and the next graphics start.
  run.script = "0.3 shot title.png\n0.5 key space\n" + at(next_open - 0.000001, "shot wiped.png") + "1.0 quit\n";
  RunResult r = run_menu(run);
  Image title, wiped;
  ASSERT_TRUE(r.shot("title.png", title));
  ASSERT_TRUE(r.shot("wiped.png", wiped));
  EXPECT_EQ(wiped.width, 320);
  for (uint32_t p : wiped.pixels) ASSERT_EQ(p, 0u);
  size_t lit = 0;
  for (uint32_t p : title.pixels) lit += p != 0;
  EXPECT_GT(lit, 1000u);
}

// Drawing into CGA memory takes the time the 8-bit card took: shots during the wipe show
// black columns on the left and the title on the right, the boundary moving to the right.
TEST(MenuCga, TheWipeTakesVisibleTime) {
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga",
                          .script = "0.2 shot title.png\n0.3 key space\n0.34 shot a.png\n0.38 shot b.png\n0.39 quit\n"});
  Image title, a, b;
  ASSERT_TRUE(r.shot("title.png", title));
  ASSERT_TRUE(r.shot("a.png", a));
  ASSERT_TRUE(r.shot("b.png", b));
  auto column_black = [](const Image& s, int x) {
    for (int y = 0; y < s.height; ++y)
      if (s.at(x, y) != 0) return false;
    return true;
  };
  auto column_of_title = [&](const Image& s, int x) {
    for (int y = 0; y < s.height; ++y)
      if (s.at(x, y) != title.at(x, y)) return false;
    return true;
  };
  // The black columns from the left; every column right of the one being drawn is the title's.
  auto boundary = [&](const Image& s) {
    int w = 0;
    while (w < s.width && column_black(s, w)) ++w;
    for (int x = w + 1; x < s.width; ++x) EXPECT_TRUE(column_of_title(s, x)) << "column " << x;
    return w;
  };
  ASSERT_EQ(a.width, 320);
  ASSERT_EQ(b.width, 320);
  int wa = boundary(a), wb = boundary(b);
  EXPECT_GT(wa, 20);
  EXPECT_GT(wb, wa + 20);
  EXPECT_LT(wb, 300);
}

TEST(MenuCga, MissingOrOddScreenFiles) {
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga",
                          .script = "0.3 shot title.png\n0.5 key space\n1.0 shot menu.png\n1.1 quit\n",
                          .remove = {"46.exe", "47.exe"}});
  Image title, menu;
  ASSERT_TRUE(r.shot("title.png", title));
  ASSERT_TRUE(r.shot("menu.png", menu));
  for (uint32_t p : title.pixels) ASSERT_EQ(p, 0u);
  std::map<uint8_t, uint32_t> colours;
  expect_values(menu, expected_menu(std::string()), colours);  // the labels on black
  // A short title shows what it holds; a long one its first 16192 bytes.
  std::string title_dump = issue_file("46.exe");
  for (const std::string& file : {title_dump.substr(0, 5000), title_dump + std::string(3000, '\xFF')}) {
    r = run_menu({.program = "menu_cga", .machine = "cga", .script = "0.3 shot title.png\n0.4 quit\n",
                  .replace = {{"46.exe", file}}});
    ASSERT_TRUE(r.shot("title.png", title));
    std::map<uint8_t, uint32_t> c4 = {{0, 0u}};
    expect_values(title, dump_pixels(file.substr(0, kScreenDumpBytes), 2), c4);
  }
}

TEST(MenuCga, PressesOnBoundsSelectNothing) {
  // x = 20, x = 120, y = 70 between rows 1 and 2, the end of a long label, a heading bar.
  std::string script = "0.3 key space\n" + click_at(0.5, 20, 65) + click_at(0.7, 120, 65) + click_at(0.9, 60, 70) +
                       click_at(1.1, 505, 65) + click_at(1.3, 60, 115) + click_at(1.5, 300, 5) +
                       at(1.9, "down right") + at(1.95, "up right") + click_at(2.0, 21, 61) + at(4.0, "text t.txt") +
                       at(4.0, "shot t.png") + at(4.1, "quit");
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga", .script = script});
  std::vector<double> text_mode = trace_times(r, "int 10 ax=0003");
  ASSERT_FALSE(text_mode.empty());
  EXPECT_GT(text_mode.front(), 2.0);
  EXPECT_EQ(trimmed(r.text_lines("t.txt").at(0)), "BEVEZETÖ");
  // The typed article on the display: the first row lit, the last row still empty.
  Image shot;
  ASSERT_TRUE(r.shot("t.png", shot));
  size_t top = 0, bottom = 0;
  int row_height = shot.height / 25;
  for (int y = 0; y < row_height; ++y)
    for (int x = 0; x < shot.width; ++x) {
      top += shot.at(x, y) != shot.at(0, shot.height - 1);
      bottom += shot.at(x, shot.height - 1 - y) != shot.at(0, shot.height - 1);
    }
  EXPECT_GT(top, 50u);
  EXPECT_EQ(bottom, 0u);
}

TEST(MenuCga, DraggingOntoATitleWithTheButtonHeldSelectsIt) {
  std::string script = "0.3 key space\n0.5 mouse 300 150\n0.52 down left\n0.6 mouse 320 120\n0.7 mouse 250 95\n"
                       "0.75 up left\n" + at(1.5, "text t.txt") + at(1.6, "quit");
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga", .script = script});
  std::vector<double> text_mode = trace_times(r, "int 10 ax=0003");
  ASSERT_FALSE(text_mode.empty());
  EXPECT_GT(text_mode.front(), 0.6);
  EXPECT_EQ(trimmed(r.text_lines("t.txt").at(0)), "TIKKASZTAS /FENNOX/");
}

TEST(MenuCga, BackFromTheArticleTheMenuIsBuiltAgain) {
  std::string script = "0.3 key space\n" + click_at(0.5, 60, 65) + at(2.0, "down right") + at(2.1, "up right") +
                       at(2.5, "shot menu.png") + at(2.6, "quit");
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga", .script = script,
                          .replace = {{"11.exe", dos_text({"x"})}}});
  // Start-up, then per pass the graphics start and the mode switch.
  EXPECT_EQ(trace_times(r, "int 10 ax=0006").size(), 5u);
  EXPECT_EQ(trace_times(r, "int 33 ax=0000").size(), 2u);  // the driver is reset on every pass
  std::vector<std::string> put = r.trace_lines("int 33 ax=0004");
  ASSERT_EQ(put.size(), 2u);
  EXPECT_NE(put[1].find("cx=0032 dx=001e"), std::string::npos) << put[1];
  Image menu;
  ASSERT_TRUE(r.shot("menu.png", menu));
  std::map<uint8_t, uint32_t> colours;
  expect_values(menu, expected_menu(issue_file("47.exe")), colours);
}

TEST(MenuCga, MissingDriverEndsWithStatus1) {
  RunResult r = run_menu({.program = "menu_cga", .machine = "cga", .script = "2 quit\n", .remove = {"CGA.BGI"}});
  EXPECT_EQ(r.status, 1);
  EXPECT_TRUE(r.out.empty());
  EXPECT_TRUE(r.trace_lines("int 10 ax=0006").empty());
  EXPECT_TRUE(r.trace_lines("int 10 ax=0004").empty());
}

TEST(MenuCga, WithoutMouseDriverTheMessageIsOnTheGraphicsScreen) {
  MenuRun run{.program = "menu_cga", .machine = "cga", .script = "0.5 key space\n",
              .env = {{"VPC_MOUSE", "0"}}};
  RunResult first = run_menu(run);
  EXPECT_EQ(first.status, 0) << first.err;
  std::vector<double> exits = trace_times(first, "int 21 ax=4c00");
  ASSERT_EQ(exits.size(), 1u);
  EXPECT_GT(exits[0], 0.5);  // after the title's key
  run.script += at(exits[0] - 0.000001, "shot end.png");
  RunResult r = run_menu(run);
  Image shot;
  ASSERT_TRUE(r.shot("end.png", shot));
  ASSERT_EQ(shot.width, 640);
  const std::string message = "Az eg\x82r sajnos nem install\xA0lhat\xA2! (nincs!)";
  for (int y = 1; y < 9; ++y)
    for (int x = 1; x < 1 + int(message.size()) * 8; ++x)
      if (font_dot(message, 1, 1, x, y)) {
        ASSERT_EQ(shot.at(x, y), 0xFFFFFFu) << x << "," << y;
      }
}

}  // namespace
}  // namespace menu::test
