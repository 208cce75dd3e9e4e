// Behaviour of the article typer, run through both editions headless.
#include <algorithm>
#include <cstdio>

#include "menu/menu_test_support.h"

namespace menu::test {
namespace {

// Presses (left) on an article: 44.exe in the EGA picture, 11.exe in the CGA menu.
std::string click_44(double t) { return click_at(t, 500, 215); }
std::string click_cga_11(double t) { return click_at(t, 60, 65); }

std::string numbered_lines(int count) {
  std::vector<std::string> lines;
  for (int i = 1; i <= count; ++i) {
    char l[16];
    std::snprintf(l, sizeof l, "Line %02d", i);
    lines.push_back(l);
  }
  return dos_text(lines);
}

// When the reader got back from article n: the first text mode 3 after the typer's mode.
double way_back(const RunResult& r, size_t n) {
  std::vector<double> start = trace_times(r, "int 10 ax=0002");
  if (start.size() <= n) return -1;
  for (double t : trace_times(r, "int 10 ax=0003"))
    if (t >= start[n]) return t;
  return -1;
}

double article_time(const RunResult& r, size_t n) {
  double back = way_back(r, n);
  return back < 0 ? -1 : back - trace_times(r, "int 10 ax=0002")[n];
}

struct TextCase {
  const char* what;
  std::string article;
  std::vector<std::string> rows;  // the first rows of the screen, trimmed
};

TEST(Typer, WritesTheTextByteForByteUpToCtrlZ) {
  const TextCase cases[] = {
      {"Ctrl-Z ends the text", "ABC\x1A" "DEF\r\nGHI", {"ABC", ""}},
      {"Ctrl-Z first", "\x1A" "ABC", {"", ""}},
      {"empty file", "", {"", ""}},
      {"no Ctrl-Z at the end", "one\r\ntwo", {"one", "two"}},
      {"BEL shows nothing, TAB shows its glyph", "A\x07" "B\x09" "C\r\n", {"AB\u25CBC", ""}},
      {"CR and backspace move the cursor", "abcd\rX\x08\x08Y\r\n", {"Ybcd", ""}},
      {"a line longer than the screen wraps", std::string(100, 'x') + "END", {std::string(80, 'x'), std::string(20, 'x') + "END"}},
      {"other bytes show as their glyphs", std::string("A\x01\x1B\xFF\x00\x0C\x7F" "B", 8), {"A\u263A\u2190\u00A0 \u2640\u2302B", ""}},
  };
  for (const TextCase& c : cases) {
    RunResult r = run_menu({.script = click_44(0.5) + at(3.0, "text t.txt") + at(3.1, "quit"),
                            .replace = {{"44.exe", c.article}}});
    EXPECT_EQ(r.status, 124) << c.what;
    std::vector<std::string> rows = r.text_lines("t.txt");
    ASSERT_GE(rows.size(), c.rows.size()) << c.what;
    for (size_t i = 0; i < c.rows.size(); ++i) EXPECT_EQ(trimmed(rows[i]), c.rows[i]) << c.what << " row " << i;
  }
}

// A TAB shows as the ring of the 8x8 font on the screen itself: in the 43 rows of the EGA,
// whose shot is the display's 640x350 raster, and on the CGA's 25 rows.
TEST(Typer, ATabShowsTheRingOfThe8x8Font) {
  struct Case {
    const char* program;
    const char* machine;
    int width, height;
  } cases[] = {{"menu_ega", "ega", 640, 350}, {"menu_cga", "cga", 640, 200}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.program);
    bool cga = std::string(c.program) == "menu_cga";
    std::string script = cga ? at(0.3, "key space") + click_cga_11(0.5) : click_44(0.5);
    RunResult r = run_menu({.program = c.program,
                            .machine = c.machine,
                            .script = script + at(3.0, "shot t.png") + at(3.1, "quit"),
                            .replace = {{cga ? "11.exe" : "44.exe", "A\tB"}}});
    Image shot;
    ASSERT_TRUE(r.shot("t.png", shot)) << r.err;
    ASSERT_EQ(shot.width, c.width);
    ASSERT_EQ(shot.height, c.height);
    uint32_t fg = shot.at(8 + 2, 3);  // a dot of the ring
    EXPECT_NE(fg, 0u);
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        EXPECT_EQ(shot.at(8 + x, y), (pc::kFont8x8[0x09 * 8 + y] << x & 0x80) ? fg : 0u) << x << "," << y;
  }
}

TEST(Typer, ScrollsAfterTheLastRowOfEachEdition) {
  struct Case {
    const char* program;
    const char* machine;
    size_t rows;
    const char* top;   // the first row once all 60 lines are typed
  } cases[] = {
      {"menu_ega", "vga", 50, "Line 12"},
      {"menu_ega", "ega", 43, "Line 19"},
      {"menu_cga", "cga", 25, "Line 37"},
  };
  for (const Case& c : cases) {
    bool cga = std::string(c.program) == "menu_cga";
    std::string script = cga ? at(0.3, "key space") + click_cga_11(0.5) : click_44(0.5);
    RunResult r = run_menu({.program = c.program,
                            .machine = c.machine,
                            .script = script + at(10.0, "text t.txt") + at(10.1, "quit"),
                            .replace = {{cga ? "11.exe" : "44.exe", numbered_lines(60)}}});
    EXPECT_EQ(r.status, 124) << c.program << " " << r.err;
    std::vector<std::string> rows = r.text_lines("t.txt");
    ASSERT_EQ(rows.size(), c.rows) << c.machine;
    EXPECT_EQ(trimmed(rows[0]), c.top) << c.machine;
    EXPECT_EQ(trimmed(rows[c.rows - 2]), "Line 60") << c.machine;
    EXPECT_EQ(trimmed(rows[c.rows - 1]), "") << c.machine;
  }
}

// Characters on the text screen.
size_t typed(const RunResult& r, const std::string& name) {
  size_t n = 0;
  for (const std::string& row : r.text_lines(name)) n += trimmed(row).size();
  return n;
}

TEST(Typer, PacesTenMillisecondsAndOneWithTheLeftButtonHeld) {
  std::string article(1000, 'a');
  RunResult slow = run_menu({.script = click_44(0.5) + at(1.0, "text a.txt") + at(2.0, "text b.txt") + at(2.1, "quit"),
                             .replace = {{"44.exe", article}}});
  size_t n = typed(slow, "b.txt") - typed(slow, "a.txt");
  EXPECT_GT(n, 85u);
  EXPECT_LE(n, 100u);
  // Holding the left button from the selecting press on.
  RunResult fast = run_menu({.script = "0.5 mouse 500 215\n0.52 down left\n" + at(0.6, "text a.txt") +
                                       at(0.8, "text b.txt") + at(0.9, "quit"),
                             .replace = {{"44.exe", article}}});
  n = typed(fast, "b.txt") - typed(fast, "a.txt");
  EXPECT_GT(n, 150u);
  EXPECT_LE(n, 200u);
}

TEST(Typer, RightButtonPausesUntilTheLeftIsPressed) {
  std::string script = click_44(0.5) + at(1.0, "down right") + at(1.1, "up right") + at(1.5, "text a.txt") +
                       at(2.5, "text b.txt") + at(3.0, "down left") + at(3.05, "up left") + at(3.5, "text c.txt") +
                       at(3.6, "quit");
  RunResult r = run_menu({.script = script, .replace = {{"44.exe", std::string(1000, 'p')}}});
  EXPECT_EQ(r.text("a.txt"), r.text("b.txt"));
  EXPECT_GT(typed(r, "a.txt"), 30u);
  EXPECT_GT(typed(r, "c.txt"), typed(r, "b.txt") + 20);
  // With the left button held as well, the right one does not pause: the fast pace goes on.
  script = "0.5 mouse 500 215\n0.52 down left\n0.55 down right\n" + at(0.6, "text a.txt") + at(0.8, "text b.txt") +
           at(0.9, "quit");
  r = run_menu({.script = script, .replace = {{"44.exe", std::string(1000, 'p')}}});
  size_t n = typed(r, "b.txt") - typed(r, "a.txt");
  EXPECT_GT(n, 150u);
  EXPECT_LE(n, 200u);
}

TEST(Typer, KeyLeavesTheArticleAndRightButtonLeavesTheEnd) {
  // A key while typing: back to the menu at once (text mode 3, then the picture).
  RunResult r = run_menu({.script = click_44(0.5) + at(1.0, "key space") + at(2.0, "quit"),
                          .replace = {{"44.exe", std::string(1000, 'k')}}});
  EXPECT_GT(way_back(r, 0), 1.0);
  EXPECT_LT(way_back(r, 0), 1.05);
  EXPECT_EQ(trace_times(r, "int 10 ax=0010").size(), 2u);
  // The article file is closed on the way out.
  std::vector<double> closes = trace_times(r, "int 21 ax=3e00");
  EXPECT_TRUE(std::any_of(closes.begin(), closes.end(), [&](double t) { return t > 1.0 && t <= way_back(r, 0); }));
  // At the end a key does nothing; the right button goes back.
  r = run_menu({.script = click_44(0.5) + at(1.5, "key space") + at(2.0, "text end.txt") + at(2.5, "down right") +
                          at(2.6, "up right") + at(3.0, "quit"),
                .replace = {{"44.exe", dos_text({"short"})}}});
  EXPECT_EQ(trimmed(r.text_lines("end.txt").at(0)), "short");
  EXPECT_GT(way_back(r, 0), 2.5);
}

TEST(Typer, KeyLeftInTheBufferStopsTheNextArticleAfterOneCharacter) {
  // A key pressed in the menu.
  RunResult r = run_menu({.script = at(0.3, "key x") + click_44(0.5) + at(1.5, "quit"),
                          .replace = {{"44.exe", std::string(500, 'z')}}});
  double t = article_time(r, 0);
  EXPECT_GE(t, 0.0);
  EXPECT_LT(t, 0.05);
  // A function key that left the first article leaves its second character for the next.
  r = run_menu({.script = click_44(0.5) + at(1.0, "key f1") + click_44(1.5) + at(2.5, "quit"),
                .replace = {{"44.exe", std::string(500, 'z')}}});
  EXPECT_GT(article_time(r, 0), 0.4);
  t = article_time(r, 1);
  EXPECT_GE(t, 0.0);
  EXPECT_LT(t, 0.05);
}

TEST(Typer, MissingArticleShowsTheMessageUntilTheRightButton) {
  RunResult r = run_menu({.script = click_at(0.5, 100, 70) + at(1.0, "key space") + at(1.5, "text t.txt") +
                                    at(2.0, "down middle") + at(2.1, "up middle") + at(3.0, "quit"),
                          .remove = {"12.exe"}});
  EXPECT_EQ(trimmed(r.text_lines("t.txt").at(0)), "Nem talalom a file-t!");
  EXPECT_GT(way_back(r, 0), 2.0);
}

TEST(Typer, ReadErrorAfterTheOpenEndsWithTheRunTimeReport) {
  RunResult r = run_menu({.script = click_44(0.5) + at(3.0, "quit"), .env = {{"VPC_CRITICAL", "read:44.EXE"}}});
  EXPECT_EQ(r.status, 83) << r.err;
  EXPECT_NE(r.out.find("Runtime error 83 at "), std::string::npos) << r.out;
  // The report stands on the text screen: the same run again, dumped just before the exit.
  std::vector<double> exits = trace_times(r, "int 21 ax=4c53");
  ASSERT_EQ(exits.size(), 1u);
  r = run_menu({.script = "0.5 mouse 500 215\n0.52 down left\n" + at(exits[0] - 0.000001, "text t.txt") +
                          "0.9 up left\n3.0 quit\n",
                .env = {{"VPC_CRITICAL", "read:44.EXE"}}});
  EXPECT_EQ(r.status, 83) << r.err;
  std::vector<std::string> rows = r.text_lines("t.txt");
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows[0].rfind("Runtime error 83 at ", 0), 0u) << rows[0];
}

}  // namespace
}  // namespace menu::test
