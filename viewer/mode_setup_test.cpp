/*
 * Runs the hand set-ups, bank switching, equipment switches and retrace waits on a simulated PC
 * and compares what they leave behind. A test builds a ViewerPc for a machine, puts a PortSpy over
 * ports 3B0h-3DFh where the order of port writes matters, calls the viewer function, then checks
 * the recorded writes, the BIOS data bytes and the shared state. The third field of a
 * PortSpy::Write tells whether interrupts were enabled at that write, so comparing lists checks
 * the masking along with the values. The spy has to be in place before the call it watches.
 */
#include "viewer/mode_setup.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "viewer/hardware.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"
#include "viewer/test_machine.h"

namespace vumex {
namespace {

using testing::PortSpy;
using testing::ViewerPc;

// Appends the two writes of one indexed CRTC register, index first and then the value to the port
// above. Both are expected with interrupts off, so a register burst that leaves them on fails the
// comparison.
void add_crtc(std::vector<PortSpy::Write>& list, uint16_t index_port, uint8_t index, uint8_t value) {
  list.push_back({index_port, index, false});
  list.push_back({uint16_t(index_port + 1), value, false});
}

TEST(ModeSetup, HerculesGraphicsByHand) {
  ViewerPc pc({.machine = "hercules"});
  detect_hardware();
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  // A mark in the last word of the first 32 KB at B000h: it reads 0 below only if the set-up
  // clears the memory that far.
  pc::poke16(0xB000, 0x7FFE, 0x5555);
  set_video_mode_by_letter('H');
  std::vector<PortSpy::Write> expected = {{0x3BF, 0x01, true}, {0x3B8, 0x02, true}};
  for (uint8_t i = 0; i < 12; ++i) add_crtc(expected, 0x3B4, i, kHerculesCrtc[i]);
  add_crtc(expected, 0x3B4, 0x18, 0x0F);
  expected.push_back({0x3B8, 0x0A, true});
  EXPECT_EQ(spy.writes, expected);
  EXPECT_EQ(pc::peek8(0x40, 0x49), 0x06);
  EXPECT_EQ(pc::peek16(0xB000, 0x7FFE), 0);
  // Mode byte 06h alone would read as letter C; the monochrome equipment setting turns it into H.
  EXPECT_EQ(mode_letter_from_bios(), 'H');
}

TEST(ModeSetup, The32KbCgaModeDoublesTheGraphicsParameters) {
  // A 32 KB CGA without a Tandy or PCjr BIOS takes letter B by hand.
  ViewerPc pc({.machine = "plantronics"});
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  set_video_mode_by_letter('B');
  // The INT 1Dh table's graphics group: 38 28 2D 0A 7F 06 64 70 02 01 06 07 00 00 00 00.
  const uint8_t doubled[16] = {0x71, 0x50, 0x59, 0x0C, 0x40, 0x06, 0x32, 0x38,
                               0x02, 0x03, 0x06, 0x07, 0x00, 0x00, 0x00, 0x00};
  // Horizontal values double: 28h characters become 50h, and the total 38h, stored less one,
  // becomes 71h (57 x 2 - 1 = 113). Vertically the displayed rows halve from 64h to 32h while the
  // last scan line of a row goes from 1 to 3, so 50 rows of 4 lines still make 200.
  std::vector<PortSpy::Write> expected = {{0x3D8, 0x2B, true}};
  for (uint8_t i = 0; i < 16; ++i) add_crtc(expected, 0x3D4, i, doubled[i]);
  EXPECT_EQ(spy.from({0x3D8, 0x2B, true}), expected);
  EXPECT_EQ(pc::peek8(0x40, 0x49), 0x09);
  // The BIOS data area holds a copy of the mode register, which has to agree with the value sent
  // to 3D8h.
  EXPECT_EQ(pc::peek8(0x40, 0x65), 0x2B);
}

TEST(ModeSetup, The480LineEgaWithInterruptsOff) {
  ViewerPc pc({.machine = "ega"});
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  set_video_mode_by_letter('M');
  std::vector<PortSpy::Write> expected = {{0x3C2, 0xAB, false}};
  for (uint8_t i = 0; i < 8; ++i) add_crtc(expected, 0x3D4, i, kEga480LowCrtc[i]);
  for (uint8_t i = 0; i < 9; ++i) add_crtc(expected, 0x3D4, uint8_t(0x10 + i), kEga480HighCrtc[i]);
  std::vector<PortSpy::Write> seen = spy.from({0x3C2, 0xAB, false});
  // Guards the resize, which would pad a short list with blank entries; on a longer list it drops
  // whatever follows the 35 expected writes.
  ASSERT_GE(seen.size(), expected.size());
  seen.resize(expected.size());
  EXPECT_EQ(seen, expected);
  for (const PortSpy::Write& w : seen) EXPECT_FALSE(w.interrupts) << w;
  EXPECT_EQ(pc::peek8(0x40, 0x49), 0x12);
  // The byte holds the rows less one, so 21h means 34 text rows.
  EXPECT_EQ(pc::peek8(0x40, 0x84), 0x21);
  EXPECT_TRUE(pc.m->interrupts_enabled());
  EXPECT_EQ(mode_letter_from_bios(), 'M');
}

TEST(ModeSetup, The360x480Unchained) {
  ViewerPc pc;
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  set_video_mode_by_letter('W');
  // The sequencer is held in reset (register 0 = 01h) while 3C2h changes the clock, and is
  // released with 03h afterwards.
  std::vector<PortSpy::Write> expected = {{0x3C4, 0x04, true}, {0x3C5, 0x06, true}, {0x3C4, 0x00, true},
                                          {0x3C5, 0x01, true}, {0x3C2, 0xE7, true}, {0x3C4, 0x00, true},
                                          {0x3C5, 0x03, true}, {0x3D4, 0x11, true}, {0x3D4, 0x11, true}};
  const size_t unprotect = expected.size();
  expected.push_back({0x3D5, 0x0E, true});  // mode 13h's 8Eh with the protection bit cleared
  // Each word carries the register index in its low byte and the value in its high byte: 6B00h
  // puts 6Bh into register 0. Registers 0-7 take full values only while bit 7 of register 11h is
  // clear, and the later entry AC11h sets that bit again, so the order of the table matters.
  for (uint16_t pair : k360x480Crtc) {
    expected.push_back({0x3D4, uint8_t(pair), true});
    expected.push_back({0x3D5, uint8_t(pair >> 8), true});
  }
  std::vector<PortSpy::Write> seen = spy.from({0x3C4, 0x04, true});
  ASSERT_GE(seen.size(), expected.size());
  seen.resize(expected.size());  // the plane selection follows
  EXPECT_EQ(seen, expected);
  ASSERT_GT(seen.size(), unprotect);
  EXPECT_EQ(seen[unprotect].value & 0x80, 0);
}

// For the 3CDh cards bank 2 gives 52h: 40h with 2 in bits 0-2 and again in bits 3-5. Bank 9 gives
// 49h, its low three bits (1) in both places. The plain VGA expects no write, yet current_bank
// still has to follow.
TEST(SetBank, TheRegistersOfEachCardWithInterruptsOffThroughout) {
  struct Case {
    const char* machine;
    uint16_t bank;
    std::vector<PortSpy::Write> writes;
  } cases[] = {
      {"orchid", 9, {{0x3CD, 0x49, false}}},  // the same bank for reading and writing
      {"orchid", 2, {{0x3CD, 0x52, false}}},
      {"tseng", 9, {{0x3CD, 0x49, false}}},  // taken for an ORCHID/GENOA card
      {"paradise", 15, {{0x3CE, 0x0F, false}, {0x3CF, 0x05, false}, {0x3CE, 0x09, false}, {0x3CF, 0x0F, false}}},
      {"vga", 7, {}},  // no card to switch
  };
  for (const Case& c : cases) {
    ViewerPc pc({.machine = c.machine});
    detect_hardware();
    PortSpy spy(*pc.m, 0x3B0, 0x3DF);
    set_bank(c.bank);
    EXPECT_EQ(spy.writes, c.writes) << c.machine << " " << c.bank;
    for (const PortSpy::Write& w : spy.writes) EXPECT_FALSE(w.interrupts) << w;
    EXPECT_EQ(current_bank(), c.bank);
    EXPECT_TRUE(pc.m->interrupts_enabled());
  }
}

// Bank bit 0 goes to sequencer register F9h, bit 1 to bit 5 of the miscellaneous output register,
// and bit 2 twice into the low half of F6h. Bank 4 (100b) therefore gives 00h, clear and 05h; bank
// 3 (011b) gives 01h, set and 00h.
TEST(SetBank, VideoSevenBitsSpreadOverThreeRegisters) {
  ViewerPc pc({.machine = "video7"});
  detect_hardware();
  auto misc_bit5 = [] { return (pc::in8(0x3CC) & 0x20) != 0; };
  PortSpy spy(*pc.m, 0x3B0, 0x3DF);
  set_bank(4);
  ASSERT_EQ(spy.writes.size(), 7u);
  EXPECT_EQ(spy.writes[1], (PortSpy::Write{0x3C5, 0xEA, false}));
  EXPECT_EQ(spy.writes[2], (PortSpy::Write{0x3C4, 0xF9, false}));
  EXPECT_EQ(spy.writes[3], (PortSpy::Write{0x3C5, 0x00, false}));
  EXPECT_EQ(spy.writes[4], (PortSpy::Write{0x3C4, 0xF6, false}));
  EXPECT_EQ(spy.writes[5].value & 0x0F, 0x05);
  EXPECT_FALSE(misc_bit5());
  spy.clear();
  set_bank(3);
  ASSERT_EQ(spy.writes.size(), 7u);
  EXPECT_EQ(spy.writes[3], (PortSpy::Write{0x3C5, 0x01, false}));
  EXPECT_EQ(spy.writes[5].value & 0x0F, 0x00);
  EXPECT_TRUE(misc_bit5());
  for (const PortSpy::Write& w : spy.writes) EXPECT_FALSE(w.interrupts) << w;
}

TEST(ModeSetup, EquipmentSwitchesFollowTheLetters) {
  // A VGA with a Hercules card beside it: letter 2 after a colour mode, then back.
  ViewerPc pc({.machine = "vga-hercules"});
  set_video_mode_by_letter('1');
  EXPECT_EQ(pc::peek8(0x40, 0x10) & 0x30, 0x00);  // the VGA's own: not monochrome, left as it is
  EXPECT_EQ(hardware_flags().mono_equipment, 0);
  set_video_mode_by_letter('2');
  EXPECT_EQ(pc::peek8(0x40, 0x10) & 0x30, 0x30);
  EXPECT_EQ(hardware_flags().mono_equipment, 1);
  EXPECT_EQ(hardware_flags().status_port, kMonoStatusPort);
  EXPECT_EQ(hardware_flags().retrace_bit, kHerculesRetraceBit);
  EXPECT_EQ(pc::peek8(0x40, 0x49), 7);
  set_video_mode_by_letter('A');
  // Bits 4-5 of the equipment word are 30h for monochrome and 20h for 80-column colour. The status
  // port and retrace bit have to change along with them, or later waits would poll the other card.
  EXPECT_EQ(pc::peek8(0x40, 0x10) & 0x30, 0x20);
  EXPECT_EQ(hardware_flags().status_port, kColourStatusPort);
  EXPECT_EQ(hardware_flags().retrace_bit, kColourRetraceBit);
  // Detection follows the word at every call; a plain monochrome card has no retrace bit.
  ViewerPc mda({.machine = "mda"});
  detect_hardware();
  EXPECT_EQ(hardware_flags().retrace_bit, 0);
}

TEST(ModeSetup, RetraceWaitsEndAtOnceWithoutARetraceAndGiveUpOnAStuckBit) {
  {
    ViewerPc pc({.machine = "mda"});
    detect_hardware();
    // Searching from this position keeps port reads made by the detection out of the check.
    const size_t before = pc.trace().size();
    wait_retrace();
    EXPECT_EQ(pc.trace().find("in 03ba", before), std::string::npos);
  }
  {
    // No adapter: 3DAh reads FFh for ever.
    ViewerPc pc({.machine = "none"});
    detect_hardware();
    const double start = pc.m->now_seconds();
    wait_retrace();
    const double waited = pc.m->now_seconds() - start;
    // The limit is 100 ms of virtual time; the lower bound leaves 1 ms for clock granularity.
    EXPECT_GE(waited, 0.099);
    EXPECT_LT(waited, 0.2);
  }
  {
    ViewerPc pc;
    detect_hardware();
    const double start = pc.m->now_seconds();
    wait_retrace();
    EXPECT_LT(pc.m->now_seconds() - start, 1.0 / 60);
    // The wait ends at the start of a retrace: the bit is set now.
    EXPECT_NE(pc::in8(0x3DA) & 0x08, 0);
  }
}

TEST(ModeSetup, BlinkOffAndTheTextCursor) {
  {
    ViewerPc pc({.machine = "cga"});
    detect_hardware();
    set_video_mode_by_letter('1');
    EXPECT_EQ(pc::peek8(0x40, 0x65) & 0x20, 0);
  }
  {
    ViewerPc pc;
    detect_hardware();
    // Any bank but 0 will do here: it lets the next check show that set_blink itself put the 0
    // there.
    current_bank() = 3;
    set_blink();
    EXPECT_EQ(current_bank(), 0);
    EXPECT_NE(pc.trace().find("int 10 ax=1003 bx=0000"), std::string::npos);
    // A mode set resets the card's bank: the next drawing selects its own.
    set_video_mode_by_letter('0');
    EXPECT_EQ(current_bank(), kUnknownBank);
    set_text_cursor(4, 9);
    EXPECT_EQ(console_state().cursor_row, 4);
    EXPECT_EQ(console_state().cursor_column, 9);
  }
}

TEST(ModeSetup, EveryLetterHasItsRoutineAndInvalidOnesDoNothing) {
  ViewerPc pc;
  detect_hardware();
  for (const ModeSetupRoutine r : mode_setup_table) EXPECT_NE(r, nullptr);
  // The table starts with the four digits, so A is entry 4, H entry 11 and N entry 17.
  EXPECT_EQ(mode_setup_table[4 + ('H' - 'A')], mode_setup_table[4 + ('N' - 'A')]);
  const size_t before = pc.trace().size();
  // X is the first letter past W, and lower case is not folded to upper case.
  set_video_mode_by_letter('X');
  set_video_mode_by_letter('a');
  EXPECT_EQ(pc.trace().find("int 10", before), std::string::npos);
  // After a mode set the first plane is selected.
  set_video_mode_by_letter('G');
  select_mode('G');
  // Writing 2 to 3C4h selects the sequencer's map mask; 01h read back from 3C5h means that writes
  // reach plane 0 alone.
  pc::out8(0x3C4, 2);
  EXPECT_EQ(pc::in8(0x3C5), 0x01);
}

}  // namespace
}  // namespace vumex
