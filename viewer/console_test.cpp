/*
 * Checks the console on simulated PCs: the tests build a ViewerPc and, except for the BIOS cursor
 * calls, select a mode by its letter, write bytes and compare the cursor, video memory, port
 * traffic or rendered picture. Text tests read cells directly; graphics tests compare pixels with
 * glyphs read from the ROM address that the font uses. Selecting the mode comes first, since the
 * window and output routine asserted here follow from it.
 */
#include "viewer/console.h"

#include "platform/video/display.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "viewer/draw_state.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::near_copy;
using testing::ViewerPc;

void write(const std::string& bytes) {
  const uint16_t text = near_copy(bytes);
  EXPECT_EQ(console_write(1, text, uint16_t(bytes.size())), bytes.size());
  near_free(text);
}

void use_mode(uint16_t letter) {
  set_video_mode_by_letter(letter);
  select_mode(letter);
}

// Holds for 80-column colour text only; the low byte is the character, the high byte the
// attribute.
uint16_t text_cell(int column, int row) { return pc::peek16(0xB800, uint16_t((row * 80 + column) * 2)); }

struct Cursor {
  int column, row;
  friend bool operator==(const Cursor&, const Cursor&) = default;
};
Cursor cursor() { return {console_state().cursor_column, console_state().cursor_row}; }

TEST(Console, ControlCodesInTheTextWindow) {
  ViewerPc pc;
  use_mode('1');
  EXPECT_EQ(output_routine(), OutputRoutine::console_write);
  ConsoleState& c = console_state();
  EXPECT_EQ(c.right_column, 79);
  EXPECT_EQ(c.bottom_row, 24);
  struct Case {
    Cursor from;
    std::string bytes;
    Cursor to;
  } cases[] = {
      {{10, 24}, "\n", {0, 24}},   // LF on the bottom row: nothing scrolls
      {{10, 3}, "\n", {0, 4}},
      {{10, 3}, "\r", {0, 3}},
      {{0, 0}, "\b", {79, 0}},     // BS at the top-left cell
      {{0, 5}, "\b", {79, 4}},
      {{7, 5}, "\b", {6, 5}},
      {{3, 1}, "\t", {8, 1}},
      {{8, 1}, "\t", {16, 1}},
      {{78, 1}, "\t", {80, 1}},    // past the right column
      {{78, 1}, "\tx", {0, 2}},    // that cell is not drawn; the cursor wraps
      {{79, 24}, "y", {0, 0}},     // the bottom-right cell, then the top-left
  };
  for (const Case& k : cases) {
    // set_text_cursor takes the row first, while Cursor holds the column first.
    set_text_cursor(uint8_t(k.from.row), uint8_t(k.from.column));
    write(k.bytes);
    EXPECT_EQ(cursor(), k.to) << k.bytes << " from " << k.from.column << "," << k.from.row;
  }
  EXPECT_EQ(text_cell(79, 24) & 0xFF, 'y');
  EXPECT_NE(text_cell(0, 2) & 0xFF, 'x');  // the start of the next row was left alone
  EXPECT_EQ(console_write(1, near_copy("z"), 0), 0);
}

TEST(Console, TextCellsTakeTheAttributeAndFFhIsASpace) {
  ViewerPc pc;
  use_mode('1');
  console_state().fore_colour = 0x0E;
  console_state().back_colour = 0x01;
  set_text_cursor(2, 5);
  // FFh is not below the glyph count of 255 and turns into a space; 01h is no control code here
  // and is drawn. The attribute is 1 << 4 | 0Eh, or 1Eh.
  write("A\xFF\x01");
  EXPECT_EQ(text_cell(5, 2), 0x1E41);
  EXPECT_EQ(text_cell(6, 2), 0x1E20);
  EXPECT_EQ(text_cell(7, 2), 0x1E01);
}

TEST(Console, OtherHandlesGoToDos) {
  ViewerPc pc;
  use_mode('1');
  const uint16_t text = near_copy("to dos");
  // Handle 2 leaves the cursor alone, and the trace below must show DOS function 40h with that
  // handle and 6 bytes.
  EXPECT_EQ(console_write(2, text, 6), 6);
  EXPECT_EQ(cursor(), (Cursor{0, 0}));
  EXPECT_EQ(console_write(0x8001, text, 6), 6);  // bit 15 does not count: handle 1
  EXPECT_EQ(cursor(), (Cursor{6, 0}));
  EXPECT_NE(pc.trace().find("int 21 ax=4000 bx=0002 cx=0006"), std::string::npos);
}

TEST(Console, ColourTextWaitsForTheRetraceWithoutNoSnow) {
  for (pc::DisplayCard card : {pc::DisplayCard::cga, pc::DisplayCard::vga}) {
    ViewerPc pc({.card = card});
    use_mode('1');
    testing::PortSpy spy(*pc.m, 0x3DA, 0x3DA);
    write("0123456789");
    // Each wait ends where the status bit is first seen set after being clear.
    size_t starts = 0;
    // Starts as set so that a bit already set at the first read is not taken for an edge. Ten
    // characters must give ten edges on the CGA and none on the VGA.
    bool was_set = true;
    for (const testing::PortSpy::Access& a : spy.accesses) {
      const bool set = a.value & 0x01;
      if (set && !was_set) ++starts;
      was_set = set;
    }
    EXPECT_EQ(starts, card == pc::DisplayCard::cga ? 10u : 0u) << pc::card_name(card);
  }
}

// The ROM's 8x8 glyph of a character.
std::vector<uint8_t> rom_glyph(uint8_t c) {
  std::vector<uint8_t> g(8);
  // Eight bytes per character: W is code 87, so its glyph starts at FA6Eh + 2B8h = FD26h.
  for (int i = 0; i < 8; ++i) g[size_t(i)] = pc::peek8(0xF000, uint16_t(0xFA6E + c * 8 + i));
  return g;
}

// The byte of video memory at line y (from the top) and byte x of the current mode.
uint8_t screen_byte(int x, int y, int plane = 0) {
  const LineAddress a = line_address(uint16_t(draw_state().scr_top - y));
  if (plane_state().organisation == kEgaPlanes) {
    // Graphics controller register 4 chooses the plane that processor reads come from.
    pc::out8(0x3CE, 4);
    pc::out8(0x3CF, uint8_t(plane));
  }
  return pc::peek8(plane_state().base_video_segment, uint16_t(a.offset + x));
}

TEST(Console, GlyphsInGraphicsModesAreTheRomFontsPixels) {
  struct Case {
    uint16_t letter;
    pc::DisplayCard card;
  } cases[] = {{'C', pc::DisplayCard::cga}, {'A', pc::DisplayCard::cga}, {'L', pc::DisplayCard::vga},
               {'G', pc::DisplayCard::ega}};
  for (const Case& k : cases) {
    SCOPED_TRACE(char(k.letter));
    ViewerPc pc({.card = k.card});
    use_mode(k.letter);
    const CurrentMode& m = current_mode();
    set_text_cursor(3, 5);
    // In G, 5 on 1 makes draw_glyph_cell take its single pass, as 5 contains all bits of 1; the
    // other modes draw colour_mask on 0.
    console_state().fore_colour = k.letter == 'G' ? 5 : m.colour_mask;
    console_state().back_colour = k.letter == 'G' ? 1 : 0;
    write("W");
    const std::vector<uint8_t> glyph = rom_glyph('W');
    // Column 5 starts at pixel 40: byte 5 at 1 bit per pixel, 10 at 2, 40 at 8.
    const int first_byte = 5 * 8 * m.mode_bits / 8;
    for (int line = 0; line < 8; ++line) {
      const int y = 3 * 8 + line;
      for (int x = 0; x < 8; ++x) {
        const bool set = glyph[size_t(line)] & (0x80 >> x);
        if (k.letter == 'G') {
          // Colour 5 on 1 in one pass: plane 0 always set, plane 2 the glyph, 1 and 3 clear.
          const uint8_t bit = uint8_t(0x80 >> x);
          EXPECT_EQ(screen_byte(first_byte, y, 0) & bit, bit);
          EXPECT_EQ(screen_byte(first_byte, y, 2) & bit, set ? bit : 0);
          EXPECT_EQ(screen_byte(first_byte, y, 1) & bit, 0);
          EXPECT_EQ(screen_byte(first_byte, y, 3) & bit, 0);
          continue;
        }
        const int bit = x * m.mode_bits;
        const uint8_t byte = screen_byte(first_byte + bit / 8, y);
        // The leftmost pixel is in the highest bits: at 2 bits, pixel 5 starts at bit 10, so it is
        // in the second byte, shifted down by 4.
        const int value = (byte >> (8 - m.mode_bits - bit % 8)) & m.pixel_mask;
        EXPECT_EQ(value, set ? m.colour_mask & m.pixel_mask : 0) << x << "," << line;
      }
    }
    // The single pass leaves no plane selected; the loop over planes ends with plane 0 again.
    EXPECT_EQ(plane_state().current_plane, k.letter == 'G' ? kNoPlane : 0);
  }
}

// The glyph as the display shows it, in every memory organisation: its set pixels in one
// colour, the others in another.
TEST(Console, GlyphsShowInEveryOrganisation) {
  struct Case {
    const char* machine;
    uint16_t letter;
  } cases[] = {
      {"cga", 'C'},        {"cga", 'A'},          {"pcjr", 'B'},    {"plantronics", 'I'}, {"ega64", 'F'},
      {"ega", 'E'},        {"vga", 'M'},          {"vga", 'L'},     {"hercules", 'H'},    {"incolor", 'N'},
      {"att", 'K'},        {"orchid", 'S'},       {"video7", 'T'},  {"video7", 'V'},      {"paradise", 'S'},
      {"vga", 'J'},        {"vga", 'D'},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.machine) + " " + char(k.letter));
    ViewerPc pc({.machine = k.machine, .memory_kb = uint16_t(std::string(k.machine) == "pcjr" ? 128 : 640)});
    const std::vector<uint8_t> glyph = rom_glyph('W');
    use_mode(k.letter);
    // The console writes colour 255 in the 256-colour modes: black in the BIOS's palette.
    if (current_mode().colour_mask == 255) load_builtin_palette();
    // One cell in from the bottom-right corner, so the cursor does not wrap and the line addresses
    // are far from the start of the screen.
    const uint8_t row = uint8_t(console_state().bottom_row - 1), column = uint8_t(console_state().right_column - 1);
    set_text_cursor(row, column);
    write("W");
    pc::Frame frame;
    ASSERT_TRUE(pc::render_display(*pc.m, frame));
    const uint32_t x0 = column * 8u, y0 = row * 8u;
    // The first set and the first clear pixel supply the two colours, so no palette has to be
    // known.
    uint32_t ink = 0, paper = 0;
    bool seen_ink = false, seen_paper = false;
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const uint32_t colour = frame.pixels[(y0 + y) * frame.width + x0 + x];
        if (glyph[y] & (0x80 >> x)) {
          if (!seen_ink) ink = colour;
          seen_ink = true;
        } else {
          if (!seen_paper) paper = colour;
          seen_paper = true;
        }
      }
    // Without this a blank cell would pass the comparison below.
    ASSERT_NE(ink, paper);
    for (uint32_t y = 0; y < 8; ++y)
      for (uint32_t x = 0; x < 8; ++x) {
        const bool set = glyph[y] & (0x80 >> x);
        ASSERT_EQ(frame.pixels[(y0 + y) * frame.width + x0 + x], set ? ink : paper) << x << "," << y;
      }
  }
}

TEST(Console, CodesAboveTheFontAreSpacesInGraphicsModes) {
  ViewerPc pc({.card = pc::DisplayCard::cga});
  use_mode('C');
  set_text_cursor(0, 0);
  // C4h is 196, past the 128 glyphs of the ROM font, so a space is drawn and the cell's bytes must
  // be 0.
  write("\xC4");
  for (int y = 0; y < 8; ++y) EXPECT_EQ(screen_byte(0, y), 0);
}

TEST(Console, ToggleCursorTwiceRestoresTheScreen) {
  {
    ViewerPc pc({.card = pc::DisplayCard::cga});
    use_mode('A');
    set_text_cursor(1, 2);
    write("Q");
    // Writing moved the cursor on; it goes back so that the toggle hits the Q.
    set_text_cursor(1, 2);
    std::vector<uint8_t> before;
    for (int y = 8; y < 16; ++y)
      for (int x = 4; x < 6; ++x) before.push_back(screen_byte(x, y));
    toggle_cursor();
    std::vector<uint8_t> shown;
    for (int y = 8; y < 16; ++y)
      for (int x = 4; x < 6; ++x) shown.push_back(screen_byte(x, y));
    EXPECT_NE(shown, before);
    EXPECT_EQ(draw_state().raster_op, 0);
    toggle_cursor();
    std::vector<uint8_t> after;
    for (int y = 8; y < 16; ++y)
      for (int x = 4; x < 6; ++x) after.push_back(screen_byte(x, y));
    EXPECT_EQ(after, before);
  }
  {
    ViewerPc pc;
    use_mode('1');
    set_text_cursor(4, 10);
    // Reads the cursor location straight from the CRT controller, high byte from register 0Eh, low
    // from 0Fh.
    auto location = [] {
      pc::out8(0x3D4, 0x0E);
      const uint8_t high = pc::in8(0x3D5);
      pc::out8(0x3D4, 0x0F);
      return uint16_t(high << 8 | pc::in8(0x3D5));
    };
    hide_cursor();
    EXPECT_EQ(location(), 0xFFFF);
    toggle_cursor();
    // The location counts cells, not bytes: 330 for row 4, column 10.
    EXPECT_EQ(location(), 4 * 80 + 10);
    toggle_cursor();
    EXPECT_EQ(location(), 0xFFFF);
  }
}

TEST(Console, BiosCursorCalls) {
  ViewerPc pc;
  set_bios_cursor(0, 12, 7);
  // The end line comes before the start line, in the call as in BiosCursor.
  set_cursor_shape(7, 6);
  const BiosCursor c = read_bios_cursor(0);
  EXPECT_EQ(c.column, 12);
  EXPECT_EQ(c.row, 7);
  EXPECT_EQ(c.end_line, 7);
  EXPECT_EQ(c.start_line, 6);
}

}  // namespace
}  // namespace vumex
