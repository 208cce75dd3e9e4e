/*
 * Checks the sample issue in memory, without writing files. The article tests look at the finished
 * DOS bytes and at the letter conversion by itself. The picture tests check the sizes of the
 * dumps, the fields of the PCX header, and the unpacked menu pixels against the click table, so
 * that what is painted agrees with where a click counts.
 */
#include "issue_menu.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "menu/click_tables.h"

namespace issue_menu {
namespace {

TEST(MenuIssueArticles, ThirtyTwoDosTextsOfTheClickTables) {
  std::vector<Article> list = articles();
  ASSERT_EQ(list.size(), 32u);
  std::set<std::string> names;
  // Names go into a set for the lookups below; a duplicate would pass those, and only the size
  // check above limits the list.
  for (const Article& a : list) names.insert(a.file);
  for (const menu::MenuHotspot& h : menu::cga_click_table) EXPECT_EQ(names.count(h.file), 1u) << h.file;
  bool long_one = false, bel_and_tab = false;
  for (const Article& a : list) {
    const std::string& b = a.bytes;
    ASSERT_FALSE(b.empty());
    EXPECT_EQ(b.back(), '\x1A') << a.file;
    // DOS programs commonly stop reading text at Ctrl-Z, so one in the middle would hide the rest.
    EXPECT_EQ(std::count(b.begin(), b.end(), '\x1A'), 1) << a.file;
    size_t lines = 0;
    for (size_t i = 0; i < b.size(); ++i) {
      if (b[i] == '\n') {
        ++lines;
        EXPECT_TRUE(i > 0 && b[i - 1] == '\r') << a.file << " bare LF at " << i;
      }
      if (b[i] == '\r') {
        // Together with the check above, this allows CR and LF only as a pair.
        EXPECT_TRUE(i + 1 < b.size() && b[i + 1] == '\n') << a.file;
      }
      // Code page 437: no UTF-8 lead bytes of the Hungarian letters are left.
      EXPECT_NE(uint8_t(b[i]), 0xC3) << a.file;
      // C3 leads the letters such as á and ö, C5 leads ő and ű. Both values are also line-drawing
      // characters in code page 437, so an article using those would fail here.
      EXPECT_NE(uint8_t(b[i]), 0xC5) << a.file;
    }
    long_one = long_one || lines > 50;
    bel_and_tab = bel_and_tab || (b.find('\x07') != std::string::npos && b.find('\x09') != std::string::npos);
  }
  EXPECT_TRUE(long_one);
  EXPECT_TRUE(bel_and_tab);
}

TEST(MenuIssueArticles, HungarianLettersInCodePage437) {
  EXPECT_EQ(to_cp437("áéíóöőúüű"), "\xA0\x82\xA1\xA2\x94\x94\xA3\x81\x81");
  EXPECT_EQ(to_cp437("ÉÖŐÜŰ"), "\x90\x99\x99\x9A\x9A");
  EXPECT_EQ(to_cp437("plain"), "plain");
}

TEST(MenuIssuePictures, ScreenDumpsAndPictureHeader) {
  EXPECT_EQ(title_screen_dump().size(), 16192u);
  EXPECT_EQ(background_screen_dump().size(), 16192u);
  std::string pcx = menu_picture_pcx();
  // Stops the test here if the header is incomplete, since the lines below index into it.
  ASSERT_GT(pcx.size(), 128u);
  EXPECT_EQ(pcx[1], 5);
  EXPECT_EQ(pcx[2], 1);
  EXPECT_EQ(pcx[3], 1);
  EXPECT_EQ(pcx[65], 4);
  // 640 pixels at one bit each take 80 bytes a line in each plane. The header stores the last
  // row's number, so 350 rows give 349.
  EXPECT_EQ(uint8_t(pcx[66]) | uint8_t(pcx[67]) << 8, 80);
  EXPECT_EQ(uint8_t(pcx[10]) | uint8_t(pcx[11]) << 8, 349);
}

TEST(MenuIssuePictures, LabelsLieInsideTheirCells) {
  std::vector<uint8_t> pixels = menu_picture_pixels();
  ASSERT_EQ(pixels.size(), 640u * 350u);
  // The top left corner lies outside the heading and the cells, so it still has the canvas colour.
  const uint8_t background = pixels[0];
  // Between the heading and the hint line, everything painted lies inside a cell.
  for (int y = 30; y < 340; ++y)
    for (int x = 0; x < 640; ++x) {
      if (pixels[size_t(y) * 640 + size_t(x)] == background) continue;
      bool inside = false;
      for (const menu::MenuHotspot& h : menu::ega_click_table)
        inside = inside || (h.x_min < x && x < h.x_max && h.y_min < y && y < h.y_max);
      // An assertion that ends the test at the first stray pixel, instead of reporting thousands.
      ASSERT_TRUE(inside) << x << "," << y;
    }
  // Every cell carries a label: its box and the text in another colour.
  for (const menu::MenuHotspot& h : menu::ega_click_table) {
    std::set<uint8_t> colours;
    for (int y = h.y_min + 1; y < h.y_max; ++y)
      for (int x = h.x_min + 1; x < h.x_max; ++x) colours.insert(pixels[size_t(y) * 640 + size_t(x)]);
    // Exactly two colours also shows that the box fills the cell: leftover background would make a
    // third.
    EXPECT_EQ(colours.size(), 2u) << (h.file ? h.file : "quit");
  }
}

}  // namespace
}  // namespace issue_menu
