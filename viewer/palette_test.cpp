/*
 * Checks how colours travel between a picture's palette block and the emulated hardware, in both
 * directions. A typical test builds a ViewerPc for one machine, sets a mode with use_mode,
 * attaches a block through picture_with_palette and runs one palette function. It then compares
 * the evidence left behind: port accesses recorded by a PortSpy, BIOS calls in the machine's
 * trace, and the shadow registers or the block the viewer keeps. The machine is built before any
 * mode set, picture or spy, and where a mode is set the spy comes after it, so the mode's own
 * palette writes stay out of the counts.
 */
#include "viewer/palette.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "platform/video/display.h"
#include "platform/video/render.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::PortSpy;
using testing::ViewerPc;

void use_mode(uint16_t letter) {
  set_video_mode_by_letter(letter);
  select_mode(letter);
}

// A picture with a palette block of `type` holding `data`.
uint16_t picture_with_palette(uint8_t type, const std::vector<uint8_t>& data) {
  // The 8 by 8 picture of one bit and one plane only serves as an owner for the block; these tests
  // never look at its pixels. The block is exactly as long as `data`, so a caller can make one
  // that is too short for its type.
  const uint16_t picture = picture_create(8, 8, 1, 0);
  const uint16_t block = palette_block_create(type, uint16_t(data.size()));
  std::copy(data.begin(), data.end(), near_bytes(palette_block_data(block), uint32_t(data.size())));
  // From here the block belongs to the picture. Applying or capturing a palette may put another
  // block in its place, so tests read this field again afterwards instead of keeping the old near
  // pointer.
  picture_record(picture).palette = block;
  return picture;
}

// Returns a copy, so the bytes can still be compared after the picture and its block are gone.
std::vector<uint8_t> block_data(uint16_t block) {
  const uint8_t* d = near_bytes(palette_block_data(block), palette_block_data_length(block));
  return {d, d + palette_block_data_length(block)};
}

std::vector<uint8_t> builtin() {
  std::vector<uint8_t> p(768);
  fill_builtin_palette(p.data());
  return p;
}

// Sample data of the full length each type needs. Type 1 is palette 1 with background 4; type 2 is
// the 16 colour numbers in reverse, so an identity mapping cannot pass for it; type 3 stays within
// the six bits of an EgaColour; type 5 is the first 16 entries of type 4.
std::vector<uint8_t> data_of_type(uint8_t type) {
  switch (type) {
    case 1: return {1, 4};
    case 2: return {15, 14, 13, 12, 11, 10, 9, 8, 7, 6, 5, 4, 3, 2, 1, 0};
    case 3: return {0x00, 0x3F, 0x24, 0x12, 0x09, 0x2D, 0x1B, 0x36, 0x07, 0x38, 0x14, 0x0A, 0x31, 0x26, 0x13, 0x2A};
    case 4: return builtin();
    case 5: {
      std::vector<uint8_t> b = builtin();
      b.resize(48);
      return b;
    }
    default: return {1, 2, 3};
  }
}

// What one apply_picture_palette call did to the hardware and to the block. The block can change
// type on the way, as the picture is left with the form the mode uses.
struct Outcome {
  int dac_entries;    // DAC entries written
  bool registers;     // the 16 attribute palette registers were written
  bool bios_background;
  int type_after;
  int size_after;     // the type byte and the data
};

// Applies a complete block of `type` in the current mode and sums up the effects. The trace is cut
// at its length before the call, so BIOS calls from the mode set are not taken for the background
// call.
Outcome apply(ViewerPc& pc, uint8_t type) {
  uint16_t picture = picture_with_palette(type, data_of_type(type));
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  const size_t trace_start = pc.trace().size();
  apply_picture_palette(picture);
  const std::string trace = pc.trace().substr(trace_start);
  // Port 3C0h takes an index and then its value, so an index shows up as a write below 16 followed
  // directly by another write to the same port. A value below 16 that is followed by the next
  // index counts as well, which is why the test below is for at least 16 and not for exactly 16.
  int palette_indices = 0;
  for (size_t i = 0; i + 1 < spy.writes.size(); ++i)
    if (spy.writes[i].port == 0x3C0 && spy.writes[i].value < 16 && spy.writes[i + 1].port == 0x3C0) ++palette_indices;
  const uint16_t block = picture_record(picture).palette;
  // A DAC entry is three writes to 3C9h, so 48 writes are 16 entries. The size includes the type
  // byte: a type 5 block gives 1 + 48 = 49, a type 4 block 1 + 768 = 769, and a missing block 0.
  Outcome o{int(spy.count(0x3C9) / 3), palette_indices >= 16, trace.find("int 10 ax=0b00") != std::string::npos,
            block ? palette_block_type(block) : 0, block ? 1 + palette_block_data_length(block) : 0};
  picture_free(picture);
  return o;
}

TEST(ApplyPalette, TheOutcomeOfEveryTypeInEveryClassOfMode) {
  // One machine and mode with the outcomes for types 1 to 5 in order. On the VGA in mode M, for
  // instance, types 2 and 3 become type 5 (49 bytes) and load 16 DAC entries, while type 4 keeps
  // its 769 bytes but also loads only 16. On the EGA, types 2 to 5 all end as type 3; in mode A,
  // types 4 and 5 are reduced to a CGA palette of type 1.
  struct Column {
    const char* machine;
    uint16_t letter;
    Outcome by_type[5];
  } columns[] = {
      {"vga", 'L', {{0, false, true, 1, 3}, {0, false, false, 3, 17}, {0, false, false, 3, 17}, {256, false, false, 4, 769},
                    {16, false, false, 5, 49}}},
      {"vga", 'M', {{0, false, true, 1, 3}, {16, false, false, 5, 49}, {16, false, false, 5, 49}, {16, false, false, 4, 769},
                    {16, false, false, 5, 49}}},
      {"ega", 'G', {{0, false, true, 1, 3}, {0, true, false, 3, 17}, {0, true, false, 3, 17}, {0, true, false, 3, 17},
                    {0, true, false, 3, 17}}},
      {"ega", 'M', {{0, false, true, 1, 3}, {0, true, false, 3, 17}, {0, true, false, 3, 17}, {0, true, false, 3, 17},
                    {0, true, false, 3, 17}}},
      {"vga", 'D', {{0, false, true, 1, 3}, {0, false, false, 2, 17}, {0, false, false, 3, 17}, {0, true, false, 2, 17},
                    {0, true, false, 2, 17}}},
      {"vga", 'A', {{0, true, true, 1, 3}, {0, false, false, 3, 17}, {0, false, false, 3, 17}, {0, true, true, 1, 3},
                    {0, true, true, 1, 3}}},
      {"vga", 'C', {{0, true, false, 1, 3}, {0, false, false, 3, 17}, {0, false, false, 3, 17}, {0, false, false, 4, 769},
                    {0, false, false, 5, 49}}},
      {"vga", '1', {{0, false, true, 1, 3}, {0, false, false, 3, 17}, {0, false, false, 3, 17}, {0, true, false, 3, 17},
                    {0, true, false, 3, 17}}},
  };
  for (const Column& c : columns) {
    for (uint8_t type = 1; type <= 5; ++type) {
      // The expectations sit on the same lines for all 40 cases, so a failure can only be told
      // apart by this label.
      SCOPED_TRACE(std::string(c.machine) + " " + char(c.letter) + " type " + std::to_string(type));
      ViewerPc pc({.machine = c.machine});
      use_mode(c.letter);
      const Outcome o = apply(pc, type);
      // Types start at 1, the array at 0.
      const Outcome& e = c.by_type[type - 1];
      EXPECT_EQ(o.dac_entries, e.dac_entries);
      EXPECT_EQ(o.registers, e.registers);
      EXPECT_EQ(o.bios_background, e.bios_background);
      EXPECT_EQ(o.type_after, e.type_after);
      EXPECT_EQ(o.size_after, e.size_after);
    }
  }
}

// A block must be rejected before any port is touched. Types 0 and 6 lie just outside the known
// range, and the other cases are one byte short: 47 of 48, 767 of 768, 1 of 2 and 15 of 16.
TEST(ApplyPalette, NoBlockAnUnknownTypeOrAShortBlockDoNothing) {
  ViewerPc pc;
  use_mode('L');
  struct Case {
    uint8_t type;
    uint16_t length;
  } cases[] = {{0, 16}, {6, 16}, {5, 47}, {4, 767}, {1, 1}, {3, 15}};
  for (const Case& c : cases) {
    uint16_t picture = picture_with_palette(c.type, std::vector<uint8_t>(c.length, 7));
    const uint16_t block = picture_record(picture).palette;
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    apply_picture_palette(picture);
    EXPECT_TRUE(spy.accesses.empty()) << int(c.type) << "/" << c.length;
    // The rejected block stays attached: it is neither replaced by a converted one nor dropped
    // from the picture.
    EXPECT_EQ(picture_record(picture).palette, block);
    picture_free(picture);
  }
  // The remaining ways of having nothing to apply: a picture that never got a block, and picture
  // 0.
  uint16_t bare = picture_create(8, 8, 1, 0);
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  apply_picture_palette(bare);
  apply_picture_palette(0);
  EXPECT_TRUE(spy.accesses.empty());
}

// Follows single colours through the conversions, where the outcome table above checks only types
// and sizes. In an EgaColour, bits 0-2 are the primary blue, green and red, worth 42 on the DAC's
// scale of 0-63, and bits 3-5 the secondaries, worth 21.
TEST(ApplyPalette, ConversionsOfEntriesAndRegisters) {
  {
    // A type 4 block in mode G: the registers get its first 16 entries as EgaColour.
    ViewerPc pc({.machine = "ega"});
    use_mode('G');
    uint16_t picture = picture_with_palette(4, builtin());
    apply_picture_palette(picture);
    // The default EGA registers are the built-in palette's first 16 colours in EGA form. Entry 6
    // is 42, 21, 0: primary red (04h) and secondary green (10h), which gives 14h.
    const std::vector<uint8_t> expected(default_ega_palette, default_ega_palette + 16);
    EXPECT_EQ(block_data(picture_record(picture).palette), expected);
    EXPECT_EQ(std::vector<uint8_t>(palette_state().ega_palette_shadow, palette_state().ega_palette_shadow + 16), expected);
  }
  {
    // A type 3 block on a VGA in mode M: DAC entries 0-15 take the EGA levels.
    ViewerPc pc;
    use_mode('M');
    uint16_t picture = picture_with_palette(3, data_of_type(3));
    apply_picture_palette(picture);
    const std::vector<uint8_t> data = block_data(picture_record(picture).palette);
    ASSERT_EQ(data.size(), 48u);
    std::vector<uint8_t> dac(48);
    get_dac_block(dac.data(), 0, 16);
    // The block and the DAC must agree, since the converted block replaces the type 3 one and
    // describes what is on the screen.
    EXPECT_EQ(dac, data);
    EXPECT_EQ(data[3 * 1], 63);      // 3Fh: white
    EXPECT_EQ(data[3 * 2 + 0], 63);  // 24h: red primary and secondary
    EXPECT_EQ(data[3 * 2 + 1], 0);
    EXPECT_EQ(data[3 * 3 + 1], 63);  // 12h: green
    EXPECT_EQ(data[3 * 9 + 0], 21);  // 38h: the three secondaries
  }
  {
    // Type 5 entries as colour numbers in mode D, and as EgaColour values in mode G.
    const std::vector<uint8_t> entries = {42, 21, 0, 21, 21, 21, 63, 63, 63, 0, 0, 42};
    std::vector<uint8_t> data = entries;
    data.resize(48, 0);
    for (const char* machine : {"vga", "ega"}) {
      ViewerPc pc({.machine = machine});
      const bool mode_d = std::string(machine) == "vga";
      use_mode(mode_d ? 'D' : 'G');
      uint16_t picture = picture_with_palette(5, data);
      apply_picture_palette(picture);
      const std::vector<uint8_t> out = block_data(picture_record(picture).palette);
      const std::vector<uint8_t> expected =
          mode_d ? std::vector<uint8_t>{6, 7, 15, 1} : std::vector<uint8_t>{0x14, 0x38, 0x3F, 0x01};
      EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), expected) << machine;
    }
  }
  {
    // Type 2 colour numbers above 15 take their low 4 bits.
    ViewerPc pc({.machine = "ega"});
    use_mode('G');
    // 16h keeps its low four bits, 6, and colour number 6 is brown, 14h as an EgaColour.
    std::vector<uint8_t> numbers(16, 0x16);
    uint16_t picture = picture_with_palette(2, numbers);
    apply_picture_palette(picture);
    EXPECT_EQ(block_data(picture_record(picture).palette), std::vector<uint8_t>(16, 0x14));
  }
}

// Reducing a 16-colour palette to a CGA one scores each row by how many of its colours the
// picture's first four entries contain. A later row must score higher to win, so the tie between
// rows 1 and 2 goes to row 1, and row 0 remains when nothing matches.
TEST(ApplyPalette, TheBestCgaPaletteKeepsTiesAndStopsAtAFullMatch) {
  struct Case {
    std::vector<uint8_t> colours;  // DacEntry of colours 0-3
    uint8_t palette;
  } cases[] = {
      {{0, 0, 0, 0, 42, 42, 42, 0, 0, 42, 21, 0}, 1},    // 3, 4, 6: rows 1 and 2 both score 2
      {{0, 0, 0, 0, 42, 42, 42, 0, 42, 42, 42, 42}, 0},  // 3, 5, 7: row 0 scores 3
      {{0, 0, 0, 21, 63, 21, 63, 21, 21, 63, 63, 21}, 4},  // 10, 12, 14
      {{0, 0, 42, 0, 0, 42, 0, 0, 42, 0, 0, 42}, 0},     // no row scores: row 0
  };
  for (const Case& c : cases) {
    ViewerPc pc;
    use_mode('A');
    std::vector<uint8_t> data = c.colours;
    data.resize(48, 0);
    uint16_t picture = picture_with_palette(5, data);
    apply_picture_palette(picture);
    const uint16_t block = picture_record(picture).palette;
    ASSERT_EQ(palette_block_type(block), 1);
    EXPECT_EQ(block_data(block)[0], c.palette);
    // The chosen row is also made current, not just stored in the block.
    EXPECT_EQ(palette_state().cga_palette_number, c.palette);
  }
}

// Both bytes of a type 1 block come from a file and can hold anything. C8h is 200, far past the
// last row, 5, so it must not be used as an index into the tables; 47h is cut to its low four
// bits, 7.
TEST(ApplyPalette, CgaPaletteNumbersFromFilesAreBounded) {
  ViewerPc pc({.machine = "cga"});
  use_mode('A');
  // Makes a row other than the initial one current, so that an unchanged number can be recognised.
  set_cga_palette(3);
  uint16_t picture = picture_with_palette(1, {0xC8, 0x47});
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  apply_picture_palette(picture);
  EXPECT_EQ(palette_state().cga_palette_number, 3);  // no row C8h: the palette stays
  EXPECT_EQ(palette_state().ega_palette_shadow[kOverscanIndex], 0x07);
  EXPECT_NE(pc.trace().find("int 10 ax=0b00 bx=0007"), std::string::npos);
}

// In the CGA's 640 by 200 mode the colour set through the background call is that of the lit
// pixels, so a 0 there would draw black on black. On the CGA the BIOS is therefore given 7; on the
// VGA attribute register 1 takes the 7 and the overscan stays 0.
TEST(Background, ZeroInTheTwoColourCgaModeIsWhite) {
  {
    ViewerPc pc({.machine = "cga"});
    use_mode('C');
    const size_t before = pc.trace().size();
    set_background(0);
    EXPECT_NE(pc.trace().find("int 10 ax=0b00 bx=0007", before), std::string::npos);
  }
  {
    ViewerPc pc;
    use_mode('C');
    set_background(0);
    EXPECT_EQ(palette_state().ega_palette_shadow[1], 7);
    EXPECT_EQ(palette_state().ega_palette_shadow[kOverscanIndex], 0);
  }
}

// Checks the BIOS data area's copies of two CGA registers. In the colour select byte at 40:66, bit
// 5 picks the cyan set and bit 4 the bright colours; bit 2 of the mode control byte at 40:65 turns
// magenta into red. Palette 5 needs all three: 30h and 04h.
TEST(CgaPalette, PortsAndTheMcgaPatch) {
  {
    ViewerPc pc({.machine = "cga"});
    use_mode('A');
    struct Case {
      uint8_t number, colour_select_bits, mode_control_bit2;
    } cases[] = {{0, 0x20, 0}, {1, 0x00, 0}, {2, 0x20, 4}, {3, 0x30, 0}, {4, 0x10, 0}, {5, 0x30, 4}};
    for (const Case& c : cases) {
      set_cga_palette(c.number);
      EXPECT_EQ(pc::peek8(0x40, 0x66) & 0x30, c.colour_select_bits) << int(c.number);
      EXPECT_EQ(pc::peek8(0x40, 0x65) & 0x04, c.mode_control_bit2) << int(c.number);
    }
  }
  {
    ViewerPc pc({.machine = "mcga"});
    use_mode('A');
    // The order matters: palette 1 leaves magenta in DAC entry 5 and palette 2 must then change it
    // to red, 42, 0, 0. Palettes 4 and 5 do the same with the bright colour in entry 13.
    struct Case {
      uint8_t number, entry;
      std::array<uint8_t, 3> colour;
    } cases[] = {{1, 5, {42, 0, 42}}, {2, 5, {42, 0, 0}}, {4, 13, {63, 21, 63}}, {5, 13, {63, 21, 21}}};
    for (const Case& c : cases) {
      set_cga_palette(c.number);
      std::array<uint8_t, 3> dac{};
      get_dac_entry(c.entry, dac[0], dac[1], dac[2]);
      EXPECT_EQ(dac, c.colour) << int(c.number);
    }
  }
}

// The DAC writes (port 3C9h) in bursts: a burst ends when anything but a DAC write comes.
struct Burst {
  size_t bytes;
  // Time of the first write in the burst.
  double seconds;
  // Stays true only while every write of the burst came with interrupts off.
  bool interrupts_off;
};
// Splits the recorded accesses at anything that is not a write to 3C9h, such as a status read
// while waiting for retrace or a new index. The spy must therefore cover those ports too, not just
// the DAC's.
std::vector<Burst> dac_bursts(const PortSpy& spy) {
  std::vector<Burst> bursts;
  bool in_burst = false;
  for (const PortSpy::Access& a : spy.accesses) {
    const bool dac_write = a.port == 0x3C9 && !a.read;
    if (dac_write && !in_burst) bursts.push_back({0, a.seconds, true});
    if (dac_write) {
      ++bursts.back().bytes;
      bursts.back().interrupts_off = bursts.back().interrupts_off && !a.interrupts;
    }
    in_burst = dac_write;
  }
  return bursts;
}

// Loading the DAC while the picture is being drawn shows as snow, so the block goes out in pieces,
// one per vertical retrace, sized to the processor. The sizes are in bytes: 300 entries are 900
// bytes, sent as 384 + 384 + 132; the 8086 case sends 63 + 64 + 64 + 64 + 1 entries, 256 in all.
TEST(DacBlock, BurstsEachAfterTheStartOfARetrace) {
  struct Case {
    int cpu;
    uint16_t entries;
    std::vector<size_t> bursts;
  } cases[] = {
      {int(pc::CpuClass::i80386), 300, {384, 384, 132}},
      {int(pc::CpuClass::i80286), 256, {384, 384}},
      {int(pc::CpuClass::i8086), 256, {63 * 3, 64 * 3, 64 * 3, 64 * 3, 3}},
  };
  for (const Case& c : cases) {
    ViewerPc pc({.cpu = c.cpu});
    detect_hardware();
    use_mode('L');
    std::vector<uint8_t> source(size_t(c.entries) * 3);
    // Values stay below 61 and so fit the DAC's six bits. As 768 is no multiple of 61, the wrapped
    // entries differ from the first ones: byte 0 is 0, but byte 768 is 36.
    for (size_t i = 0; i < source.size(); ++i) source[i] = uint8_t(i % 61);
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    set_dac_block(source.data(), 0, c.entries);
    const std::vector<Burst> bursts = dac_bursts(spy);
    std::vector<size_t> sizes;
    for (const Burst& b : bursts) sizes.push_back(b.bytes);
    EXPECT_EQ(sizes, c.bursts) << c.cpu;
    // Mode L refreshes 70 times a second, so successive bursts must start one frame apart, within
    // a tenth of a frame.
    const double frame = 1.0 / 70;
    for (size_t i = 0; i < bursts.size(); ++i) {
      EXPECT_TRUE(bursts[i].interrupts_off) << i;
      if (i > 0) {
        EXPECT_NEAR(bursts[i].seconds - bursts[i - 1].seconds, frame, frame / 10) << i;
      }
    }
    // What went out arrived (past entry 255 the DAC's index wraps to 0).
    std::vector<uint8_t> readback(48);
    get_dac_block(readback.data(), 0, 16);
    // With 300 entries, numbers 256 to 299 land on 0 to 43 again, so the first 16 hold the source
    // from byte 768 on.
    const size_t wrapped = c.entries > 256 ? 768 : 0;
    EXPECT_EQ(readback, std::vector<uint8_t>(source.begin() + long(wrapped), source.begin() + long(wrapped + 48)));
    EXPECT_TRUE(pc.m->interrupts_enabled());
  }
  ViewerPc pc;
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  // A count of 0 must return before it touches a port or the source, which is null here.
  set_dac_block(nullptr, 0, 0);
  EXPECT_TRUE(spy.accesses.empty());
}

TEST(EgaPalette, TheDirectBiosAndIncolorPaths) {
  {
    // A colour EGA in a 200-line mode: colour numbers 8-15 take the secondary bits.
    ViewerPc pc({.machine = "ega"});
    use_mode('D');
    // Plain colour numbers 0-15 rather than EGA defaults, so the change made for 8-15 shows.
    for (int i = 0; i < 16; ++i) palette_state().ega_palette_shadow[i] = uint8_t(i);
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    set_ega_palette();
    std::vector<PortSpy::Write> pairs;
    for (const PortSpy::Write& w : spy.writes)
      if (w.port == 0x3C0) pairs.push_back(w);
    // Sixteen index and value pairs and one closing write make 33. Register 9 is the pair at 18
    // and 19, and its value is the low three bits of 9, 1, with the three secondaries 38h: 39h.
    // Register 7 stays 07h.
    ASSERT_EQ(pairs.size(), 33u);
    EXPECT_EQ(pairs[2 * 9 + 1].value, 0x39);
    EXPECT_EQ(pairs[2 * 7 + 1].value, 0x07);
    // The closing 20h sets the index register's bit that hands the palette back to the display;
    // without it the screen would stay blank.
    EXPECT_EQ(pairs[32].value, 0x20);
    // Port 3C0h tells index from value by an internal toggle that a read of the status port
    // resets. An interrupt handler doing that between the two writes would swap their meaning, so
    // interrupts stay off throughout.
    for (const PortSpy::Write& w : pairs) EXPECT_FALSE(w.interrupts);
    EXPECT_TRUE(pc.m->interrupts_enabled());
  }
  {
    // Without a colour EGA: the BIOS call with the 17 bytes.
    ViewerPc pc({.machine = "mcga"});
    use_mode('L');
    const size_t before = pc.trace().size();
    set_ega_palette();
    EXPECT_NE(pc.trace().find("int 10 ax=1002", before), std::string::npos);
  }
  {
    // A monochrome card that is not an InColor: nothing is written.
    ViewerPc pc({.machine = "hercules"});
    use_mode('H');
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    const size_t before = pc.trace().size();
    set_ega_palette();
    EXPECT_TRUE(spy.accesses.empty());
    EXPECT_EQ(pc.trace().find("int 10", before), std::string::npos);
  }
  {
    // The InColor card's palette register, restarted by a read, takes the 16 values.
    ViewerPc pc({.machine = "incolor"});
    use_mode('N');
    for (int i = 0; i < 16; ++i) palette_state().ega_palette_shadow[i] = uint8_t(0x30 + i);
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    set_ega_palette();
    // Register 17h is the exception register and 1Ch the palette. After 1Ch is selected once, the
    // 16 values follow without further indexes, as the card steps through its entries by itself.
    std::vector<PortSpy::Write> expected = {{0x3B4, 0x17}, {0x3B5, 0x1F}, {0x3B4, 0x1C}};
    for (int i = 0; i < 16; ++i) expected.push_back({0x3B5, uint8_t(0x30 + i)});
    EXPECT_EQ(spy.writes, expected);
    EXPECT_EQ(spy.count(0x3B5, true), 1u);
    for (const PortSpy::Write& w : spy.writes) EXPECT_FALSE(w.interrupts);
    // What the display shows: planes 0 and 2 set give colour 5, through the palette.
    select_first_plane();
    // Bit 7 of the first byte is the leftmost pixel. It is set in planes 0 and 2 and not in plane
    // 1, so the colour is 1 + 4 = 5 and palette entry 5 holds 35h.
    pc::poke8(0xB000, 0, 0x80);
    select_next_plane();
    select_next_plane();
    pc::poke8(0xB000, 0, 0x80);
    pc::Frame frame;
    ASSERT_TRUE(pc::render_display(*pc.m, frame));
    EXPECT_EQ(frame.pixels[0], pc::ega_colour_rgb(0x35));
  }
}

// The EGA BIOS keeps a far pointer at 40:A8 to a table whose second far pointer, at offset 4,
// names an area for the palette registers. Code that writes the registers directly has to update
// that area itself, or a later reader would find old colours there.
TEST(EgaPalette, TheSaveAreaWhenThereIsOneAndNoneWhenThePointerIsNull) {
  ViewerPc pc({.machine = "ega"});
  use_mode('G');
  // A save pointer table in RAM whose second pointer names a save area.
  const uint16_t table = uint16_t(data_segment() + 0x700);
  for (uint16_t i = 0; i < 28; ++i) pc::poke8(table, i, 0);
  // Offset first, then segment: the save area begins at 20h in the table's own segment.
  pc::poke16(table, 4, 0x0020);
  pc::poke16(table, 6, table);
  pc::poke16(0x40, 0xA8, 0);
  pc::poke16(0x40, 0xAA, table);
  for (int i = 0; i < 16; ++i) palette_state().ega_palette_shadow[i] = uint8_t(0x3F - i);
  set_ega_palette();
  for (uint16_t i = 0; i < 16; ++i) EXPECT_EQ(pc::peek8(table, uint16_t(0x20 + i)), 0x3F - i);
  // The byte after the 16 registers, at 20h + 16 = 30h, is the overscan's place and must remain 0.
  EXPECT_EQ(pc::peek8(table, 0x30), 0);  // not the overscan
  // A null save pointer: the registers are written and nothing else.
  pc::poke16(0x40, 0xA8, 0);
  pc::poke16(0x40, 0xAA, 0);
  set_ega_palette();
}

TEST(PaletteEntries, LevelsInEgaRegisterModesAndTheDacElsewhere) {
  {
    ViewerPc pc({.machine = "ega"});
    use_mode('G');
    EXPECT_TRUE(is_ega_register_mode());
    // In EGA register modes an entry holds levels 0-3: 1 is the secondary bit, 2 the primary, 3
    // both. Red 3 and blue 1 give 24h + 08h = 2Ch; three 2s give 07h.
    const uint8_t levels[6] = {3, 0, 1, 2, 2, 2};
    set_palette_entries(levels, 4, 2);
    EXPECT_EQ(palette_state().ega_palette_shadow[4], 0x24 | 0x08);
    EXPECT_EQ(palette_state().ega_palette_shadow[5], 0x07);
    uint8_t back[6] = {};
    get_palette_entries(back, 4, 2);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 6), std::vector<uint8_t>(levels, levels + 6));
  }
  {
    ViewerPc pc;
    use_mode('M');
    EXPECT_FALSE(is_ega_register_mode());
    EXPECT_TRUE(is_dac16_mode());
    // None of 10, 20 and 30 is an EGA level, so they come back unchanged only if they went to the
    // DAC.
    const uint8_t entries[3] = {10, 20, 30};
    set_palette_entries(entries, 7, 1);
    uint8_t back[3] = {};
    get_palette_entries(back, 7, 1);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 3), std::vector<uint8_t>(entries, entries + 3));
  }
}

// Samples the built-in palette on both sides of its internal borders, 47/48 and 127/128, and at
// its last entry, then checks what the mode set-ups leave in the registers and the DAC.
TEST(PaletteTables, TheBuiltInPaletteAndTheDefaultResets) {
  const std::vector<uint8_t> p = builtin();
  auto entry = [&p](int i) { return std::array<uint8_t, 3>{p[size_t(i) * 3], p[size_t(i) * 3 + 1], p[size_t(i) * 3 + 2]}; };
  EXPECT_EQ(entry(6), (std::array<uint8_t, 3>{42, 21, 0}));
  EXPECT_EQ(entry(9), (std::array<uint8_t, 3>{21, 21, 63}));
  EXPECT_EQ(entry(16), (std::array<uint8_t, 3>{3, 3, 0}));
  EXPECT_EQ(entry(47), (std::array<uint8_t, 3>{0, 63, 63}));
  EXPECT_EQ(entry(48), (std::array<uint8_t, 3>{3, 0, 3}));
  EXPECT_EQ(entry(127), (std::array<uint8_t, 3>{63, 0, 0}));
  EXPECT_EQ(entry(128), (std::array<uint8_t, 3>{0, 0, 0}));
  EXPECT_EQ(entry(255), (std::array<uint8_t, 3>{0, 0, 63}));
  EXPECT_EQ(palette_data_length(1), 2);
  EXPECT_EQ(palette_data_length(3), 16);
  EXPECT_EQ(palette_data_length(4), 768);
  EXPECT_EQ(palette_data_length(5), 48);
  // An unknown type needs no bytes, which is how callers can tell it from a real one.
  EXPECT_EQ(palette_data_length(7), 0);

  {
    // Mode M on a VGA: the registers hold 0-15 and the DAC the built-in palette.
    ViewerPc pc;
    use_mode('M');
    // With register i holding i, pixel value i reaches DAC entry i, so the first 16 DAC entries
    // can be set as the picture's colours directly.
    for (int i = 0; i < 16; ++i) EXPECT_EQ(palette_state().ega_palette_shadow[i], i);
    std::vector<uint8_t> dac(768);
    get_dac_block(dac.data(), 0, 256);
    EXPECT_EQ(dac, p);
  }
  {
    ViewerPc pc({.machine = "ega"});
    use_mode('G');
    for (int i = 0; i < 16; ++i) EXPECT_EQ(palette_state().ega_palette_shadow[i], default_ega_palette[i]);
    // Only the six colour bits are kept: C7h becomes 07h.
    set_ega_register(1, 0xC7);
    EXPECT_EQ(palette_state().ega_palette_shadow[1], 0x07);
  }
}

// Each picture starts with a type 5 block. Where the expected type is 0, the mode has no palette
// to capture and the old block must be gone, or the picture would carry colours that do not belong
// to it.
TEST(CapturePalette, TheTypeOfEachModeAndItsData) {
  struct Case {
    const char* machine;
    uint16_t letter;
    int type;
  } cases[] = {{"vga", 'L', 4}, {"vga", 'A', 1}, {"vga", 'D', 2}, {"ega", 'G', 3}, {"vga", 'M', 5},
               {"ega", 'M', 3}, {"vga", 'C', 0}, {"vga", '1', 0}};
  for (const Case& c : cases) {
    ViewerPc pc({.machine = c.machine});
    use_mode(c.letter);
    uint16_t picture = picture_with_palette(5, data_of_type(5));
    capture_palette(picture);
    const uint16_t block = picture_record(picture).palette;
    EXPECT_EQ(block ? palette_block_type(block) : 0, c.type) << c.machine << " " << char(c.letter);
    if (c.type == 4) {
      std::vector<uint8_t> dac(768);
      get_dac_block(dac.data(), 0, 256);
      EXPECT_EQ(block_data(block), dac);
    }
    if (c.type == 1) {
      EXPECT_EQ(block_data(block)[0], palette_state().cga_palette_number);
    }
  }
  {
    // Colour numbers above 0Fh in a colour-number mode give EgaColour values.
    ViewerPc pc;
    use_mode('D');
    // 3Bh is no colour number, so the whole block must change from type 2 to type 3 to hold it.
    palette_state().ega_palette_shadow[3] = 0x3B;
    uint16_t picture = picture_with_palette(5, data_of_type(5));
    capture_palette(picture);
    EXPECT_EQ(palette_block_type(picture_record(picture).palette), 3);
  }
}

}  // namespace
}  // namespace vumex
