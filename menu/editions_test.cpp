// Both editions open the same article for row n of the CGA table and cell n of the EGA one.
#include <cstdio>
#include <set>

#include "menu/click_tables.h"
#include "menu/menu_test_support.h"

namespace menu::test {
namespace {

// Opens every article of `table` in order with the left button held (fast typing), dumps
// the first text row of each, and goes back with the right button at its end.
std::vector<std::string> first_rows(const char* program, const char* machine, std::span<const MenuHotspot> table,
                                    double start) {
  std::string script = start > 0 ? "0.3 key space\n" : "";
  double t = start > 0 ? start : 0.5;
  for (size_t i = 0; i < 32; ++i) {
    const MenuHotspot& h = table[i];
    char lines[256];
    std::snprintf(lines, sizeof lines, "%.3f mouse %d %d\n+0.02 down left\n+0.1 text a%02zu.txt\n+4 up left\n+0.05 down right\n+0.05 up right\n",
                  t, (h.x_min + h.x_max) / 2, (h.y_min + h.y_max) / 2, i);
    script += lines;
    t += 4.5;
  }
  char end[32];
  std::snprintf(end, sizeof end, "%.3f quit\n", t);
  RunResult r = run_menu({.program = program, .machine = machine, .script = script + end});
  EXPECT_EQ(r.status, 124) << program << " " << r.err;
  std::vector<std::string> rows;
  for (size_t i = 0; i < 32; ++i) {
    char name[16];
    std::snprintf(name, sizeof name, "a%02zu.txt", i);
    std::vector<std::string> text = r.text_lines(name);
    rows.push_back(text.empty() ? std::string() : trimmed(text[0]));
  }
  return rows;
}

TEST(MenuEditions, SameArticlesInTheSameOrder) {
  std::vector<std::string> cga = first_rows("menu_cga", "cga", cga_click_table, 0.5);
  std::vector<std::string> ega = first_rows("menu_ega", "vga", ega_click_table, 0);
  std::set<std::string> distinct;
  for (size_t i = 0; i < 32; ++i) {
    EXPECT_FALSE(cga[i].empty()) << i;
    EXPECT_EQ(cga[i], ega[i]) << i;
    // The article's own first line opens it.
    std::string file = issue_file(cga_click_table[i].file);
    EXPECT_EQ(cga[i].substr(0, 3), file.substr(0, 3)) << cga_click_table[i].file;
    distinct.insert(cga[i]);
  }
  EXPECT_EQ(distinct.size(), 32u);
}

}  // namespace
}  // namespace menu::test
