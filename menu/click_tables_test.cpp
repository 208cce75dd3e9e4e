/*
 * Checks the two click tables and hit_test_menu together, without a screen or a mouse. Most checks
 * go through hit, which turns a position into the selected file name; the probes sit on and just
 * inside the bounds, where a wrong comparison would show. Other tests compare the tables with each
 * other and scan them for overlaps.
 */
#include "menu/click_tables.h"

#include <gtest/gtest.h>

#include <string>

namespace menu {
namespace {

// Starts from a fresh SelectedArticle on every call, so "0" comes back when no article was hit.
// Quit also gives "0"; the optional result tells the two apart.
std::string hit(std::span<const MenuHotspot> table, uint16_t x, uint16_t y, HitResult* result = nullptr) {
  SelectedArticle selected;
  HitResult r = hit_test_menu(table, MouseState{1, x, y}, selected);
  if (result) *result = r;
  return selected.name;
}

struct Probe {
  uint16_t x, y;
  const char* expected;  // "0" = nothing
};

TEST(ClickTables, CgaBoundsBelongToNoRectangle) {
  const Probe probes[] = {
      {21, 61, "11.exe"},  {119, 69, "11.exe"}, {20, 65, "0"},       {120, 65, "0"},
      {50, 60, "0"},       {50, 70, "0"},       {50, 71, "12.exe"},  {0, 0, "0"},
      {499, 55, "20.exe"}, {500, 55, "0"},      {511, 65, "0"},      {519, 125, "0"},  // longer labels end outside
      {549, 175, "44.exe"}, {550, 175, "0"},    {221, 189, "42.exe"}, {221, 190, "0"},
      {60, 115, "0"},  // the visible strip of a heading bar
      {300, 150, "0"},  // empty screen
  };
  // The coordinates are printed on failure, since the probes share this one line.
  for (const Probe& p : probes) EXPECT_EQ(hit(cga_click_table, p.x, p.y), p.expected) << p.x << "," << p.y;
}

TEST(ClickTables, EgaCellsBoundsAndQuit) {
  const Probe probes[] = {
      {19, 35, "11.exe"}, {184, 47, "11.exe"}, {18, 40, "0"},      {185, 40, "0"},   {100, 34, "0"},
      {100, 48, "0"},     {100, 55, "0"},      {300, 330, "26.exe"}, {500, 300, "42.exe"}, {445, 330, "0"},
      {614, 337, "0"},  // the quit cell selects no article
  };
  for (const Probe& p : probes) EXPECT_EQ(hit(ega_click_table, p.x, p.y), p.expected) << p.x << "," << p.y;
  HitResult result;
  // The quit cell spans 445 to 615 and 325 to 338, so 446, 326 is its first inside point and 614,
  // 337 its last.
  hit(ega_click_table, 446, 326, &result);
  EXPECT_EQ(result, HitResult::quit);
  hit(ega_click_table, 614, 337, &result);
  EXPECT_EQ(result, HitResult::quit);
  hit(ega_click_table, 615, 337, &result);
  EXPECT_EQ(result, HitResult::none);
  // Here only y lies on a bound, whereas the check before had only x on one.
  hit(ega_click_table, 530, 338, &result);
  EXPECT_EQ(result, HitResult::none);
}

TEST(ClickTables, BothEditionsNameTheSameFilesInTheSameOrder) {
  // Stops at 32 because the EGA table's extra entry, the quit cell, has no CGA counterpart.
  for (int i = 0; i < 32; ++i) {
    ASSERT_NE(ega_click_table[i].file, nullptr);
    EXPECT_STREQ(cga_click_table[i].file, ega_click_table[i].file) << i;
    // The cell centres select their own files in both tables.
    const MenuHotspot& c = cga_click_table[i];
    // The first rectangle's centre is (20 + 120) / 2 = 70 and (60 + 70) / 2 = 65, which must give
    // 11.exe.
    EXPECT_EQ(hit(cga_click_table, uint16_t((c.x_min + c.x_max) / 2), uint16_t((c.y_min + c.y_max) / 2)), c.file);
    const MenuHotspot& e = ega_click_table[i];
    EXPECT_EQ(hit(ega_click_table, uint16_t((e.x_min + e.x_max) / 2), uint16_t((e.y_min + e.y_max) / 2)), e.file);
  }
  EXPECT_EQ(ega_click_table[32].file, nullptr);
}

// Without overlaps the result does not depend on table order, although hit_test_menu keeps
// scanning after an article hit.
TEST(ClickTables, NoTwoRectanglesOverlap) {
  for (std::span<const MenuHotspot> table : {std::span<const MenuHotspot>(cga_click_table),
                                             std::span<const MenuHotspot>(ega_click_table)}) {
    // 640 by 350 pixels covers every rectangle of both tables.
    for (uint16_t y = 0; y < 350; ++y)
      for (uint16_t x = 0; x < 640; ++x) {
        int hits = 0;
        // Repeats the strict comparisons instead of calling hit_test_menu, which cannot tell how
        // many rectangles matched.
        for (const MenuHotspot& h : table) hits += h.x_min < x && x < h.x_max && h.y_min < y && y < h.y_max;
        ASSERT_LE(hits, 1) << x << "," << y;
      }
  }
}

TEST(ClickTables, PositionsAreUnsigned) {
  // A driver that reported a negative position would give a large unsigned number.
  EXPECT_EQ(hit(cga_click_table, 0xFFFF, 65), "0");
  // 0xFFF0 is -16 in 16 signed bits but 65520 here, far below the last row.
  EXPECT_EQ(hit(ega_click_table, 100, 0xFFF0), "0");
}

}  // namespace
}  // namespace menu
