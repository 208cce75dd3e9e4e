/*
 * Tests the return to the start-up screen and the blit that draws it. Results are read back from
 * simulated video memory, the BIOS data area and the trace of interrupts, not from the viewer's
 * own records alone.
 */
#include "viewer/start_screen.h"

#include <gtest/gtest.h>

#include "viewer/blit.h"
#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::ViewerPc;

// A cell is two bytes, so the word holds the attribute in its high byte and the character in its
// low byte.
uint16_t cell(int column, int row) { return pc::peek16(0xB800, uint16_t((row * 80 + column) * 2)); }

// The start-up text screen as a picture: 160 x 25 bytes, bottom row first.
uint16_t saved_screen() {
  const uint16_t picture = picture_create(160, 25, 8, 0);
  const Picture p = picture_record(picture);
  // Even bytes are letters that advance by one per column and per row; odd bytes are the attribute
  // 1Fh. Every cell's expected value can thus be worked out from its position.
  for (uint16_t row = 0; row < 25; ++row)
    for (uint16_t x = 0; x < 160; ++x)
      pc::poke8(p.buffer_segment, uint16_t(row * 160 + x), uint8_t(x & 1 ? 0x1F : 'a' + (row + x / 2) % 26));
  return picture;
}

TEST(StartScreen, NothingBeforeTheStartIsKnown) {
  ViewerPc pc;
  // Searching from this point leaves out the video calls made while the machine was set up.
  const size_t before = pc.trace().size();
  restore_start_screen();
  EXPECT_EQ(pc.trace().find("int 10", before), std::string::npos);
  viewer_state().start_mode_letter = kNoStartLetter;
  set_output_routine(OutputRoutine::console_write);
  restore_start_screen();
  EXPECT_EQ(output_routine(), OutputRoutine::dos_write);
  EXPECT_EQ(pc.trace().find("int 10", before), std::string::npos);
}

TEST(StartScreen, TheModeTextCursorAndOutputComeBack) {
  ViewerPc pc;
  ViewerState& v = viewer_state();
  v.start_mode_letter = '1';
  v.start_screen = saved_screen();
  v.start_cursor[0] = 12;  // column
  v.start_cursor[1] = 20;  // row
  v.start_cursor[2] = 7;   // end line
  v.start_cursor[3] = 6;   // start line
  set_video_mode_by_letter('L');
  select_mode('L');
  for (int i = 0; i < 2; ++i) {
    restore_start_screen();  // twice: the second time there is no screen to draw again
    // The BIOS keeps the number of the current video mode at 0040:0049.
    EXPECT_EQ(pc::peek8(0x40, 0x49), 3);
    EXPECT_EQ(current_mode().current_mode_letter, '1');
    EXPECT_EQ(v.start_screen, 0);
    EXPECT_EQ(output_routine(), OutputRoutine::dos_write);
    const BiosCursor c = read_bios_cursor(0);
    EXPECT_EQ(c.column, 12);
    EXPECT_EQ(c.row, 20);
    EXPECT_EQ(c.start_line, 6);
    EXPECT_EQ(c.end_line, 7);
    // The picture's bottom line is the screen's bottom row.
    EXPECT_EQ(cell(0, 24), 0x1F00 | 'a');
    EXPECT_EQ(cell(3, 24), 0x1F00 | 'd');
    // The top screen row is picture row 24, so column 0 holds 'y' and column 79 holds letter (24 +
    // 79) % 26 = 25, 'z'.
    EXPECT_EQ(cell(0, 0), 0x1F00 | ('a' + 24));
    EXPECT_EQ(cell(79, 0), 0x1F00 | ('a' + (24 + 79) % 26));
  }
}

TEST(Blit, ReplaceAndExclusiveOrAtThePen) {
  ViewerPc pc({.machine = "cga"});
  set_video_mode_by_letter('C');
  select_mode('C');
  uint16_t picture = picture_create(16, 2, 1, 0);  // 2 bytes a line
  const Picture p = picture_record(picture);
  const uint8_t bytes[4] = {0xF0, 0x0F, 0xAA, 0x55};
  for (uint16_t i = 0; i < 4; ++i) pc::poke8(p.buffer_segment, i, bytes[i]);
  move_to(8, 10);  // byte column 1, screen lines 10 and 11 from the bottom
  blit_picture(picture);
  // line_address counts lines from the bottom and hides how the mode spreads them over video
  // memory.
  auto screen = [](int x, int y) { return pc::peek8(0xB800, uint16_t(line_address(uint16_t(y)).offset + x)); };
  EXPECT_EQ(screen(1, 10), 0xF0);
  EXPECT_EQ(screen(2, 10), 0x0F);
  EXPECT_EQ(screen(1, 11), 0xAA);
  EXPECT_EQ(screen(2, 11), 0x55);
  // Drawing the same bytes again with exclusive or has to cancel them to 0.
  draw_state().raster_op = 1;
  blit_picture(picture);
  EXPECT_EQ(screen(1, 10), 0);
  EXPECT_EQ(screen(2, 11), 0);
  // A null picture is a permitted argument; the call only has to return.
  blit_picture(0);
}

TEST(Blit, OnePlaneIntoEveryPlaneOfAPlanarMode) {
  ViewerPc pc({.machine = "ega"});
  set_video_mode_by_letter('G');
  select_mode('G');
  uint16_t picture = picture_create(8, 1, 1, 0);
  pc::poke8(picture_record(picture).buffer_segment, 0, 0x81);
  move_to(0, 0);
  blit_picture(picture);
  // The one plane is written to all four at once, which leaves no single plane current.
  EXPECT_EQ(plane_state().current_plane, kNoPlane);
  const uint16_t bottom = line_address(0).offset;
  for (uint8_t plane = 0; plane < 4; ++plane) {
    // Graphics register 4 selects the plane that reads return, so each plane's copy can be checked
    // separately.
    pc::out8(0x3CE, 4);
    pc::out8(0x3CF, plane);
    EXPECT_EQ(pc::peek8(0xA000, bottom), 0x81) << int(plane);
  }
}

}  // namespace
}  // namespace vumex
