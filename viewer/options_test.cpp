/*
 * Checks the option parser on near copies of short texts and the mode switch on a modelled PC,
 * whose trace shows which interrupts were called. The cases run from single numbers through whole
 * video options to set_picture_mode.
 */
#include "viewer/options.h"

#include <gtest/gtest.h>

#include "viewer/draw_state.h"
#include "viewer/load_picture.h"
#include "viewer/mode_table.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::near_copy;
using testing::ViewerPc;

TEST(OptionNumbers, DecimalThenHexadecimalWithEveryLetterCounting) {
  ViewerPc pc;
  struct Case {
    const char* text;
    int16_t value;
  };
  // "12,30" has to stop at the comma, because parse_video_option passes the rest of its text along
  // with each field. 70000 wraps at 16 bits to 4464.
  const Case cases[] = {
      {"20", 20},     {"+30", 30},     {"-5", -5},      {"0x29", 0x29},  {"x29", 0x29}, {"1x29", 1},
      {"0xg", 16},    {"0xz", 35},     {"5X10", 0x510}, {"12,30", 12},   {"", 0},       {"abc", 0},
      {"70000", int16_t(70000 - 65536)}, {"0x13", 0x13}, {"0X1F", 0x1F},
  };
  for (const Case& c : cases) EXPECT_EQ(parse_option_number(near_copy(c.text)), c.value) << c.text;
}

TEST(OptionNumbers, TheVideoOptionsFieldsAndTheVideo7Rule) {
  ViewerPc pc;
  VideoOption o{};
  EXPECT_EQ(parse_video_option(near_copy("m,800,600,0x29"), o), 'M');
  EXPECT_EQ(o.xsize, 800);
  EXPECT_EQ(o.ysize, 600);
  EXPECT_EQ(o.vnum, 0x29);
  EXPECT_EQ(o.bx, 0);
  // The same o is used again, so xsize going from 800 to 0 shows that old fields are cleared.
  EXPECT_EQ(parse_video_option(near_copy("l,,,0x13"), o), 'L');
  EXPECT_EQ(o.xsize, 0);
  EXPECT_EQ(o.vnum, 0x13);
  EXPECT_EQ(parse_video_option(near_copy("s,1,2,3,4,5,6,7"), o), 'S');  // six fields at most
  EXPECT_EQ(o.dx, 6);
  EXPECT_EQ(parse_video_option(near_copy("a"), o), 'A');
  EXPECT_EQ(o.vnum, 0);
  EXPECT_EQ(parse_video_option(near_copy("3,,,,7"), o), '3');
  EXPECT_EQ(o.bx, 7);

  ViewerPc video7({.machine = "video7"});
  EXPECT_EQ(parse_video_option(near_copy("l,,,0x67"), o), 'L');
  EXPECT_EQ(o.vnum, 0x6F05);
  EXPECT_EQ(o.bx, 0x67);
  EXPECT_EQ(parse_video_option(near_copy("l,,,0x67,0x12"), o), 'L');  // BX given: no rule
  EXPECT_EQ(o.vnum, 0x67);
}

TEST(PictureMode, SizesWithoutAModeNumberSetNoMode) {
  ViewerPc pc;
  ViewerState& v = viewer_state();
  v.video_option = {640, 400, 0, 0, 0, 0};
  suggested_mode() = 'L';
  // Only the trace from here on counts, so that earlier mode calls cannot spoil the search.
  const size_t before = pc.trace().size();
  EXPECT_EQ(set_picture_mode(), 1);
  EXPECT_EQ(pc.trace().find("int 10 ax=0013", before), std::string::npos);
  EXPECT_EQ(current_mode().current_mode_letter, 'L');
  // Edges are the last pixel numbers, so 640 by 400 gives 639 and 399.
  EXPECT_EQ(draw_state().scr_right, 639);
  EXPECT_EQ(draw_state().scr_top, 399);
  EXPECT_EQ(v.palette_limit, 63);
  EXPECT_EQ(set_picture_mode(), 0);  // already current
  v.video_option = {};
  suggested_mode() = 'G';
  EXPECT_EQ(set_picture_mode(), 1);
  EXPECT_EQ(v.palette_limit, 3);  // G holds its palette as EGA levels
}

}  // namespace
}  // namespace vumex
