#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include "platform/machine/cpu.h"

namespace pc {
namespace {

std::unique_ptr<Machine> headless_machine() {
  Profile profile;
  profile.window = false;
  return Machine::boot(profile);
}

TEST(Address, WrapsAtOneMegabyte) {
  EXPECT_EQ(linear(0xFFFF, 0x0010), 0x00000u);
  EXPECT_EQ(linear(0xFFFF, 0xFFFF), 0x0FFEFu);
  EXPECT_EQ(linear(0xB800, 0x0002), 0xB8002u);
  auto m = headless_machine();
  poke16(0xFFFF, 0x0010, 0x1234);
  EXPECT_EQ(m->read16(0), 0x1234);
}

TEST(Address, HostViewCoversPlainRamOnly) {
  auto m = headless_machine();
  uint8_t* view = m->ram_view(0x1000, 0x0010, 16);
  ASSERT_NE(view, nullptr);
  view[3] = 0x5A;
  EXPECT_EQ(peek8(0x1000, 0x0013), 0x5A);
  EXPECT_NE(m->ram_view(0x9FFF0, 16), nullptr);       // the last paragraph of 640 KB
  EXPECT_EQ(m->ram_view(0x9FFF0, 17), nullptr);       // one byte past it
  EXPECT_EQ(m->ram_view(0xF000, 0xFA6E, 8), nullptr);  // ROM
  EXPECT_EQ(m->ram_view(0xFFFFF, 2), nullptr);        // no wrap at 1 MB
}

TEST(Bus, UnclaimedPortsReadOpenBus) {
  auto m = headless_machine();
  EXPECT_EQ(in8(0x2F8), 0xFF);
  out8(0x2F8, 0x12);  // ignored
  EXPECT_EQ(in16(0x2F8), 0xFFFF);
}

TEST(Pic, PriorityInServiceAndEoi) {
  PicRegs regs;
  Pic pic(regs);
  pic.raise(1);
  pic.raise(0);
  EXPECT_EQ(pic.acknowledge(), 8);   // IRQ 0 first
  EXPECT_EQ(pic.acknowledge(), -1);  // IRQ 1 waits behind IRQ 0 in service
  pic.out8(kPicCommandPort, kPicEoi);
  EXPECT_EQ(pic.acknowledge(), 9);
  pic.out8(kPicCommandPort, 0x0B);  // OCW3: read ISR
  EXPECT_EQ(pic.in8(kPicCommandPort), 0x02);
  pic.out8(kPicDataPort, 0x02);  // mask IRQ 1
  pic.out8(kPicCommandPort, kPicEoi);
  pic.raise(1);
  EXPECT_EQ(pic.acknowledge(), -1);
  EXPECT_EQ(pic.in8(kPicDataPort), 0x02);
}

// A PIT and its PIC on a clock of the test's own.
class PitTest : public ::testing::Test {
 protected:
  uint64_t now = 0;
  PicRegs pic_regs;
  Pic pic{pic_regs};
  PitRegs regs;
  Pit pit{regs, pic, now};
};

TEST_F(PitTest, Mode3CountsDownByTwoAndLatches) {
  pit.out8(kPitControlPort, 0x36);  // channel 0, low/high, mode 3
  pit.out8(kPitChannel0Port, 0x00);
  pit.out8(kPitChannel0Port, 0x10);  // 1000h
  EXPECT_EQ(pit.count(0), 0x1000);
  now = 5;
  EXPECT_EQ(pit.count(0), 0x1000 - 10);
  pit.out8(kPitControlPort, 0x00);  // latch
  now = 100;
  EXPECT_EQ(pit.in8(kPitChannel0Port), uint8_t(0x1000 - 10));
  EXPECT_EQ(pit.in8(kPitChannel0Port), uint8_t((0x1000 - 10) >> 8));
  EXPECT_EQ(pit.count(0), 0x1000 - 200);  // latch released after both bytes
  EXPECT_EQ(pit.next_event_clocks(), 0x1000u);
  now = 0x1000;
  pit.advance_to(now);
  EXPECT_EQ(pic_regs.irr, 1);
  EXPECT_EQ(pit.next_event_clocks(), 0x2000u);
}

TEST_F(PitTest, Mode2CountsByOneAndNewCountWaitsForPeriodEnd) {
  pit.out8(kPitControlPort, 0x34);  // channel 0, low/high, mode 2
  pit.out8(kPitChannel0Port, 100);
  pit.out8(kPitChannel0Port, 0);
  now = 30;
  EXPECT_EQ(pit.count(0), 70);
  pit.out8(kPitChannel0Port, 50);
  pit.out8(kPitChannel0Port, 0);
  EXPECT_EQ(pit.count(0), 70);  // the running period is not cut short
  now = 100;
  pit.advance_to(now);
  EXPECT_EQ(pit.period_clocks(0), 50u);
  EXPECT_EQ(pit.next_event_clocks(), 150u);
  // Reprogrammed after its period ended but before the clock reached the device: that
  // period's interrupt has still come.
  pic_regs.irr = 0;
  now = 151;
  pit.out8(kPitControlPort, 0x34);
  EXPECT_EQ(pic_regs.irr, 1);
}

TEST_F(PitTest, NewCountOnTheSpeakerChannelTakesOverAtItsPeriodEnd) {
  // A tone changed by writing only a new count (no control word) changes at the end of the
  // running period, on channel 2 as on channel 0.
  pit.out8(kPitControlPort, 0xB6);  // channel 2, low/high, mode 3
  pit.out8(kPitChannel2Port, uint8_t(1000 & 0xFF));
  pit.out8(kPitChannel2Port, uint8_t(1000 >> 8));
  now = 300;
  pit.out8(kPitChannel2Port, uint8_t(400 & 0xFF));
  pit.out8(kPitChannel2Port, uint8_t(400 >> 8));
  EXPECT_EQ(pit.period_clocks(2), 1000u);
  EXPECT_EQ(pit.count(2), 1000 - 2 * 300);
  now = 999;
  EXPECT_EQ(pit.period_clocks(2), 1000u);
  now = 1000;
  EXPECT_EQ(pit.period_clocks(2), 400u);
  EXPECT_EQ(pit.count(2), 400);
  EXPECT_TRUE(pit.output(2));
  now = 1000 + 250;  // second half of the new period
  EXPECT_FALSE(pit.output(2));
  pit.out8(kPitControlPort, 0x80);  // latch channel 2
  EXPECT_EQ(pit.in8(kPitChannel2Port), uint8_t(400 - 2 * 50));
  EXPECT_EQ(pit.in8(kPitChannel2Port), uint8_t((400 - 2 * 50) >> 8));
  now = 5000;  // and it stays the new period
  EXPECT_EQ(pit.period_clocks(2), 400u);
  // With the gate low, a new count waits; the rising gate starts it at once.
  pit.set_gate(2, false);
  pit.out8(kPitChannel2Port, uint8_t(700 & 0xFF));
  pit.out8(kPitChannel2Port, uint8_t(700 >> 8));
  now = 5010;
  pit.set_gate(2, true);
  EXPECT_EQ(pit.period_clocks(2), 700u);
  EXPECT_EQ(pit.count(2), 700);
}

TEST(Interrupts, TimerIrqReachesItsVectorAtTheProgrammedRate) {
  auto m = headless_machine();
  int ticks = 0;
  m->set_vector(8, m->register_handler([&](Regs&) {
    ++ticks;
    out8(kPicCommandPort, kPicEoi);
  }));
  out8(kPitControlPort, 0x36);
  out8(kPitChannel0Port, uint8_t(11932 & 0xFF));  // 100 Hz
  out8(kPitChannel0Port, uint8_t(11932 >> 8));
  while (m->now() < kPitHz) idle();
  EXPECT_NEAR(ticks, 100, 1);
}

TEST(Interrupts, HandlerWithoutEoiBlocksTheNextTick) {
  auto m = headless_machine();
  int ticks = 0;
  m->set_vector(8, m->register_handler([&](Regs&) { ++ticks; }));
  out8(kPitControlPort, 0x34);
  out8(kPitChannel0Port, 0xE8);
  out8(kPitChannel0Port, 0x03);  // 1000 clocks
  m->delay_ms(20);
  EXPECT_EQ(ticks, 1);
}

TEST(Interrupts, NestedHandlerRunsOnlyAfterEoiAndSti) {
  auto m = headless_machine();
  int depth = 0, max_depth = 0, ticks = 0;
  m->set_vector(8, m->register_handler([&](Regs&) {
    ++ticks;
    ++depth;
    max_depth = std::max(max_depth, depth);
    out8(kPicCommandPort, kPicEoi);
    sti();
    if (depth == 1) m->delay_ms(5);  // long enough for the next tick to come in
    --depth;
  }));
  out8(kPitControlPort, 0x34);
  out8(kPitChannel0Port, 0xE8);
  out8(kPitChannel0Port, 0x03);
  m->delay_ms(3);
  EXPECT_GE(max_depth, 2);
}

TEST(Interrupts, SoftwareInterruptClearsIfAndRestoresIt) {
  auto m = headless_machine();
  bool if_inside = true;
  m->set_vector(0x60, m->register_handler([&](Regs& r) {
    if_inside = m->interrupts_enabled();
    r.set_carry(true);
    r.ax = 0x1234;
  }));
  Regs r;
  intr(0x60, r);
  EXPECT_FALSE(if_inside);
  EXPECT_TRUE(m->interrupts_enabled());
  EXPECT_TRUE(r.carry());
  EXPECT_EQ(r.ax, 0x1234);
  // A vector that names no native code acts as IRET.
  m->set_vector(0x61, FarPtr{0x0100, 0x1234});
  Regs q;
  q.ax = 7;
  intr(0x61, q);
  EXPECT_EQ(q.ax, 7);
}

TEST(Interrupts, ChainingToASavedVector) {
  auto m = headless_machine();
  std::string order;
  m->set_vector(0x1C, m->register_handler([&](Regs&) { order += "old "; }));
  FarPtr saved = m->vector(0x1C);
  m->set_vector(0x1C, m->register_handler([&](Regs& r) {
    order += "new ";
    call_handler(saved, r);
  }));
  Regs r;
  intr(0x1C, r);
  EXPECT_EQ(order, "new old ");
}

TEST(SharedRecords, SurviveAJoin) {
  auto m = headless_machine();
  struct Thing {
    uint32_t value = 42;
  };
  EXPECT_EQ(m->record<Thing>("thing").value, 42u);
  m->record<Thing>("thing").value = 7;
  auto joined = Machine::join(m->mapping_fd());
  EXPECT_FALSE(joined->fresh());
  EXPECT_EQ(joined->record<Thing>("thing").value, 7u);
}

}  // namespace
}  // namespace pc
