/*
 * Checks the computing half of the display modes, which needs no video card: the set-up chosen for
 * an adapter and depth, the line addresses of each layout, and the EGA colour thresholds. The line
 * table tests take their geometry from mode_setup, so a wrong size there shows up in them as well.
 */
#include "selfpic/display_modes.h"

#include <gtest/gtest.h>

#include "selfpic/options.h"

namespace vun {
namespace {

// When `shown` is false the fields after it are not compared and only fill the row.
struct ModeCase {
  uint16_t adapter;
  uint16_t depth;
  bool shown;
  uint16_t bios_mode;
  ScreenGeometry geometry;
  LineLayout layout;
  PaletteKind palette;
};

TEST(ModeSetup, TableOfAdaptersAndDepths) {
  using L = LineLayout;
  using P = PaletteKind;
  const ModeCase cases[] = {
      {kAdapterCga, 1, true, 0x06, {640, 200, 80, 0xB800}, L::cga_interleaved, P::none},
      {kAdapterCga, 4, false, 0, {}, L::linear, P::none},
      {kAdapterCga, 8, false, 0, {}, L::linear, P::none},
      {kAdapterEga, 1, true, 0x10, {640, 350, 80, 0xA000}, L::linear, P::none},
      {kAdapterEga, 4, true, 0x10, {640, 350, 80, 0xA000}, L::linear, P::sixteen_colour},
      {kAdapterEga, 8, false, 0, {}, L::linear, P::none},
      {kAdapterVga, 1, true, 0x12, {640, 480, 80, 0xA000}, L::linear, P::none},
      {kAdapterVga, 3, true, 0x12, {640, 480, 80, 0xA000}, L::linear, P::sixteen_colour},
      {kAdapterVga, 8, true, 0x13, {320, 200, 320, 0xA000}, L::linear, P::dac},
      {kAdapterHercules, 1, true, 0, {720, 348, 90, 0xB000}, L::hercules_interleaved, P::none},
      {kAdapterHercules, 2, false, 0, {}, L::linear, P::none},
      {kAdapterParadise, 8, true, 0x5F, {640, 480, 640, 0xA000}, L::banked, P::dac},
      {kAdapterAti, 8, true, 0x62, {640, 480, 640, 0xA000}, L::banked, P::dac},
      {kAdapterTrident, 8, true, 0x5D, {640, 480, 640, 0xA000}, L::banked, P::dac},
      {kAdapterTseng, 8, true, 0x2E, {640, 480, 640, 0xA000}, L::banked, P::dac},
      {0x0002, 8, false, 0, {}, L::linear, P::none},
      {kAdapterNone, 8, false, 0, {}, L::linear, P::none},
  };
  for (const ModeCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "adapter " << c.adapter << " depth " << c.depth);
    const std::optional<ModeSetup> s = mode_setup(c.adapter, c.depth);
    // Has to be an ASSERT: the lines below dereference the set-up, which a refused depth leaves
    // empty.
    ASSERT_EQ(s.has_value(), c.shown);
    if (!s) continue;
    EXPECT_EQ(s->bios_mode, c.bios_mode);
    EXPECT_EQ(s->hercules_by_hand, c.adapter == kAdapterHercules);
    EXPECT_EQ(s->geometry.screen_width, c.geometry.screen_width);
    EXPECT_EQ(s->geometry.screen_height, c.geometry.screen_height);
    EXPECT_EQ(s->geometry.screen_bytes_per_line, c.geometry.screen_bytes_per_line);
    EXPECT_EQ(s->geometry.screen_segment, c.geometry.screen_segment);
    EXPECT_EQ(s->layout, c.layout);
    EXPECT_EQ(s->palette, c.palette);
  }
}

TEST(LineTable, InterleavedAndLinearOffsets) {
  const auto cga = line_table(LineLayout::cga_interleaved, mode_setup(kAdapterCga, 1)->geometry);
  ASSERT_EQ(cga.size(), 200u);
  EXPECT_EQ(cga[0].offset, 0);
  EXPECT_EQ(cga[1].offset, 0x2000);
  EXPECT_EQ(cga[2].offset, 80);
  EXPECT_EQ(cga[199].offset, 99 * 80 + 0x2000);

  const auto herc = line_table(LineLayout::hercules_interleaved, mode_setup(kAdapterHercules, 1)->geometry);
  ASSERT_EQ(herc.size(), 348u);
  EXPECT_EQ(herc[1].offset, 0x2000);
  EXPECT_EQ(herc[3].offset, 0x6000);
  EXPECT_EQ(herc[4].offset, 90);
  // 347 = 86 * 4 + 3, so the last line is row 86 of the fourth block.
  EXPECT_EQ(herc[347].offset, 86 * 90 + 0x6000);

  const auto vga = line_table(LineLayout::linear, mode_setup(kAdapterVga, 8)->geometry);
  ASSERT_EQ(vga.size(), 200u);
  EXPECT_EQ(vga[1].offset, 320);
  EXPECT_EQ(vga[199].offset, 199 * 320);
  EXPECT_EQ(line_table(LineLayout::linear, mode_setup(kAdapterEga, 4)->geometry)[349].offset, 349 * 80);
}

TEST(LineTable, BankedEntriesCrossAtFourLines) {
  const auto t = line_table(LineLayout::banked, mode_setup(kAdapterParadise, 8)->geometry);
  ASSERT_EQ(t.size(), 480u);
  std::vector<int> crossing;
  for (size_t y = 0; y < t.size(); ++y)
    if (t[y].crossing) crossing.push_back(int(y));
  EXPECT_EQ(crossing, (std::vector<int>{102, 204, 307, 409}));
  EXPECT_EQ(t[102], (LineEntry{0xFF00, 0, 0xFF}));
  EXPECT_EQ(t[103], (LineEntry{0x0180, 1, 0}));
  EXPECT_EQ(t[204], (LineEntry{0xFE00, 1, 0xFF}));
  EXPECT_EQ(t[307], (LineEntry{0xFF80, 2, 0xFF}));
  EXPECT_EQ(t[409], (LineEntry{0xFE80, 3, 0xFF}));
  // 479 * 640 = 306560 = 4AD80h; the cast keeps AD80h and the 4 is the bank.
  EXPECT_EQ(t[479], (LineEntry{uint16_t(479 * 640), 4, 0}));
}

TEST(EgaColour, ThresholdsPerChannel) {
  // Each channel is one above a threshold, and the next case puts each exactly on it, so a `<` in
  // place of `<=` would fail there.
  EXPECT_EQ(ega_colour({0x34, 0x78, 0xBC}), 0x2B);
  EXPECT_EQ(ega_colour({0x33, 0x77, 0xBB}), 0x11);
  EXPECT_EQ(ega_colour({0x00, 0x00, 0x00}), 0x00);
  EXPECT_EQ(ega_colour({0xFF, 0xFF, 0xFF}), 0x3F);
  // Single channels show that each one reaches only its own two bits: full red is 20h + 04h.
  EXPECT_EQ(ega_colour({0xBC, 0x00, 0x00}), 0x24);
  EXPECT_EQ(ega_colour({0x00, 0x34, 0x00}), 0x10);
  EXPECT_EQ(ega_colour({0x00, 0x00, 0x78}), 0x01);
}

}  // namespace
}  // namespace vun
