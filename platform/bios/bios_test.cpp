#include "platform/bios/bios.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/bios/bda.h"
#include "platform/bios/fonts.h"
#include "platform/bios/rom.h"
#include "platform/bios/speaker.h"
#include "platform/bios/system_port.h"
#include "platform/machine/cpu.h"

namespace pc {
namespace {

std::unique_ptr<Machine> bios_machine(DisplayCard card = DisplayCard::vga, uint16_t memory_kb = 640) {
  Profile profile;
  profile.window = false;
  profile.card = card;
  profile.memory_kb = memory_kb;
  auto m = Machine::boot(profile);
  install_bios(*m);
  return m;
}

uint32_t read_ticks(uint8_t* midnight = nullptr) {
  Regs r;
  r.set_ah(0x00);
  intr(0x1A, r);
  if (midnight) *midnight = r.al();
  return uint32_t(r.cx) << 16 | r.dx;
}

void set_ticks(uint32_t t) {
  Regs r;
  r.set_ah(0x01);
  r.cx = uint16_t(t >> 16);
  r.dx = uint16_t(t);
  intr(0x1A, r);
}

TEST(Bios, DataAreaVectorsAndModelBytePerProfile) {
  struct Case {
    DisplayCard card;
    uint16_t video_bits;
    uint8_t model;
  };
  const Case cases[] = {
      {DisplayCard::vga, 0x00, 0xFC},      {DisplayCard::ega, 0x00, 0xFC},  {DisplayCard::ega_mono, 0x30, 0xFC},
      {DisplayCard::mcga, 0x00, 0xFA},     {DisplayCard::cga, 0x20, 0xFE},  {DisplayCard::mda, 0x30, 0xFE},
      {DisplayCard::hercules, 0x30, 0xFE}, {DisplayCard::tseng, 0x00, 0xFC}, {DisplayCard::none, 0x00, 0xFC},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(card_name(c.card));
    auto m = bios_machine(c.card, 512);
    EXPECT_EQ(peek16(0x40, bda::kEquipment) & bda::kEquipVideoMask, c.video_bits);
    EXPECT_EQ(peek8(0xF000, 0xFFFE), c.model);
    Regs r;
    intr(0x11, r);
    EXPECT_EQ(r.ax, peek16(0x40, bda::kEquipment));
    EXPECT_EQ(r.ax & 0xC1, 0x01);  // exactly one diskette drive
    intr(0x12, r);
    EXPECT_EQ(r.ax, 512);
    EXPECT_EQ(peek16(0x40, bda::kMemorySizeKb), 512);
  }
  auto m = bios_machine();
  EXPECT_EQ(peek16(0x40, bda::kKeyBufferHead), 0x1E);
  EXPECT_EQ(peek16(0x40, bda::kKeyBufferTail), 0x1E);
  EXPECT_EQ(peek16(0x40, bda::kKeyBufferStart), 0x1E);
  EXPECT_EQ(peek16(0x40, bda::kKeyBufferEnd), 0x3E);
  EXPECT_EQ(m->pic().regs().imr, 0xFC);
  EXPECT_EQ(m->pit().period_clocks(0), 0x10000u);
  // Every vector holds a far address; the unused ones share the dummy handler.
  EXPECT_EQ(m->vector(0x1C), m->vector(0x05));
  EXPECT_NE(m->vector(0x08), m->vector(0x05));
  EXPECT_EQ(m->vector(0x1D), (FarPtr{rom::kVideoParameters, 0xF000}));
}

TEST(Bios, VideoParameterTableHoldsThe6845Timings) {
  auto m = bios_machine(DisplayCard::cga);
  FarPtr table = m->vector(0x1D);
  auto at = [&](int i) { return m->read8(table.linear_address() + uint32_t(i)); };
  const uint8_t mono[] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
  for (int i = 0; i < 12; ++i) EXPECT_EQ(at(48 + i), mono[i]) << i;
  EXPECT_EQ(at(16 + 0), 0x71);  // 80x25: horizontal total
  EXPECT_EQ(at(16 + 1), 80);
  EXPECT_EQ(at(32 + 0), 0x38);  // graphics
  EXPECT_EQ(at(32 + 4), 0x7F);
  EXPECT_EQ(at(32 + 6), 0x64);
  EXPECT_EQ(at(32 + 9), 0x01);
  EXPECT_EQ(at(64 + 8 + 3), 80);     // columns of mode 3
  EXPECT_EQ(at(64 + 16 + 6), 0x1E);  // mode control of mode 6
}

TEST(Bios, RomFontIsTheFontTable) {
  auto m = bios_machine();
  uint8_t lower[128 * 8];
  m->read_block(linear(0xF000, 0xFA6E), lower, sizeof lower);
  EXPECT_EQ(std::memcmp(lower, kFont8x8, sizeof lower), 0);
  FarPtr upper_at = m->vector(0x1F);
  uint8_t upper[128 * 8];
  m->read_block(upper_at.linear_address(), upper, sizeof upper);
  EXPECT_EQ(std::memcmp(upper, kFont8x8 + 128 * 8, sizeof upper), 0);
  poke8(0xF000, 0xFA6E + 'A' * 8, 0x5A);  // ROM: programs cannot change it
  EXPECT_EQ(peek8(0xF000, 0xFA6E + 'A' * 8), kFont8x8['A' * 8]);
}

// The glyphs programs show must be there in every size: letters, the accented letters of
// code page 437, and box drawing that joins from cell to cell.
TEST(Bios, FontsHoldCodePage437) {
  struct Font {
    const uint8_t* data;
    int height;
  };
  for (Font f : {Font{kFont8x8, 8}, Font{kFont8x14, 14}, Font{kFont8x16, 16}}) {
    SCOPED_TRACE(f.height);
    auto glyph = [&](int c) { return std::vector<uint8_t>(f.data + c * f.height, f.data + (c + 1) * f.height); };
    auto blank = [&](int c) {
      for (uint8_t b : glyph(c)) if (b) return false;
      return true;
    };
    EXPECT_TRUE(blank(0x00));
    EXPECT_TRUE(blank(' '));
    for (int c = 0x21; c <= 0x7E; ++c) EXPECT_FALSE(blank(c)) << c;
    for (int c = 0x80; c <= 0xA5; ++c) EXPECT_FALSE(blank(c)) << c;  // accented letters
    for (int c = 0xB0; c <= 0xDF; ++c) EXPECT_FALSE(blank(c)) << c;  // box drawing, blocks
    for (int c : {0x82, 0xA0, 0xA1, 0xA2, 0xA3, 0x94, 0x81})   // é á í ó ú ö ü
      EXPECT_NE(glyph(c), glyph(c == 0x82 ? 'e' : c == 0xA0 ? 'a' : c == 0xA1 ? 'i' : c == 0xA2 || c == 0x94 ? 'o' : 'u')) << c;
    // ─ spans the cell; │ covers every line; ┼ both; █ is solid.
    int full_rows = 0;
    for (uint8_t b : glyph(0xC4)) full_rows += b == 0xFF;
    EXPECT_EQ(full_rows, 1);
    uint8_t column = 0xFF;
    for (uint8_t b : glyph(0xB3)) column &= b;
    EXPECT_NE(column, 0);
    for (uint8_t b : glyph(0xC5)) EXPECT_NE(b & column, 0);
    for (uint8_t b : glyph(0xDB)) EXPECT_EQ(b, 0xFF);
    // ═ and ║ are double lines.
    full_rows = 0;
    for (uint8_t b : glyph(0xCD)) full_rows += b == 0xFF;
    EXPECT_EQ(full_rows, 2);
  }
}

TEST(BiosTimer, TicksOverAVirtualMinute) {
  auto m = bios_machine();
  uint32_t start = read_ticks();
  m->delay_ms(60000);
  uint32_t ticks = read_ticks() - start;
  EXPECT_GE(ticks, 1091u);
  EXPECT_LE(ticks, 1093u);
  EXPECT_EQ(peek16(0x40, bda::kTickCount), uint16_t(read_ticks()));
  EXPECT_EQ(m->pic().regs().isr, 0) << "every tick ended with an EOI";
}

TEST(BiosTimer, MidnightRollOverSetsTheFlagOnce) {
  auto m = bios_machine();
  set_ticks(bda::kTicksPerDay - 2);
  m->delay_ms(56 * 3);
  uint8_t midnight = 0;
  uint32_t t = read_ticks(&midnight);
  EXPECT_LE(t, 2u);
  EXPECT_EQ(midnight, 1);
  read_ticks(&midnight);
  EXPECT_EQ(midnight, 0) << "reading clears the flag";
  set_ticks(0x00123456);
  EXPECT_EQ(read_ticks(), 0x00123456u);
}

TEST(BiosTimer, TickHookIsCalledOnEveryTick) {
  auto m = bios_machine();
  int calls = 0;
  uint32_t last_seen = 0;
  bool counted_first = true;
  m->set_vector(0x1C, make_handler([&](Regs&) {
    ++calls;
    uint32_t now = uint32_t(peek16(0x40, 0x6C)) | uint32_t(peek16(0x40, 0x6E)) << 16;
    if (last_seen && now != last_seen + 1) counted_first = false;  // the count is up first
    last_seen = now;
  }));
  uint32_t start = read_ticks();
  m->delay_ms(10000);
  EXPECT_EQ(uint32_t(calls), read_ticks() - start);
  EXPECT_GE(calls, 181);
  EXPECT_TRUE(counted_first);
}

// A tick hook that polls the keyboard, as a timed wait that a key may end does: the poll
// inside the interrupt must neither take the key nor stop the clock.
TEST(BiosTimer, KeyPollInsideTheTickHook) {
  auto m = bios_machine();
  int waiting_seen = 0;
  m->set_vector(0x1C, make_handler([&](Regs&) {
    sti();
    Regs r;
    r.set_ah(0x01);
    intr(0x16, r);
    if (!r.zero()) ++waiting_seen;
  }));
  m->delay_ms(1000);
  EXPECT_EQ(waiting_seen, 0);
  uint32_t start = read_ticks();
  m->delay_ms(1000);
  EXPECT_GE(read_ticks() - start, 17u);
  EXPECT_LE(read_ticks() - start, 19u);
}

// A frame clock as an animation player writes it: INT 8 replaced, PIT channel 0 reprogrammed
// twice in every refresh from inside the handler, the old INT 8 called as an interrupt
// whenever the PIT clocks passed on reach 65536, and the frame work done after EOI and STI,
// so that further timer interrupts come in during it. The BIOS time of day keeps its rate.
TEST(BiosTimer, FrameClockReplacingInt8KeepsTheBiosTickRate) {
  auto m = bios_machine();
  constexpr uint16_t kRefresh = 17045, kDecodePoint = 11718;
  auto program = [](uint16_t count) {
    out8(kPitControlPort, 0x36);
    out8(kPitChannel0Port, uint8_t(count));
    out8(kPitChannel0Port, uint8_t(count >> 8));
  };
  FarPtr old_int8{};
  bool retrace_next = true, busy = false;
  uint16_t accumulator = 0;
  int frames = 0, nested = 0, depth = 0;
  auto pass_ticks_on = [&](Regs& r) {
    uint32_t sum = uint32_t(accumulator) + kRefresh;
    accumulator = uint16_t(sum);
    if (sum > 0xFFFF) {
      call_handler(old_int8, r);  // the BIOS tick; it ends the interrupt at the controller
    } else {
      out8(kPicCommandPort, kPicEoi);
    }
  };
  FarPtr clock = make_handler([&](Regs& r) {
    ++depth;
    if (depth > 1) ++nested;
    if (retrace_next) {
      retrace_next = false;
      while (m->now() % kRefresh > 40) in8(0x61);  // wait for the "retrace"
      program(kDecodePoint);
      pass_ticks_on(r);
    } else if (busy) {
      program(uint16_t(kRefresh - 10));
      pass_ticks_on(r);
    } else {
      busy = true;
      retrace_next = true;
      program(uint16_t(kRefresh - kDecodePoint - 800));
      out8(kPicCommandPort, kPicEoi);
      sti();
      ++frames;
      for (int i = 0; i < (frames % 50 == 0 ? 30000 : 2000); ++i) in8(0x61);  // now and then a long frame
      busy = false;
    }
    --depth;
  });
  cli();
  old_int8 = m->vector(8);
  m->set_vector(8, clock);
  sti();
  uint32_t start = read_ticks();
  uint64_t until = m->now() + clocks_from_ms(20000);
  while (m->now() < until) idle();
  cli();
  m->set_vector(8, old_int8);
  program(0xFFFF);
  sti();
  uint32_t ticks = read_ticks() - start;
  EXPECT_GE(ticks, 362u);  // 20 s at 18.2 a second
  EXPECT_LE(ticks, 366u);
  EXPECT_GT(frames, 20 * 60);  // about one a refresh
  EXPECT_GT(nested, 0) << "timer interrupts came in during long frames";
  EXPECT_EQ(m->pit().period_clocks(0), 0xFFFFu);
  m->delay_ms(1000);
  EXPECT_GE(read_ticks() - start - ticks, 17u) << "the BIOS tick goes on after the hook is gone";
}

// A program started by DOS joins the machine: it finds the BIOS as the first one left it,
// with the keys still in the buffer and the clock's count going on.
TEST(Bios, JoiningProcessKeepsTheStateAndServesTheSameVectors) {
  auto first = bios_machine(DisplayCard::cga);
  first->delay_ms(1000);
  Regs r;
  r.set_ah(0x00);
  first->interrupt(0x1A, r);
  uint32_t ticks_before = uint32_t(r.cx) << 16 | r.dx;
  // A key typed before the child starts (a made word in the buffer, as INT 09h leaves it).
  first->write16(bda::at(bda::kKeyBuffer), 0x1E61);
  first->write16(bda::at(bda::kKeyBufferTail), bda::kKeyBuffer + 2);
  FarPtr int16_at = first->vector(0x16);
  auto child = Machine::join(first->mapping_fd());
  install_bios(*child);
  EXPECT_FALSE(child->fresh());
  EXPECT_EQ(child->vector(0x16), int16_at);
  EXPECT_EQ(peek16(0x40, bda::kEquipment) & bda::kEquipVideoMask, bda::kEquipVideoColour80);
  EXPECT_GE(read_ticks(), ticks_before);
  r.set_ah(0x00);
  intr(0x16, r);
  EXPECT_EQ(r.ax, 0x1E61);
  child->delay_ms(1000);
  EXPECT_GE(read_ticks(), ticks_before + 18);
}

TEST(SystemPort, SpeakerGateAndChannel2Output) {
  auto m = bios_machine();
  double hz = 0;
  EXPECT_FALSE(speaker_sounding(*m, &hz));
  out8(kPitControlPort, 0xB6);  // channel 2, low/high, mode 3
  out8(kPitChannel2Port, 0xE8);
  out8(kPitChannel2Port, 0x03);  // 1000: about 1193 Hz
  out8(kSystemPort, kTimer2Gate);
  EXPECT_FALSE(speaker_sounding(*m, &hz)) << "gate alone does not reach the speaker";
  out8(kSystemPort, kTimer2Gate | kSpeakerData);
  ASSERT_TRUE(speaker_sounding(*m, &hz));
  EXPECT_NEAR(hz, 1193.18, 0.01);
  EXPECT_EQ(in8(kSystemPort) & kWritableBits, kTimer2Gate | kSpeakerData);
  // Bit 5 follows the square wave: high for 500 clocks, low for 500.
  int highs = 0, lows = 0, refresh_changes = 0;
  uint8_t last = in8(kSystemPort);
  for (int i = 0; i < 4000; ++i) {
    uint8_t v = in8(kSystemPort);
    (v & kTimer2Output ? highs : lows)++;
    if ((v ^ last) & kRefreshToggle) ++refresh_changes;
    last = v;
  }
  EXPECT_GT(highs, 1000);
  EXPECT_GT(lows, 1000);
  EXPECT_GT(refresh_changes, 100);
  // With the gate off the output stays high.
  out8(kSystemPort, 0);
  EXPECT_FALSE(speaker_sounding(*m, nullptr));
  for (int i = 0; i < 2000; ++i) ASSERT_NE(in8(kSystemPort) & kTimer2Output, 0);
}

}  // namespace
}  // namespace pc
