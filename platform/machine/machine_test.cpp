#include "platform/machine/machine.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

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
  // The same name at another address finds the same record.
  static const char same_name[] = "thing";
  EXPECT_EQ(&m->record<Thing>(same_name), &m->record<Thing>("thing"));
  auto joined = Machine::join(m->mapping_fd());
  EXPECT_FALSE(joined->fresh());
  EXPECT_EQ(joined->record<Thing>("thing").value, 7u);
}

// Video-memory-like test device: each byte costs 1 us; it counts its calls.
class CountingMemory : public MemoryDevice {
 public:
  CountingMemory() : MemoryDevice(1000) {}
  uint8_t read8(uint32_t address) override { return bytes[address & 0xFFF]; }
  void write8(uint32_t address, uint8_t value) override {
    ++byte_writes;
    bytes[address & 0xFFF] = value;
  }
  void write_span(uint32_t address, const uint8_t* data, uint32_t count) override {
    ++span_calls;
    for (uint32_t i = 0; i < count; ++i) bytes[(address + i) & 0xFFF] = data[i];
  }
  uint8_t bytes[0x1000] = {};
  int byte_writes = 0, span_calls = 0;
};

TEST(Memory, SpansSplitAtDevicesRomAndTheEndOfTheAddressSpace) {
  auto m = headless_machine();
  CountingMemory video;
  m->map_memory(0xA0000, 0xA0FFF, &video);
  const uint8_t data[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
  m->write_span(0x9FFF8, data, 16);
  EXPECT_EQ(m->read8(0x9FFF8), 1);
  EXPECT_EQ(m->read8(0x9FFFF), 8);
  EXPECT_EQ(video.span_calls, 1);  // the device's part in one call
  EXPECT_EQ(video.bytes[0], 9);
  EXPECT_EQ(video.bytes[7], 16);
  // ROM keeps its bytes; the span wraps at 1 MB to plain RAM.
  uint8_t rom_before = m->read8(0xFFFFE);
  m->fill_span(0xFFFFE, 0x5A, 4);
  EXPECT_EQ(m->read8(0xFFFFE), rom_before);
  EXPECT_EQ(m->read8(0x00000), 0x5A);
  EXPECT_EQ(m->read8(0x00001), 0x5A);
  EXPECT_EQ(video.byte_writes, 0);
  // Blocks read and written through the same rules, also empty ones.
  uint8_t back[16] = {};
  m->read_block(0x9FFF8, back, 16);
  EXPECT_EQ(std::vector<uint8_t>(back, back + 16), std::vector<uint8_t>(data, data + 16));
  m->read_block(0x1000, nullptr, 0);
  m->write_block(0x1000, nullptr, 0);
}

TEST(Memory, DeviceAccessesCostBusTime) {
  auto m = headless_machine();
  CountingMemory video;
  m->map_memory(0xA0000, 0xA0FFF, &video);
  uint64_t start = m->now();
  const std::vector<uint8_t> row(50, 7);
  m->write_span(0xA0000, row.data(), 50);  // 50 us, gathered
  m->fill_span(0xA0100, 1, 20);             // 20 us
  for (int i = 0; i < 20; ++i) m->read8(0xA0000 + uint32_t(i));  // 20 us
  EXPECT_EQ(m->now(), start);              // not yet on the clock
  m->safe_point(0);
  EXPECT_EQ(m->now() - start, 9 * kPitHz / 100000);  // 90 us
  // Plain RAM costs nothing.
  m->fill_span(0x2000, 0, 4096);
  m->safe_point(0);
  EXPECT_EQ(m->now() - start, 9 * kPitHz / 100000);
  // A program that only draws still lets time pass: its accesses become safe points.
  uint64_t before = m->now();
  for (int i = 0; i < 100000; ++i) m->write8(0xA0000 + uint32_t(i & 0xFFF), 1);
  EXPECT_GE(m->now() - before, clocks_from_ms(100) - kPitHz / 10000);
}

// A span timed as bytes reaches its safe points where the byte writes it stands for do: a
// fast timer's handler sees the same clock and the same bytes written at each tick, and the
// bus time left over after the last safe point is the same.
TEST(Memory, SpansTimedAsBytesHaveTheSafePointsOfTheByteWrites) {
  struct Tick {
    uint64_t clocks;
    int written;
    bool operator==(const Tick&) const = default;
  };
  enum class Way { bytes, span_as_bytes, span_one_access };
  auto run = [](Way way) {
    auto m = headless_machine();
    CountingMemory video;
    m->map_memory(0xA0000, 0xA0FFF, &video);
    auto written = [&] { return int(std::count(video.bytes, video.bytes + 4000, 7)); };
    std::vector<Tick> ticks;
    m->set_vector(8, m->register_handler([&](Regs&) {
      ticks.push_back({m->now(), written()});
      out8(kPicCommandPort, kPicEoi);
    }));
    out8(kPitControlPort, 0x36);
    out8(kPitChannel0Port, 150);  // a tick every 126 us
    out8(kPitChannel0Port, 0);
    const std::vector<uint8_t> row(4000, 7);
    if (way == Way::bytes)
      for (uint32_t i = 0; i < row.size(); ++i) m->write8(0xA0000 + i, row[i]);
    else
      m->write_span(0xA0000, row.data(), uint32_t(row.size()),
                    way == Way::span_as_bytes ? SpanTiming::as_bytes : SpanTiming::one_access);
    ticks.push_back({m->now(), written()});
    m->safe_point(0);
    ticks.push_back({m->now(), written()});
    return ticks;
  };
  const std::vector<Tick> by_bytes = run(Way::bytes);
  ASSERT_GT(by_bytes.size(), 20u);
  EXPECT_LT(by_bytes.front().written, 4000);
  EXPECT_EQ(run(Way::span_as_bytes), by_bytes);
  // As one access, the span's ticks all come after it.
  EXPECT_EQ(run(Way::span_one_access).front().written, 4000);
}

// A host clock of the test's own: time moves only when the machine sleeps or the test says.
class FakeHostClock : public HostClock {
 public:
  int64_t now = 5000000000;
  int64_t slept_ns = 0;
  int64_t now_ns() override { return now; }
  void sleep_ns(int64_t ns) override {
    if (ns <= 0) return;
    now += ns;
    slept_ns += ns;
  }
};

// A machine whose clock keeps pace with `clock`, as in a window (no window is opened here).
std::unique_ptr<Machine> window_machine(HostClock& clock) {
  Profile profile;
  profile.window = true;
  auto m = Machine::boot(profile);
  m->set_host_clock(clock);
  return m;
}

// A program that draws (100 us of bus time) and waits for a 100 Hz timer, 60 times; the
// host stalls for `stall_ns` in the tenth tick. Gives the virtual time of every tick.
struct TickRun {
  std::vector<uint64_t> tick_clocks;
  std::vector<int64_t> slept_before_tick;  // the host clock's sleep so far, at each tick
};

TickRun run_ticks(Machine& m, FakeHostClock* clock, int64_t stall_ns) {
  TickRun run;
  CountingMemory video;
  m.map_memory(0xA0000, 0xA0FFF, &video);
  m.set_vector(8, m.register_handler([&](Regs&) {
    run.tick_clocks.push_back(m.now());
    if (clock) {
      run.slept_before_tick.push_back(clock->slept_ns);
      if (run.tick_clocks.size() == 10) clock->now += stall_ns;
    }
    out8(kPicCommandPort, kPicEoi);
  }));
  out8(kPitControlPort, 0x34);
  out8(kPitChannel0Port, uint8_t(11932 & 0xFF));
  out8(kPitChannel0Port, uint8_t(11932 >> 8));
  const std::vector<uint8_t> row(100, 1);
  while (run.tick_clocks.size() < 60) {
    m.write_span(0xA0000, row.data(), uint32_t(row.size()));
    m.idle();
  }
  return run;
}

// The window runs on the headless timeline: host stalls move no virtual time. The machine
// catches up without sleeping, then sleeps again; a stall past a quarter of a second moves
// the wall clock's origin instead, so the machine sleeps again at once.
TEST(Time, InAWindowHostStallsMoveNoVirtualTime) {
  auto headless = headless_machine();
  const std::vector<uint64_t> expected = run_ticks(*headless, nullptr, 0).tick_clocks;
  headless.reset();
  constexpr int64_t kTickNs = 10000000;
  struct Case {
    int64_t stall_ns;
    size_t ticks_without_sleep;  // after the stall (a dropped lag: the tick that drops it)
    bool origin_moves;
  };
  for (Case c : {Case{3000000, 0, false}, Case{200000000, 19, false}, Case{1000000000, 1, true}}) {
    SCOPED_TRACE("stall of " + std::to_string(c.stall_ns / 1000000) + " ms");
    FakeHostClock clock;
    auto m = window_machine(clock);
    const int64_t wall_start = clock.now, origin_start = m->core().wall_origin_ns;
    TickRun run = run_ticks(*m, &clock, c.stall_ns);
    EXPECT_EQ(run.tick_clocks, expected);
    // Tick 10 (index 9) stalls; from tick 11 on, the machine sleeps once it has caught up.
    size_t without_sleep = 0;
    for (size_t i = 10; i < run.slept_before_tick.size() && run.slept_before_tick[i] == run.slept_before_tick[i - 1]; ++i)
      ++without_sleep;
    EXPECT_EQ(without_sleep, c.ticks_without_sleep);
    EXPECT_GT(run.slept_before_tick.back(), run.slept_before_tick[10 + c.ticks_without_sleep]);
    // The wall clock ends where the virtual clock does, but for a dropped lag.
    const int64_t virtual_ns = int64_t(seconds_from_clocks(m->now()) * 1e9);
    const int64_t moved_ns = m->core().wall_origin_ns - origin_start;
    EXPECT_NEAR(double(clock.now - wall_start - moved_ns), double(virtual_ns), 1e5);
    if (c.origin_moves) EXPECT_NEAR(double(moved_ns), double(c.stall_ns - kTickNs), 1e5);
    else EXPECT_EQ(moved_ns, 0);
  }
}

// A status port that changes every 1000 clocks from clock 0: bit 0 is the half-period.
class SquareStatus : public PortDevice {
 public:
  explicit SquareStatus(const Machine& m) : m_(m) {}
  uint8_t in8(uint16_t) override {
    ++reads;
    return uint8_t(m_.now() / 1000 & 1);
  }
  void out8(uint16_t, uint8_t) override {}
  uint64_t next_change_clocks(uint16_t) const override { return (m_.now() / 1000 + 1) * 1000; }
  const Machine& m_;
  int reads = 0;
};

TEST(Ports, AStatusPollIsFastForwardedToTheNextChange) {
  auto run = [](uint64_t& end_clocks, int& reads) {
    auto m = headless_machine();
    SquareStatus status(*m);
    m->bus().attach(0x300, 0x300, &status);
    out8(kPitControlPort, 0x30);  // no timer interrupts to stop at
    int changes = 0;
    for (uint8_t last = in8(0x300); changes < 20;) {
      uint8_t v = in8(0x300);
      changes += v != last;
      last = v;
    }
    end_clocks = m->now();
    reads = status.reads;
  };
  uint64_t end = 0, again = 0;
  int reads = 0, reads_again = 0;
  run(end, reads);
  run(again, reads_again);
  EXPECT_EQ(end, again);  // deterministic
  EXPECT_EQ(reads, reads_again);
  EXPECT_GE(end, 20000u);
  EXPECT_LT(end, 20000u + 20);  // each change read within a few clocks of its time
  EXPECT_LT(reads, 20 * 8);     // not one read per clock
  // A read that sees a change is never followed by a jump: the loop may end there.
}

// A status port whose bit 0 is set for the first 60 clocks (50 us, about a VGA retrace
// pulse) of every 2000.
class PulseStatus : public PortDevice {
 public:
  explicit PulseStatus(const Machine& m) : m_(m) {}
  uint8_t in8(uint16_t) override { return m_.now() % 2000 < 60; }
  void out8(uint16_t, uint8_t) override {}
  uint64_t next_change_clocks(uint16_t) const override {
    const uint64_t start = m_.now() / 2000 * 2000;
    return m_.now() % 2000 < 60 ? start + 60 : start + 2000;
  }
  const Machine& m_;
};

// A poll loop of a short pulse jumps in a window exactly as headless: it sees every pulse at
// the same virtual times, and the machine sleeps until the wall clock reaches them.
TEST(Ports, InAWindowAPollLoopRunsAsHeadless) {
  auto run = [](Machine& m, std::vector<uint64_t>& pulse_clocks) {
    PulseStatus status(m);
    m.bus().attach(0x300, 0x300, &status);
    out8(kPitControlPort, 0x30);
    while (pulse_clocks.size() < 200) {
      while (in8(0x300) & 1) {
      }
      while (!(in8(0x300) & 1)) {
      }
      pulse_clocks.push_back(m.now());
    }
  };
  std::vector<uint64_t> headless_pulses, window_pulses;
  run(*headless_machine(), headless_pulses);
  FakeHostClock clock;
  const int64_t wall_start = clock.now;
  auto m = window_machine(clock);
  run(*m, window_pulses);
  EXPECT_EQ(window_pulses, headless_pulses);
  EXPECT_NEAR(double(clock.now - wall_start), seconds_from_clocks(m->now()) * 1e9, 1e5);
}

}  // namespace
}  // namespace pc
