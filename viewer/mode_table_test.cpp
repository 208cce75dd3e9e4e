/*
 * Checks how a mode letter becomes screen geometry, line addresses and pixel constants, and how
 * pictures and BIOS mode bytes lead back to a letter. A case builds a ViewerPc for one adapter,
 * calls the code under test and reads the result from the shared mode, draw, plane and console
 * state. The machine has to exist first, because the choices depend on its adapter and on BIOS
 * data in its memory. Expected addresses are worked out by hand from the bytes in a line and the
 * number of interleaved banks.
 */
#include "viewer/mode_table.h"

#include <gtest/gtest.h>

#include <vector>

#include "viewer/console.h"
#include "viewer/draw_state.h"
#include "viewer/hardware.h"
#include "viewer/mode_setup.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {

// Both operators stand in vumex itself, not in the unnamed namespace below, because gtest finds
// them by argument-dependent lookup, which does not look into an unnamed namespace.
bool operator==(const LineAddress& a, const LineAddress& b) { return a.offset == b.offset && a.bank == b.bank; }
// Prints offset and bank in hex, so the second CGA line reads 2000/0 in a failure message.
std::ostream& operator<<(std::ostream& o, const LineAddress& a) { return o << std::hex << a.offset << "/" << a.bank; }

namespace {

using testing::run_to_exit;
using testing::ViewerPc;

// Entry of screen line `from_top` (0 = the top line).
LineAddress from_top(int from_top) { return line_address(uint16_t(draw_state().scr_top - from_top)); }

// Table entries count from the bottom, so from_top turns them round: with 200 lines scr_top is
// 199, and the top line is entry 199.
TEST(LineTable, TheExamplesOfEachLayout) {
  {
    ViewerPc pc({.machine = "cga"});
    select_mode('C');
    EXPECT_EQ(current_mode().line_count, 200);
    EXPECT_EQ(from_top(0), (LineAddress{0x0000, 0}));
    EXPECT_EQ(from_top(1), (LineAddress{0x2000, 0}));
    EXPECT_EQ(from_top(2), (LineAddress{0x0050, 0}));
    EXPECT_EQ(from_top(3), (LineAddress{0x2050, 0}));
    // The frame ends with the last line of the second bank: 2000h + 100 * 80 = 16192.
    EXPECT_EQ(current_mode().screen_bytes, 16192);
    EXPECT_EQ(line_address(0), (LineAddress{0x2000 + 99 * 80, 0}));  // the bottom line is entry 0
  }
  {
    ViewerPc pc({.machine = "hercules"});
    select_mode('H');
    // Four banks 2000h apart with 90-byte lines: the fifth line is the second one of bank 0, at
    // 5Ah.
    const uint16_t expected[] = {0x0000, 0x2000, 0x4000, 0x6000, 0x005A};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(from_top(i).offset, expected[i]);
    // 348 lines over four banks make 87 in each, so the end is 3 * 8192 + 87 * 90 = 32406.
    EXPECT_EQ(current_mode().screen_bytes, 32406);
  }
  for (const char* machine : {"orchid", "video7"}) {
    // 64 KB banks.
    ViewerPc pc({.machine = machine});
    select_mode('S');
    EXPECT_EQ(from_top(102), (LineAddress{0xFF00, 0})) << machine;
    EXPECT_EQ(from_top(103), (LineAddress{0x0180, 1})) << machine;
    // 640 * 480 = 307200 bytes do not fit the 16-bit field, so 0 marks a frame of several banks.
    EXPECT_EQ(current_mode().screen_bytes, 0);
  }
  {
    // Paradise, a frame over 64 KB: 4 KB units, every line within 4 KB of its window.
    ViewerPc pc({.machine = "paradise"});
    select_mode('S');
    // The same linear address FF00h, split in 4 KB units, is 15 * 1000h + F00h.
    EXPECT_EQ(from_top(102), (LineAddress{0x0F00, 15}));
    EXPECT_EQ(from_top(103), (LineAddress{0x0180, 16}));
    EXPECT_EQ(current_mode().screen_bytes, 0);
    for (uint16_t y = 0; y < 480; ++y) EXPECT_LT(line_address(y).offset, 0x1000);
    // A frame that fits 64 KB keeps 64 KB units there too.
    select_mode('L');
    // The last line starts at 63680, still below 64 KB, so its bank stays 0.
    EXPECT_EQ(from_top(199), (LineAddress{199 * 320, 0}));
    EXPECT_EQ(current_mode().screen_bytes, 64000);
  }
  {
    ViewerPc pc;
    // Unchained, four neighbouring pixels share one address across the planes, so a line of 360
    // takes 90 bytes.
    select_mode('W');
    EXPECT_EQ(from_top(0).offset, 0);
    EXPECT_EQ(from_top(1).offset, 90);
    EXPECT_EQ(from_top(2).offset, 180);
    EXPECT_EQ(current_mode().screen_bytes, 480 * 90);
  }
}

TEST(LineTable, ScreenBytesOfTheFourBankLayouts) {
  ViewerPc pc;
  for (uint16_t letter : {'K', 'B', 'I'}) {
    select_mode(letter);
    const uint16_t expected = letter == 'I' ? 16192 : 32576;
    EXPECT_EQ(current_mode().screen_bytes, expected) << char(letter);
  }
}

TEST(LineTable, RebuildingWithNoSizesGivesTheSameTable) {
  ViewerPc pc;
  select_mode('M');
  // Copied to host memory, because the rebuild gives back the block this view points into.
  std::vector<LineAddress> first(line_address_table(), line_address_table() + current_mode().line_count);
  const uint16_t free_before = near_free_space();
  build_line_table(0, 0);
  std::vector<LineAddress> again(line_address_table(), line_address_table() + current_mode().line_count);
  ASSERT_EQ(first.size(), again.size());
  for (size_t i = 0; i < first.size(); ++i) EXPECT_EQ(first[i], again[i]) << i;
  // Equal free space shows that a rebuild does not use up the near heap, however often a mode is
  // selected.
  EXPECT_EQ(near_free_space(), free_before);  // the old table was given back
}

TEST(LineTable, AHeightAbove16383TakesTheAllocationFailure) {
  const testing::ExitRun r = run_to_exit({}, 1, [](ViewerPc&) {
    select_mode('L');
    // An entry is 4 bytes, so 20000 lines ask for 80000, more than a 16-bit size can hold; 16383
    // lines, 65532 bytes, are the most.
    build_line_table(640, 20000);
  });
  // Finding the text at position 0 compares only the start of the message, which goes on after the
  // two spaces.
  EXPECT_EQ(r.out.rfind("Internal Memory allocation overflow, 80000 bytes requested,  ", 0), 0u) << r.out;
}

TEST(SelectMode, HeightsFromTheBios) {
  {
    ViewerPc pc;
    select_mode('R');  // 25 rows of 16 lines (the text mode at start)
    EXPECT_EQ(draw_state().scr_top + 1, 400);
    // Byte 40:85 is the character height and 40:84 the text rows minus one, so 25 rows of 14 lines
    // now give 350.
    pc::poke8(0x40, 0x85, 14);
    select_mode('R');
    EXPECT_EQ(draw_state().scr_top + 1, 350);
    // A rows byte of 0 gives a height of 25, not (0 + 1) * 14.
    pc::poke8(0x40, 0x84, 0);
    select_mode('R');
    EXPECT_EQ(draw_state().scr_top + 1, 25);
  }
  for (const char* machine : {"vga", "ega"}) {
    ViewerPc pc({.machine = machine});
    // The BIOS mode is set first, since select_mode takes the row count from what the BIOS has
    // stored.
    set_video_mode_by_letter('3');
    select_mode('3');
    const int rows = std::string(machine) == "vga" ? 50 : 43;
    EXPECT_EQ(current_mode().line_count, rows) << machine;
    // A text cell is a character and an attribute byte, so 80 columns are 160 bytes wide.
    EXPECT_EQ(draw_state().scr_right + 1, 160);
    EXPECT_EQ(console_state().bottom_row, rows - 1);
    EXPECT_EQ(console_state().right_column, 79);
    EXPECT_EQ(mode_letter_from_bios(), '3');
  }
}

TEST(SelectMode, ThePcjrsScreenIsItsCpuPage) {
  ViewerPc pc({.machine = "pcjr", .memory_kb = 128});
  set_video_mode_by_letter('B');
  select_mode('B');
  // Bits 3-5 of the page byte number a 16 KB page, 400h paragraphs; as the bits already stand
  // three places up, the factor is 80h. Page 6 would be 30h * 80h = 1800h.
  const uint16_t page = uint16_t((pc::peek8(0x40, 0x8A) & 0x38) * 0x80);
  // Were the page at B800h, the checks below could not tell it from a fixed segment.
  EXPECT_NE(page, 0xB800);
  EXPECT_EQ(plane_state().video_segment, page);
  EXPECT_EQ(plane_state().base_video_segment, page);
}

TEST(SelectMode, PixelValuesAndTheStateItResets) {
  ViewerPc pc({.machine = "ega"});
  struct Case {
    uint16_t letter;
    uint8_t colour_mask, bits_shift, pixels_per_byte, ppb_shift;
    uint16_t ppb_mask, ppb_round_mask;
    uint8_t organisation;
  } cases[] = {
      {'L', 255, 3, 1, 0, 0, 0xFFFF, kLinear},      {'G', 15, 0, 8, 3, 7, 0xFFF8, kEgaPlanes},
      {'F', 3, 0, 8, 3, 7, 0xFFF8, kEgaPlanes},     {'A', 3, 1, 4, 2, 3, 0xFFFC, kLinear},
      {'I', 15, 1, 4, 2, 3, 0xFFFC, kCgaPlanes},    {'B', 15, 2, 2, 1, 1, 0xFFFE, kLinear},
      {'1', 15, 3, 1, 0, 0, 0xFFFF, kLinear},       {'N', 15, 0, 8, 3, 7, 0xFFF8, kIncolorPlanes},
  };
  for (const Case& c : cases) {
    // These three are set to other values before each selection, so that the checks below prove
    // the reset.
    draw_state().raster_op = 1;
    console_state().origin_x = 5;
    set_output_routine(OutputRoutine::dos_write);
    select_mode(c.letter);
    const CurrentMode& m = current_mode();
    EXPECT_EQ(m.current_mode_letter, c.letter);
    EXPECT_EQ(m.colour_mask, c.colour_mask) << char(c.letter);
    EXPECT_EQ(m.bits_shift, c.bits_shift) << char(c.letter);
    EXPECT_EQ(m.pixels_per_byte, c.pixels_per_byte) << char(c.letter);
    EXPECT_EQ(m.ppb_shift, c.ppb_shift) << char(c.letter);
    EXPECT_EQ(m.ppb_mask, c.ppb_mask) << char(c.letter);
    EXPECT_EQ(m.ppb_round_mask, c.ppb_round_mask) << char(c.letter);
    EXPECT_EQ(plane_state().organisation, c.organisation) << char(c.letter);
    EXPECT_EQ(plane_state().current_plane, 0);
    EXPECT_EQ(plane_state().last_plane, m.mode_planes_minus_1);
    EXPECT_EQ(draw_state().raster_op, 0);
    EXPECT_EQ(draw_state().draw_colour, 1);
    EXPECT_EQ(console_state().origin_x, 0);
    // Text modes start in light grey, 7; graphics modes start in their highest colour.
    EXPECT_EQ(console_state().fore_colour, is_text_letter(c.letter) ? 7 : c.colour_mask);
    EXPECT_EQ(output_routine(), OutputRoutine::console_write);
  }
  // An invalid letter changes nothing.
  select_mode('X');
  // N is left from the last case, and X is the first letter past the graphics modes.
  EXPECT_EQ(current_mode().current_mode_letter, 'N');
}

TEST(ModeTable, HelpDescriptionsLieInTheDataSegment) {
  ViewerPc pc;
  const uint16_t w = mode_description('W');
  ASSERT_NE(w, 0);
  // The length counts the closing NUL: 21 characters and one more.
  EXPECT_STREQ(reinterpret_cast<const char*>(near_bytes(w, 22)), "VGA 360x480 256 color");
  EXPECT_STREQ(reinterpret_cast<const char*>(near_bytes(mode_description('3'), 35)), "EGA 80x43, VGA 80x50 16 color text");
  EXPECT_EQ(mode_description('X'), 0);
  // Lower case is not folded, so a is no mode letter.
  EXPECT_EQ(mode_description('a'), 0);
}

TEST(ModeChoice, ByBitsAndPlanesOnEachMachine) {
  struct Case {
    const char* machine;
    uint8_t bits, planes_minus_1;
    uint16_t letter;
  } cases[] = {
      {"vga", 1, 0, 'O'},   {"ega", 1, 0, 'E'},      {"hercules", 1, 0, 'H'}, {"cga", 1, 0, 'C'},  {"none", 1, 0, 0},
      {"ega", 1, 1, 'F'},   {"cga", 1, 1, 0},        {"vga", 1, 3, 'M'},      {"ega", 1, 3, 'G'},  {"ega64", 1, 3, 'D'},
      {"cga", 2, 0, 'A'},   {"cga", 2, 1, 0},        {"ega", 4, 0, 0},        {"cga", 4, 0, 0},    {"vga", 8, 0, 'L'},
      {"ega", 8, 0, 0},     {"cga", 8, 0, 'L'},      {"vga", 3, 0, 0},        {"hercules", 1, 3, 0},
  };
  for (const Case& c : cases) {
    ViewerPc pc({.machine = c.machine});
    // Letter 0 means that no mode suits. Four planes give G on ega but D on ega64, as 640x350
    // needs 112000 bytes and 640x200 only 64000.
    EXPECT_EQ(choose_mode_for_picture(c.bits, c.planes_minus_1), c.letter)
        << c.machine << " " << int(c.bits) << "/" << int(c.planes_minus_1);
  }
}

TEST(ModeChoice, LettersOfTheBiosModes) {
  struct Case {
    const char* machine;
    uint8_t bios_mode;
    uint16_t letter;
  } cases[] = {
      {"vga", 0x00, '0'},      {"vga", 0x01, '0'},      {"vga", 0x03, '1'},  {"vga", 0x04, 'A'},  {"vga", 0x06, 'C'},
      {"hercules", 0x06, 'H'}, {"vga", 0x07, '2'},      {"vga", 0x09, 'B'},  {"vga", 0x0D, 'J'},  {"vga", 0x0E, 'D'},
      {"vga", 0x0F, 'E'},      {"ega64", 0x10, 'F'},    {"ega", 0x10, 'G'},  {"vga", 0x11, 'O'},  {"vga", 0x12, 'M'},
      {"vga", 0x13, 'L'},      {"vga", 0x40, 'K'},      {"vga", 0x74, 'K'},  {"vga", 0x08, kNoModeLetter},
      {"vga", 0x66, kNoModeLetter}, {"paradise", 0x5F, 'S'}, {"paradise", 0x59, 'P'}, {"paradise", 0x13, 'L'},
      {"orchid", 0x2E, 'S'},   {"orchid", 0x29, 'Q'},   {"vga", 0x93, 'L'},    {"video7", 0x66, 'R'},
      {"v7chip", 0x66, 'P'},   {"video7", 0x63, 'U'},   {"v7chip", 0x63, kNoModeLetter},
  };
  for (const Case& c : cases) {
    ViewerPc pc({.machine = c.machine});
    // The same byte can mean different modes: 66h is R on video7, P on v7chip and nothing on a
    // plain VGA, so the adapter is detected before the lookup.
    detect_hardware();
    // Only the BIOS's mode byte is written; no mode is set. Its top bit is ignored, so 93h reads
    // as 13h and gives L.
    pc::poke8(0x40, 0x49, c.bios_mode);
    EXPECT_EQ(mode_letter_from_bios(), c.letter) << c.machine << " " << int(c.bios_mode);
  }
}

}  // namespace
}  // namespace vumex
