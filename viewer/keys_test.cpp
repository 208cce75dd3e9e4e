/*
 * Checks the palette arithmetic and the palette keys against tables of exact values. The adjust
 * helper loads the shared adjustment state and runs apply_contrast_brightness, so palette_limit
 * must be set before it is called. The key test instead writes the state for each row, sends one
 * key and compares all three fields. No test here reads a key through the BIOS.
 */
#include "viewer/keys.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/start_screen.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::ViewerPc;

// apply_contrast_brightness counts in entries of three components, so a shorter list is padded
// with zeros and the padding is cut from the result. The four-component case below runs as two
// entries.
std::vector<uint8_t> adjust(const std::vector<uint8_t>& components, uint16_t contrast, uint16_t brightness) {
  AdjustState& a = adjust_state();
  a.contrast_value = contrast;
  a.brightness_value = brightness;
  std::vector<uint8_t> in = components;
  while (in.size() % 3) in.push_back(0);
  std::vector<uint8_t> out(in.size());
  apply_contrast_brightness(in.data(), out.data(), uint16_t(in.size() / 3));
  out.resize(components.size());
  return out;
}

TEST(PaletteArithmetic, ContrastAndBrightnessGiveTheReferenceValues) {
  ViewerPc pc;
  viewer_state().palette_limit = 63;
  const std::vector<uint8_t> v = {0, 10, 21, 32, 40, 63};
  struct Case {
    uint16_t contrast, brightness;
    std::vector<uint8_t> expected;
  };
  // Integer division truncates at each step, and the expected values depend on it. With contrast
  // 4000h, component 21 gives 42 x 4000h / 65536 = 10, then 441 / 10 = 44, and (21 + 44) / 2 = 32.
  // Component 63 reaches (63 + 128) / 2 = 95 and is capped at 63.
  const Case cases[] = {
      {0x8000, 0x8000, {0, 10, 21, 32, 40, 63}},  // unchanged
      {0x4000, 0x8000, {0, 15, 32, 48, 60, 63}},
      {0x8000, 0x4000, {0, 0, 0, 15, 27, 63}},
      {0x8000, 0xC000, {10, 19, 28, 37, 44, 63}},
      {0x0001, 0x8000, {0, 5, 10, 16, 20, 31}},   // no contrast term: halved
      {0x0000, 0x8000, {0, 5, 10, 16, 20, 31}},
  };
  for (const Case& c : cases) EXPECT_EQ(adjust(v, c.contrast, c.brightness), c.expected) << std::hex << c.contrast << " " << c.brightness;
  // In the modes that hold EGA levels the cap is 3.
  viewer_state().palette_limit = 3;
  EXPECT_EQ(adjust({0, 1, 2, 3}, 0x8000, 0x8000), (std::vector<uint8_t>{0, 1, 2, 3}));
}

// These helpers work on their arguments alone, so no ViewerPc is set up.
TEST(PaletteArithmetic, TheHelpersNeverTrap) {
  EXPECT_EQ(mul_high(0x8000, 0x8000), 0x4000);
  EXPECT_EQ(mul_div(10, 10, 0), 0);            // no divisor
  EXPECT_EQ(mul_div(0xFFFF, 0xFFFF, 1), 0);    // the quotient does not fit
  EXPECT_EQ(mul_div(0, 5, 3), 0);
  // The product, 90000, is already past 16 bits, so this fails if the multiplication is narrowed.
  EXPECT_EQ(mul_div(300, 300, 7), 12857);
  EXPECT_EQ(contrast_curve(40, 0x8000), 40);
  EXPECT_EQ(contrast_curve(0, 0x4000), 0);
  EXPECT_EQ(contrast_curve(10, 1), 0);         // 2 x 10 x 1 / 65536 is 0
}

TEST(PaletteKeys, StepsAndTheirLimits) {
  ViewerPc pc;
  AdjustState& a = adjust_state();
  struct Case {
    uint16_t key;
    uint16_t contrast, brightness, step;      // before
    uint16_t contrast_after, brightness_after, step_after;
  };
  // The rows sit on both sides of each limit: FEFFh + 100h just reaches FFFFh and is taken, while
  // FF00h + 100h would be 10000h and is refused. The digit rows set the step to a power of two, so
  // '5' gives 32.
  const Case cases[] = {
      {'5', 0x8000, 0x8000, 0x100, 0x8000, 0x8000, 32},
      {'0', 0x8000, 0x8000, 0x100, 0x8000, 0x8000, 1},
      {'9', 0x8000, 0x8000, 0x100, 0x8000, 0x8000, 512},
      {'*', 0x1234, 0x4321, 0x100, 0x8000, 0x8000, 0x100},
      {'+', 0x8000, 0x8000, 0x100, 0x7F00, 0x8000, 0x100},
      {'+', 0x0100, 0x8000, 0x100, 0x0000, 0x8000, 0x100},   // down to 0
      {'+', 0x00FF, 0x8000, 0x100, 0x00FF, 0x8000, 0x100},   // not below 0
      {'-', 0xFF00, 0x8000, 0x100, 0xFF00, 0x8000, 0x100},   // FFFFh - step + 1: stays
      {'-', 0xFEFF, 0x8000, 0x100, 0xFFFF, 0x8000, 0x100},
      {kKeyIns, 0x8000, 0xFF01, 0x100, 0x8000, 0xFF01, 0x100},
      {kKeyIns, 0x8000, 0x8000, 0x100, 0x8000, 0x8100, 0x100},
      {kKeyDel, 0x8000, 0x0100, 0x100, 0x8000, 0x0001, 0x100},  // 0 becomes 1
      {kKeyDel, 0x8000, 0x00FF, 0x100, 0x8000, 0x00FF, 0x100},
      {kKeyHome, 0x8000, 0x8000, 0x100, 0x8000, 0x8000, 0x100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    // All three fields are set afresh, so no row depends on the one before it.
    a.contrast_value = c.contrast;
    a.brightness_value = c.brightness;
    a.adjust_step = c.step;
    // Home is the one key in the table that palette_key does not handle; its row also shows that
    // such a key leaves the state alone.
    EXPECT_EQ(palette_key(c.key), c.key == kKeyHome ? 0 : 1);
    EXPECT_EQ(a.contrast_value, c.contrast_after);
    EXPECT_EQ(a.brightness_value, c.brightness_after);
    EXPECT_EQ(a.adjust_step, c.step_after);
  }
  EXPECT_EQ(lower_key('W'), 'w');
  // The low byte of kKeyDel (153h) is the code of 'S', so this would fail if only that byte were
  // compared.
  EXPECT_EQ(lower_key(kKeyDel), kKeyDel);
  EXPECT_EQ(lower_key('*'), '*');
}

}  // namespace
}  // namespace vumex
