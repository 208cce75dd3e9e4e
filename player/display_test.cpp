// The display of the player in-process: the adapter check, the refresh measurement, the
// DAC loads and the buffers taken at start.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/machine/cpu.h"
#include "player/display.h"
#include "player/frame_clock.h"
#include "player/memory.h"
#include "player/player_testing.h"

namespace play {
namespace {

using testing::MachineSetup;
using testing::PlayerMachine;

struct Dac {
  uint8_t red, green, blue;
};
// Port 3C7h sets the read index, and three reads of 3C9h then give red, green and blue in that
// order. Each declarator is finished before the next begins, so the reads cannot change places.
Dac read_dac(uint8_t index) {
  pc::out8(0x3C7, index);
  const uint8_t r = pc::in8(0x3C9), g = pc::in8(0x3C9), b = pc::in8(0x3C9);
  return {r, g, b};
}

// Splits the trace at newlines and keeps the lines that contain the part, in trace order, so a
// test can count back from the end.
std::vector<std::string> lines_with(const std::string& trace, const std::string& part) {
  std::vector<std::string> out;
  size_t at = 0;
  while (at < trace.size()) {
    const size_t end = trace.find('\n', at);
    const std::string line = trace.substr(at, end - at);
    if (line.find(part) != std::string::npos) out.push_back(line);
    // A last line without a newline has been taken whole by substr; stopping here keeps npos + 1
    // from wrapping to 0 and starting over.
    if (end == std::string::npos) break;
    at = end + 1;
  }
  return out;
}

TEST(Display, OnlyTheVgaAndMcgaDisplayCombinationsSetTheUsableBit) {
  struct Case {
    pc::DisplayCard card;
    const char* machine;
    uint16_t flags;
  };
  for (const Case& c : {Case{pc::DisplayCard::vga, "vga", kDisplayVga}, Case{pc::DisplayCard::mcga, "mcga", kDisplayMcga},
                        Case{pc::DisplayCard::paradise, "paradise", kDisplayVga}, Case{pc::DisplayCard::ega, "ega", 0},
                        Case{pc::DisplayCard::cga, "cga", 0}, Case{pc::DisplayCard::hercules, "hercules", 0}}) {
    SCOPED_TRACE(c.machine);
    // A fresh machine for each card, so the flags of one case cannot pass for the result of the
    // next.
    PlayerMachine pc({c.card, c.machine});
    detect_vga_mcga();
    EXPECT_EQ(player_data().display.display_flags, c.flags);
  }
}

TEST(Display, AMonochromeStartStillFindsTheVgaAndGetsItsModeAndEquipmentBack) {
  PlayerMachine pc;
  // Both display-type bits set mean monochrome. The BIOS reads them in the mode call below, so
  // they have to be in place first.
  pc::poke8(0x40, 0x10, uint8_t(pc::peek8(0x40, 0x10) | 0x30));  // 80x25 monochrome
  pc::Regs r;
  r.ax = 0x0007;
  pc::intr(0x10, r);
  const uint8_t mono = pc::peek8(0x40, 0x10);
  save_video_state();
  detect_vga_mcga();
  EXPECT_EQ(player_data().display.display_flags, kDisplayVga);
  // Detection switches the byte to colour while it asks the BIOS, and has to put the monochrome
  // value back.
  EXPECT_EQ(pc::peek8(0x40, 0x10), mono);
  set_mode_13h();
  // 0040:0049 is where the BIOS keeps the current video mode.
  EXPECT_EQ(pc::peek8(0x40, 0x49), 0x13);
  EXPECT_EQ(pc::peek8(0x40, 0x10) & 0x30, 0x20);
  restore_video_state();
  EXPECT_EQ(pc::peek8(0x40, 0x49), 0x07);
  EXPECT_EQ(pc::peek8(0x40, 0x10), mono);
}

TEST(Display, TheRefreshPeriodIsMeasuredInMode13h) {
  PlayerMachine pc;
  set_mode_13h();
  calibrate_retrace_period();
  const FrameClock& clock = player_data().frame_clock;
  // 1193182 Hz / 70 Hz.
  EXPECT_NEAR(clock.refresh_period, 17045, 30);
  // For a period of 17045 this is 187495 / 16 = 11718 with the fraction dropped; the product needs
  // more than 16 bits.
  EXPECT_EQ(clock.decode_point, uint16_t(uint32_t(clock.refresh_period) * 11 / 16));
}

TEST(Display, WithoutAVisibleRetraceTheDefaultPeriodStaysAndThePitRests) {
  // With no display card the calibration sees no retrace, so the defaults must survive it.
  PlayerMachine pc({pc::DisplayCard::none, "none"});
  calibrate_retrace_period();
  EXPECT_EQ(player_data().frame_clock.refresh_period, kDefaultRefreshPeriod);
  EXPECT_EQ(player_data().frame_clock.decode_point, kDefaultDecodePoint);
  // The prefix matches the timer ports 0040h to 0043h, whatever value was written.
  const std::vector<std::string> outs = lines_with(pc.trace(), "out 004");
  // Fewer than three lines would make the size() - 3 below wrap round, so the test stops here.
  ASSERT_GE(outs.size(), 3u);
  // The last three writes must leave timer channel 0 in mode 3 with the count FFFFh, sent low byte
  // first.
  EXPECT_NE(outs[outs.size() - 3].find("out 0043 36"), std::string::npos);
  EXPECT_NE(outs[outs.size() - 2].find("out 0040 ff"), std::string::npos);
  EXPECT_NE(outs[outs.size() - 1].find("out 0040 ff"), std::string::npos);
}

TEST(Display, ThePaletteGoesToTheDacShiftedInsideARetrace) {
  PlayerMachine pc;
  set_mode_13h();
  PaletteEntry* palette = player_data().display.working_palette;
  // The members stand in the order blue, green, red, and each gets its own pattern so that swapped
  // channels show. Entry 77 holds 77, 178 and 23, which reach the DAC as 19, 44 and 5.
  for (int i = 0; i < kColourCount; ++i) palette[i] = {uint8_t(i), uint8_t(255 - i), uint8_t(i ^ 0x5A), 0};
  write_dac_palette(palette);
  for (int i : {0, 1, 77, 255}) {
    const Dac d = read_dac(uint8_t(i));
    EXPECT_EQ(d.red, (i ^ 0x5A) >> 2) << i;
    EXPECT_EQ(d.green, (255 - i) >> 2) << i;
    EXPECT_EQ(d.blue, i >> 2) << i;
  }
  // The index write comes after a status read that showed the retrace.
  const std::string trace = pc.trace();
  // The search runs backwards for the last load from index 0. The read_dac calls above do not
  // disturb it, since they write their index to 03C7h.
  const size_t index = trace.rfind("out 03c8 00");
  const size_t status = trace.rfind("in 03da", index);
  ASSERT_NE(status, std::string::npos);
  // "in 03da 08", or a run of reads: "in 03da x<count> last 08".
  const std::string line = trace.substr(status, trace.find('\n', status) - status);
  const size_t last = line.find("last ");
  // The value follows "in 03da ", which is 8 characters, or "last ", which is 5. Bit 3 of the
  // status is the vertical retrace.
  const std::string value = line.substr(last == std::string::npos ? 8 : last + 5, 2);
  EXPECT_TRUE(std::stoi(value, nullptr, 16) & 0x08) << value;
}

TEST(Display, ADacRangeTakesItsBytesAsTheyStand) {
  PlayerMachine pc;
  set_mode_13h();
  uint32_t table[256] = {};
  // Entry 10 is 0A0B0Ch: red 10, green 11, blue 12. The mask keeps each byte within 6 bits, so the
  // DAC gives it back unchanged.
  for (uint32_t i = 0; i < 256; ++i) table[i] = (i & 63) << 16 | ((i + 1) & 63) << 8 | ((i + 2) & 63);
  const Dac before = read_dac(9);
  set_dac_range(table, 10, 12);
  for (uint8_t i = 10; i <= 12; ++i) {
    const Dac d = read_dac(i);
    EXPECT_EQ(d.red, i & 63);
    EXPECT_EQ(d.green, (i + 1) & 63);
    EXPECT_EQ(d.blue, (i + 2) & 63);
  }
  // Register 9 lies just below the range and would change if the load began one too early.
  const Dac untouched = read_dac(9);
  EXPECT_EQ(untouched.red, before.red);
  EXPECT_EQ(untouched.green, before.green);
}

TEST(Display, BlocksAreAskedForInParagraphsRoundedUp) {
  PlayerMachine pc;
  const uint16_t big = alloc_block(kBlockBytes);
  const uint16_t small = alloc_block(17);
  EXPECT_NE(big, 0);
  EXPECT_NE(small, 0);
  // The control block sits one paragraph below the memory and has its size in paragraphs at offset
  // 3: 65520 / 16 = 4095 = 0FFFh.
  EXPECT_EQ(pc::peek16(uint16_t(big - 1), 3), 0x0FFF);  // the block's memory control block
  // 17 bytes need a second paragraph for the last byte.
  EXPECT_EQ(pc::peek16(uint16_t(small - 1), 3), 2);
  EXPECT_EQ(free_block(big), 0);
  EXPECT_EQ(free_block(0), 0);
}

TEST(Display, InitBuffersTakesTheBlocksAndBuildsBothBitmaps) {
  PlayerMachine pc;
  set_mode_13h();
  init_buffers();
  const DisplayState& d = player_data().display;
  EXPECT_EQ(d.blocks.count, 8);  // 640 KB: the ninth request is refused
  EXPECT_EQ(d.screen_segment, kScreenSegment);
  for (const BitmapDescriptor* b : {&d.screen_bitmap, &d.offscreen_bitmap}) {
    EXPECT_EQ(b->kind, 2);
    EXPECT_EQ(b->bytes_per_row, 320);
    EXPECT_EQ(b->width, 320);
    EXPECT_EQ(b->height, 200);
    EXPECT_EQ(b->planes, 1);
    // Both bitmaps refer to the same row table; they differ just in their segments.
    EXPECT_EQ(b->row_offsets, near_ref(d.row_offset_table));
  }
  for (int p = 0; p < 4; ++p) {
    EXPECT_EQ(d.screen_bitmap.plane_segments[p], 0xA000);
    EXPECT_EQ(d.screen_bitmap.frame_segments[p], 0xA000);
    EXPECT_EQ(d.offscreen_bitmap.plane_segments[p], d.blocks.segments[0]);
    EXPECT_EQ(d.offscreen_bitmap.frame_segments[p], d.blocks.segments[0]);
  }
  EXPECT_EQ(d.row_offset_table[0], 0);
  EXPECT_EQ(d.row_offset_table[199], 199 * 320);
  EXPECT_EQ(d.screen_size.width, 320);
  EXPECT_EQ(d.screen_size.frame_bytes, 64000);
}

TEST(Display, FarFillsAndCopiesReachVideoMemoryAndWrapInTheirSegment) {
  PlayerMachine pc;
  set_mode_13h();
  const uint16_t block = alloc_block(kBlockBytes);
  far_fill(block, 0, 64000, 7);
  far_copy(block, 0, kScreenSegment, 0, 64000);
  EXPECT_EQ(pc::peek8(0xA000, 0), 7);
  EXPECT_EQ(pc::peek8(0xA000, 63999), 7);
  far_fill(block, 0xFFFE, 4, 9);  // FFFEh, FFFFh, then 0 and 1 of the same segment
  EXPECT_EQ(pc::peek8(block, 0xFFFF), 9);
  EXPECT_EQ(pc::peek8(block, 1), 9);
  // The fill of four bytes ends at offset 1, so offset 2 keeps the earlier 7.
  EXPECT_EQ(pc::peek8(block, 2), 7);
  // Offset 1 holds 9 here, so a count of 0 taken as 65536 would carry a 9 into offset 2.
  far_copy(block, 0, block, 1, 0);  // nothing
  EXPECT_EQ(pc::peek8(block, 2), 7);
}

}  // namespace
}  // namespace play
