#include "platform/video/ega_vga.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

constexpr uint32_t kA000 = 0xA0000;

// A VGA in a plain planar set-up: colour ports, RAM on, A000h 64 KB, all planes, no tricks.
std::unique_ptr<Machine> planar_vga() {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode12);
  return m;
}

void gc(Machine& m, uint8_t index, uint8_t value) { m.out16(0x3CE, uint16_t(index | value << 8)); }
void seq(Machine& m, uint8_t index, uint8_t value) { m.out16(0x3C4, uint16_t(index | value << 8)); }

void seed(Machine& m, uint32_t offset, const uint8_t (&planes)[4]) {
  for (int p = 0; p < 4; ++p) plane_byte(m, offset, p) = planes[p];
}

struct WriteCase {
  const char* name;
  uint8_t map_mask, mode, set_reset, enable_sr, rotate, bit_mask;
  uint8_t cpu_value;
  uint8_t before[4];  // plane bytes at the address (also loaded into the latches by a read)
  uint8_t after[4];
};

TEST(EgaVgaMemory, WriteModesThroughLatchesMasksAndSetReset) {
  const WriteCase cases[] = {
      {"mode 0 map mask", 0x05, 0, 0, 0, 0, 0xFF, 0xA5, {1, 2, 3, 4}, {0xA5, 2, 0xA5, 4}},
      {"mode 0 bit mask keeps latch", 0x0F, 0, 0, 0, 0, 0xF0, 0x00, {0x11, 0x22, 0x33, 0x44}, {0x01, 0x02, 0x03, 0x04}},
      {"mode 0 set/reset", 0x0F, 0, 0x0A, 0x0F, 0, 0xF0, 0x00, {0x11, 0x22, 0x33, 0x44}, {0x01, 0xF2, 0x03, 0xF4}},
      {"mode 0 partial enable", 0x0F, 0, 0x01, 0x01, 0, 0xFF, 0x3C, {0, 0, 0, 0}, {0xFF, 0x3C, 0x3C, 0x3C}},
      {"mode 0 rotate and AND", 0x0F, 0, 0, 0, 0x08 | 4, 0xFF, 0x0F, {0xF0, 0x0F, 0xFF, 0x00}, {0xF0, 0x00, 0xF0, 0x00}},
      {"mode 0 OR", 0x0F, 0, 0, 0, 0x10, 0xFF, 0x81, {0x10, 0x00, 0xFF, 0x7E}, {0x91, 0x81, 0xFF, 0xFF}},
      {"mode 0 XOR", 0x0F, 0, 0, 0, 0x18, 0x0F, 0xFF, {0x55, 0xAA, 0x00, 0xFF}, {0x5A, 0xA5, 0x0F, 0xF0}},
      {"mode 1 copies latches", 0x0F, 1, 0, 0, 0, 0x00, 0x00, {9, 8, 7, 6}, {9, 8, 7, 6}},
      {"mode 2 colour bits", 0x0F, 2, 0, 0, 0, 0x3C, 0x09, {0, 0xFF, 0xFF, 0}, {0x3C, 0xC3, 0xC3, 0x3C}},
      {"mode 3 set/reset through rotated mask", 0x0F, 3, 0x06, 0, 0, 0x0F, 0xFF, {0xFF, 0, 0, 0xFF}, {0xF0, 0x0F, 0x0F, 0xF0}},
      {"mode 3 map mask", 0x02, 3, 0x0F, 0, 1, 0xFF, 0x01, {0, 0, 0, 0}, {0, 0x80, 0, 0}},
  };
  for (const WriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto m = planar_vga();
    seed(*m, 0x100, c.before);
    seq(*m, 2, c.map_mask);
    gc(*m, 0, c.set_reset);
    gc(*m, 1, c.enable_sr);
    gc(*m, 3, c.rotate);
    gc(*m, 5, c.mode);
    gc(*m, 8, c.bit_mask);
    m->read8(kA000 + 0x100);  // latches
    m->write8(kA000 + 0x100, c.cpu_value);
    for (int p = 0; p < 4; ++p) EXPECT_EQ(plane_byte(*m, 0x100, p), c.after[p]) << "plane " << p;
  }
}

// Spans equal the byte writes they stand for in every register state: each state is tried
// with a write and a fill, on a VGA, an EGA and a 64 KB EGA, from the same memory and
// latches. The states include those of the viewer's drawing: one plane of the map mask at a
// time (planar 16 colours, unchained 256 colours) and the text modes' odd/even planes.
TEST(EgaVgaMemory, SpansEqualByteWritesInEveryRegisterState) {
  struct State {
    uint8_t mode, rotate, enable_sr, bit_mask, map_mask, memory_mode, memory_map;
  };
  std::vector<State> states;
  for (uint8_t mode : {0, 1, 2, 3})
    for (uint8_t rotate : {0x00, 0x12, 0x0D})  // none; rotate 2 with OR; rotate 5 with AND
      for (uint8_t enable_sr : {0x00, 0x05})
        for (uint8_t bit_mask : {0xFF, 0x3C})
          for (uint8_t map_mask : {0x0F, 0x06, 0x01, 0x08})
            for (uint8_t memory_mode : {0x0E, 0x06, 0x02})  // chain-4, planar, odd/even
              for (uint8_t memory_map : {0, 1, 2, 3})        // A000h 128 KB, A000h 64 KB, B000h, B800h
                states.push_back({mode, rotate, enable_sr, bit_mask, map_mask, memory_mode, memory_map});
  std::vector<uint8_t> data(0x1800);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 37 + (i >> 5));
  // Spans across pages, across the end of a 64 KB window, and in the B000h and B800h windows.
  const struct { uint32_t address, count; } spans[] = {{0xA0FF0, 0x1800}, {0xAFFF0, 0x20}, {0xB0FFE, 5}, {0xB8FFE, 3}};
  for (DisplayCard card : {DisplayCard::vga, DisplayCard::ega, DisplayCard::ega64}) {
    // Two machines from the same memory and latches: one takes byte writes, the other spans.
    // They stay equal from case to case, so neither needs its memory put back.
    std::unique_ptr<Machine> by_bytes = boot_card(card), by_spans = boot_card(card);
    for (Machine* m : {by_bytes.get(), by_spans.get()}) {
      program(*m, kEgaMode10);
      VideoRam& ram = m->record<VideoRam>(kVideoRamRecord);
      for (uint32_t i = 0; i < 0x40000; ++i) ram.bytes[i] = uint8_t(i * 11 + (i >> 9));
      m->read8(0xA0123);  // latches
    }
    const uint8_t* bytes_ram = by_bytes->record<VideoRam>(kVideoRamRecord).bytes;
    const uint8_t* spans_ram = by_spans->record<VideoRam>(kVideoRamRecord).bytes;
    for (const State& st : states) {
      for (Machine* m : {by_bytes.get(), by_spans.get()}) {
        gc(*m, 5, st.mode);
        gc(*m, 3, st.rotate);
        gc(*m, 0, 0x0A);
        gc(*m, 1, st.enable_sr);
        gc(*m, 8, st.bit_mask);
        gc(*m, 6, uint8_t(st.memory_map << 2 | 1));
        seq(*m, 2, st.map_mask);
        seq(*m, 4, st.memory_mode);
      }
      for (const auto& span : spans)
        for (bool fill : {false, true}) {
          for (uint32_t i = 0; i < span.count; ++i) by_bytes->write8(span.address + i, fill ? 0xA7 : data[i]);
          if (fill) by_spans->fill_span(span.address, 0xA7, span.count);
          else by_spans->write_span(span.address, data.data(), span.count);
          ASSERT_TRUE(std::equal(bytes_ram, bytes_ram + 0x40000, spans_ram))
              << int(card) << " mode " << int(st.mode) << " rotate " << int(st.rotate) << " sr " << int(st.enable_sr)
              << " mask " << int(st.bit_mask) << " map mask " << int(st.map_mask) << " memory mode "
              << int(st.memory_mode) << " map " << int(st.memory_map) << " at " << std::hex << span.address
              << (fill ? " fill" : " write");
        }
    }
  }
}

TEST(EgaVgaMemory, WriteMode1CopiesAnotherAddressThroughTheLatches) {
  auto m = planar_vga();
  seed(*m, 10, {0x12, 0x34, 0x56, 0x78});
  gc(*m, 5, 1);
  m->read8(kA000 + 10);
  m->write8(kA000 + 20, 0);
  for (int p = 0; p < 4; ++p) EXPECT_EQ(plane_byte(*m, 20, p), plane_byte(*m, 10, p));
}

TEST(EgaVgaMemory, ReadModes) {
  auto m = planar_vga();
  seed(*m, 7, {0xF0, 0x0F, 0xFF, 0x00});
  for (uint8_t map = 0; map < 4; ++map) {
    gc(*m, 4, map);
    EXPECT_EQ(m->read8(kA000 + 7), plane_byte(*m, 7, map));
  }
  gc(*m, 5, 0x08);  // read mode 1: colour compare
  gc(*m, 2, 0x05);
  gc(*m, 7, 0x0F);
  EXPECT_EQ(m->read8(kA000 + 7), 0xF0);  // bits where planes read 1,0,1,0
  gc(*m, 7, 0x04);                       // only plane 2 counts
  EXPECT_EQ(m->read8(kA000 + 7), 0xFF);
  gc(*m, 7, 0x00);                       // nothing counts: every bit matches
  EXPECT_EQ(m->read8(kA000 + 7), 0xFF);
  gc(*m, 2, 0x02);
  gc(*m, 7, 0x03);
  EXPECT_EQ(m->read8(kA000 + 7), 0x0F);
}

TEST(EgaVgaMemory, ChainFourIsLinearAndShowsAsPlanesWhenUnchained) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  for (uint32_t a = 0; a < 8; ++a) m->write8(kA000 + a, uint8_t(0x70 + a));
  EXPECT_EQ(m->read8(kA000 + 5), 0x75);
  EXPECT_EQ(plane_byte(*m, 1, 1), 0x75);  // byte 5: plane 1, plane offset 1
  EXPECT_EQ(plane_byte(*m, 0, 3), 0x73);
  seq(*m, 4, 0x06);  // chain-4 off: the planes read one at a time
  gc(*m, 4, 2);
  EXPECT_EQ(m->read8(kA000 + 1), 0x76);
  seq(*m, 2, 0x08);  // mode X write: plane 3 only
  m->write8(kA000 + 1, 0xEE);
  seq(*m, 4, 0x0E);
  EXPECT_EQ(m->read8(kA000 + 7), 0xEE);
}

TEST(EgaVgaMemory, OddEvenPairsAndMemoryMapSelect) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode3);
  m->write8(0xB8000, 'A');
  m->write8(0xB8001, 0x1F);
  m->write8(0xB8002, 'B');
  EXPECT_EQ(plane_byte(*m, 0, 0), 'A');
  EXPECT_EQ(plane_byte(*m, 0, 1), 0x1F);
  EXPECT_EQ(plane_byte(*m, 2, 0), 'B');
  EXPECT_EQ(m->read8(0xB8001), 0x1F);
  EXPECT_EQ(m->read8(0xA0000), 0xFF);  // B800h window: A000h does not answer
  m->write8(0xA0000, 0x55);
  EXPECT_EQ(plane_byte(*m, 0, 2), 0);  // plane 2 (the font) untouched by the text window
  const struct { uint8_t map; uint32_t answers; bool has_silent; uint32_t silent; } maps[] = {
      {0, 0xB0000, false, 0}, {1, 0xA0000, true, 0xB0000}, {2, 0xB0000, true, 0xB8000}, {3, 0xB8000, true, 0xB7FFF}};
  for (auto& c : maps) {
    gc(*m, 6, uint8_t(c.map << 2));
    gc(*m, 5, 0);
    seq(*m, 4, 0x06);
    m->write8(c.answers, 0x42);
    EXPECT_EQ(m->read8(c.answers), 0x42) << int(c.map);
    if (c.has_silent) {
      EXPECT_EQ(m->read8(c.silent), 0xFF) << int(c.map);
    }
  }
  m->out8(0x3C2, 0x61);  // RAM disabled
  EXPECT_EQ(m->read8(0xB8000), 0xFF);
}

TEST(EgaVgaMemory, SixtyFourKilobyteEgaChainsOddEvenThroughBit14) {
  auto m = boot_card(DisplayCard::ega64);
  m->out8(0x3C2, 0xA7);
  seq(*m, 4, 0x00);  // odd/even
  seq(*m, 2, 0x03);
  gc(*m, 6, 0x07);   // A000h 64 KB, chain odd/even
  gc(*m, 5, 0x10);
  gc(*m, 8, 0xFF);
  m->write8(kA000 + 0x4002, 0x99);  // beyond 16 KB: bit 14 becomes plane offset bit 0
  EXPECT_EQ(plane_byte(*m, 3, 0), 0x99);
  m->write8(kA000 + 0x0002, 0x11);
  EXPECT_EQ(plane_byte(*m, 2, 0), 0x11);
  m->write8(kA000 + 0x4001, 0x22);  // odd address: plane 1
  EXPECT_EQ(plane_byte(*m, 1, 1), 0x22);
  EXPECT_EQ(m->read8(kA000 + 0x4002), 0x99);
  EXPECT_EQ(m->read8(kA000 + 0x0002), 0x11);
}

TEST(Dac, IndexesAutoIncrementInThreeByteSteps) {
  auto m = boot_card(DisplayCard::vga);
  m->out8(0x3C8, 254);
  const uint8_t values[] = {1, 2, 3, 4, 5, 6, 0x7F, 8, 9};
  for (uint8_t v : values) m->out8(0x3C9, v);
  EXPECT_EQ(m->in8(0x3C8), 1);  // 254, 255, then 0: wrapped
  EXPECT_EQ(m->in8(0x3C7), 0);  // write state
  m->out8(0x3C7, 254);
  EXPECT_EQ(m->in8(0x3C7), 3);  // read state
  uint8_t got[9];
  for (uint8_t& g : got) g = m->in8(0x3C9);
  const uint8_t want[] = {1, 2, 3, 4, 5, 6, 0x3F, 8, 9};  // six bits kept
  for (int i = 0; i < 9; ++i) EXPECT_EQ(got[i], want[i]) << i;
  // An entry is taken only after its third value.
  m->out8(0x3C8, 10);
  m->out8(0x3C9, 33);
  m->out8(0x3C9, 34);
  m->out8(0x3C7, 10);
  EXPECT_EQ(m->in8(0x3C9), 0);
  m->out8(0x3C6, 0x0F);
  EXPECT_EQ(m->in8(0x3C6), 0x0F);
}

TEST(AttributeController, FlipFlopAlternatesAndStatusReadResetsIt) {
  auto m = boot_card(DisplayCard::vga);
  m->out8(0x3C2, 0x63);
  auto read_reg = [&m](uint8_t index) {
    m->in8(0x3DA);
    m->out8(0x3C0, index);
    return m->in8(0x3C1);
  };
  m->in8(0x3DA);
  m->out8(0x3C0, 0x01);  // index
  m->out8(0x3C0, 0x3F);  // data
  m->out8(0x3C0, 0x02);  // index again
  EXPECT_EQ(m->in8(0x3C0), 0x02);
  m->in8(0x3DA);         // reset: the next write is an index, not register 2's data
  m->out8(0x3C0, 0x23);
  m->out8(0x3C0, 0x15);
  EXPECT_EQ(read_reg(0x01), 0x3F);
  EXPECT_EQ(read_reg(0x02), 0x00);
  EXPECT_EQ(read_reg(0x03), 0x15);
  m->in8(0x3DA);
  m->out8(0x3C0, 0x04);
  m->in8(0x3BA);         // the monochrome status port is off in a colour set-up
  m->out8(0x3C0, 0x2A);
  EXPECT_EQ(read_reg(0x04), 0x2A);
}

TEST(EgaVgaRegisters, CrtcPortFollowsMiscAndProtectBit) {
  auto m = boot_card(DisplayCard::vga);
  m->out8(0x3C2, 0x63);
  m->out16(0x3D4, 0x5A0F);
  EXPECT_EQ((m->out8(0x3D4, 0x0F), m->in8(0x3D5)), 0x5A);
  EXPECT_EQ(m->in8(0x3B5), 0xFF);
  m->out16(0x3D4, 0x8011);  // protect 0-7
  m->out16(0x3D4, 0x1201);
  m->out8(0x3D4, 0x01);
  EXPECT_EQ(m->in8(0x3D5), 0x00);
  m->out16(0x3D4, 0x0011);
  m->out16(0x3D4, 0x1201);
  m->out8(0x3D4, 0x01);
  EXPECT_EQ(m->in8(0x3D5), 0x12);
  m->out8(0x3C2, 0x62);  // monochrome addresses
  m->out8(0x3B4, 0x01);
  EXPECT_EQ(m->in8(0x3B5), 0x12);
  EXPECT_EQ(m->in8(0x3D5), 0xFF);
  EXPECT_EQ(m->in8(0x3CC), 0x62);
}

TEST(EgaVgaRegisters, EgaRegistersAreWriteOnlyAndSwitchesReadAtInputStatus0) {
  auto m = boot_card(DisplayCard::ega);
  m->out8(0x3C2, 0xA7);
  m->out16(0x3C4, 0x0F02);
  EXPECT_EQ(m->in8(0x3C5), 0xFF);
  EXPECT_EQ(m->in8(0x3CC), 0xFF);
  m->out16(0x3D4, 0x340E);  // cursor location reads back on the EGA
  m->out8(0x3D4, 0x0E);
  EXPECT_EQ(m->in8(0x3D5), 0x34);
  m->out8(0x3D4, 0x01);
  EXPECT_EQ(m->in8(0x3D5), 0xFF);
  uint8_t setting = 0;
  for (uint8_t n = 0; n < 4; ++n) {
    m->out8(0x3C2, uint8_t(0xA3 | n << 2));
    if (m->in8(0x3C2) & 0x10) setting |= uint8_t(1 << n);
  }
  EXPECT_EQ(setting, kEgaEnhancedSwitches);
  auto mono = boot_card(DisplayCard::ega_mono);
  EXPECT_EQ(ega_switch_setting(*mono), kEgaMonoSwitches);
  EXPECT_EQ(video_memory_bytes(*boot_card(DisplayCard::ega64)), 64u * 1024);
}

// Rising edges of input status 1 bit 3, in PIT clocks apart.
double retrace_period(Machine& m) {
  auto wait_edge = [&m] {
    while (m.in8(0x3DA) & 0x08) {}
    while (!(m.in8(0x3DA) & 0x08)) {}
    return m.now();
  };
  uint64_t a = wait_edge();
  uint64_t b = wait_edge();
  return double(b - a);
}

TEST(EgaVgaRegisters, VerticalRetraceFollowsTheModeTiming) {
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  EXPECT_NEAR(retrace_period(*m), kPitHz / 70.0, 40);
  EXPECT_NEAR(refresh_period_clocks(*m), kPitHz / 70.0, 40);
  // Each register the timing comes from changes it alone, after the timing has been used.
  const double mode13 = retrace_period(*m);
  m->out8(0x3C2, 0x67);  // the 28 MHz dot clock
  EXPECT_NEAR(retrace_period(*m), mode13 * 25.175 / 28.322, 40);
  m->out8(0x3C2, 0x63);
  EXPECT_NEAR(retrace_period(*m), mode13, 40);
  m->out16(0x3C4, 0x0901);  // half the dot clock
  EXPECT_NEAR(retrace_period(*m), mode13 * 2, 40);
  m->out16(0x3C4, 0x0101);
  EXPECT_NEAR(retrace_period(*m), mode13, 40);
  m->out16(0x3D4, 0x0E11);  // registers 0-7 unprotected, the retrace end kept
  m->out16(0x3D4, 0xFF06);  // vertical total 1FFh in place of 1BFh
  EXPECT_NEAR(retrace_period(*m), mode13 * (0x1FF + 2) / (0x1BF + 2), 40);
  program(*m, kMode12);
  EXPECT_NEAR(retrace_period(*m), kPitHz / 60.0, 40);
  // Display enable toggles within a line.
  while (m->in8(0x3DA) & 0x08) {}
  bool seen_on = false, seen_off = false;
  for (int i = 0; i < 3000; ++i) ((m->in8(0x3DA) & 1) ? seen_off : seen_on) = true;
  EXPECT_TRUE(seen_on && seen_off);
}

TEST(EgaVgaRegisters, StatusPollsAreFastForwardedWithoutMissingAChange) {
  const uint64_t frame = kPitHz / 60;
  expect_polls_see_every_change(DisplayCard::vga, 0x3DA, frame, [](Machine& m) { program(m, kMode13); });
  expect_polls_see_every_change(DisplayCard::ega, 0x3DA, frame, [](Machine& m) { program(m, kEgaMode10); });
  expect_polls_see_every_change(DisplayCard::vga, 0x3BA, frame, [](Machine& m) {
    program(m, kMode12);
    m.out8(0x3C2, 0xE2);  // monochrome addressing: the status moves to 3BAh
  });
  // A tight loop over a frame reads a few times per change, not once per clock.
  auto m = boot_card(DisplayCard::vga);
  program(*m, kMode13);
  uint64_t start = m->now();
  int reads = 0;
  while (m->now() - start < frame) {
    m->in8(0x3DA);
    ++reads;
  }
  EXPECT_LT(reads, 3000);
}

}  // namespace
}  // namespace pc
