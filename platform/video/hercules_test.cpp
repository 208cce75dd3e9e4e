#include "platform/video/hercules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/video/cga.h"
#include "platform/video/pcjr.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

constexpr uint8_t kHerculesGraphicsCrtc[12] = {0x35, 0x2D, 0x2E, 0x07, 0x5B, 0x02, 0x57, 0x57, 0x02, 0x03, 0x00, 0x00};
constexpr uint8_t kMonoTextCrtc[12] = {0x61, 0x50, 0x52, 0x0F, 0x19, 0x06, 0x19, 0x19, 0x02, 0x0D, 0x0B, 0x0C};
constexpr uint64_t kTickClocks = 65536;
// The PCjr's and Tandy's 16-colour mode: 160 bytes a line at the 80-column bandwidth.
constexpr uint8_t k16ColourCrtc[12] = {0x71, 0x50, 0x5A, 0x0A, 0x3F, 0x06, 0x32, 0x38, 0x02, 0x03, 0x06, 0x07};

void program_colour_crtc(Machine& m, const uint8_t (&crtc)[12]) {
  for (uint8_t r = 0; r < 12; ++r) {
    m.out8(kColourCrtcIndexPort, r);
    m.out8(kColourCrtcDataPort, crtc[r]);
  }
}

void program_mono(Machine& m, uint8_t mode, const uint8_t (&crtc)[12]) {
  m.out8(kMonoModePort, mode);
  for (uint8_t r = 0; r < 12; ++r) {
    m.out8(kMonoCrtcIndexPort, r);
    m.out8(kMonoCrtcDataPort, crtc[r]);
  }
  m.out8(kMonoModePort, uint8_t(mode | kMonoModeVideoOn));
}

// Clocks until status bit 7 first reads differently, or kTickClocks * 2 when it never does.
uint64_t clocks_until_bit7_changes(Machine& m) {
  uint64_t start = m.now();
  uint8_t first = m.in8(kMonoStatusPort) & 0x80;
  while (m.now() - start < kTickClocks * 2)
    if ((m.in8(kMonoStatusPort) & 0x80) != first) return m.now() - start;
  return kTickClocks * 2;
}

TEST(MonoStatus, HerculesBit7TogglesWithinATickAndMdaNever) {
  for (const auto* crtc : {&kMonoTextCrtc, &kHerculesGraphicsCrtc}) {
    auto herc = boot_card(DisplayCard::hercules);
    herc->out8(kHerculesConfigPort, 0x01);
    program_mono(*herc, crtc == &kMonoTextCrtc ? 0x20 : 0x02, *crtc);
    EXPECT_LT(clocks_until_bit7_changes(*herc), kTickClocks);
    auto mda = boot_card(DisplayCard::mda);
    program_mono(*mda, 0x20, *crtc);
    EXPECT_EQ(clocks_until_bit7_changes(*mda), kTickClocks * 2);
    // Bit 0 (horizontal retrace) moves on both.
    bool zero = false, one = false;
    for (int i = 0; i < 200; ++i) ((mda->in8(kMonoStatusPort) & 1) ? one : zero) = true;
    EXPECT_TRUE(zero && one);
  }
}

TEST(MonoMemory, HerculesSecondPageNeedsTheConfigurationBit) {
  auto herc = boot_card(DisplayCard::hercules);
  herc->write8(0xB8000, 0x12);
  EXPECT_EQ(herc->read8(0xB8000), 0xFF);
  herc->out8(kHerculesConfigPort, 0x03);
  herc->write8(0xB8000, 0x12);
  EXPECT_EQ(herc->read8(0xB8000), 0x12);
  herc->write8(0xB7FFF, 0x34);
  EXPECT_EQ(herc->read8(0xB7FFF), 0x34);
  auto mda = boot_card(DisplayCard::mda);  // 4 KB mirrored
  mda->write8(0xB0010, 0x56);
  EXPECT_EQ(mda->read8(0xB1010), 0x56);
  EXPECT_EQ(mda->read8(0xB8010), 0xFF);
  // The cursor location reads back (the probe of an adapter's CRT controller).
  mda->out8(kMonoCrtcIndexPort, 0x0F);
  mda->out8(kMonoCrtcDataPort, 0x5A);
  EXPECT_EQ(mda->in8(kMonoCrtcDataPort), 0x5A);
  EXPECT_EQ(mda->in8(0x3D5), 0xFF);
}

TEST(CgaHardware, MemoryMirrorsAndStatusMoves) {
  auto m = boot_card(DisplayCard::cga);
  m->write8(0xB8000 + 5, 0xAB);
  EXPECT_EQ(m->read8(0xBC000 + 5), 0xAB);
  m->out8(kCgaModePort, 0x09);
  const uint8_t crtc[16] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0, 0, 0, 0};
  for (uint8_t r = 0; r < 16; ++r) {
    m->out8(kColourCrtcIndexPort, r);
    m->out8(kColourCrtcDataPort, crtc[r]);
  }
  uint64_t start = m->now();
  while (m->in8(kColourStatusPort) & kStatusVerticalRetrace) {}
  while (!(m->in8(kColourStatusPort) & kStatusVerticalRetrace)) {}
  uint64_t first = m->now();
  while (m->in8(kColourStatusPort) & kStatusVerticalRetrace) {}
  while (!(m->in8(kColourStatusPort) & kStatusVerticalRetrace)) {}
  EXPECT_NEAR(double(m->now() - first), kPitHz / 59.9, 100);
  EXPECT_LT(first - start, kTickClocks);
}

TEST(Crtc6845Status, PollsAreFastForwardedWithoutMissingAChange) {
  expect_polls_see_every_change(DisplayCard::cga, kColourStatusPort, kTickClocks / 2, [](Machine& m) {
    m.out8(kCgaModePort, 0x09);
    const uint8_t crtc[16] = {0x71, 0x50, 0x5A, 0x0A, 0x1F, 0x06, 0x19, 0x1C, 0x02, 0x07, 0x06, 0x07, 0, 0, 0, 0};
    for (uint8_t r = 0; r < 16; ++r) {
      m.out8(kColourCrtcIndexPort, r);
      m.out8(kColourCrtcDataPort, crtc[r]);
    }
  });
  expect_polls_see_every_change(DisplayCard::hercules, kMonoStatusPort, kTickClocks / 2, [](Machine& m) {
    m.out8(kHerculesConfigPort, 0x01);
    program_mono(m, 0x02, kHerculesGraphicsCrtc);
  });
}

// The video arrays of the PCjr and the Tandy and the InColor card answer their status ports
// from the same 6845 beam: a poll of 3DAh or 3BAh jumps from change to change on them too.
TEST(Crtc6845Status, PcjrTandyAndInColorPollsAreFastForwardedWithoutMissingAChange) {
  // The 320x200 16-colour mode: the PCjr's mode control 1 through 3DAh (address, then data),
  // the Tandy's CGA mode control and its array's mode register.
  expect_polls_see_every_change(DisplayCard::pcjr, kColourStatusPort, kTickClocks / 2, [](Machine& m) {
    m.in8(kColourStatusPort);
    m.out8(kColourStatusPort, kArrayModeControl1);
    m.out8(kColourStatusPort, kPcjrGraphics | kPcjrVideoOn | kPcjr16Colours | kPcjrHighBandwidth);
    m.out8(kPcjrPagePort, 0xF6);
    program_colour_crtc(m, k16ColourCrtc);
  });
  expect_polls_see_every_change(DisplayCard::tandy, kColourStatusPort, kTickClocks / 2, [](Machine& m) {
    m.out8(kCgaModePort, 0x1B);
    m.out8(kColourStatusPort, kArrayModeControl2);
    m.out8(kTandyArrayDataPort, kTandy16Colours);
    program_colour_crtc(m, k16ColourCrtc);
  });
  for (uint8_t mode : {uint8_t(0x20), uint8_t(0x02)}) {  // text, graphics
    SCOPED_TRACE(mode);
    expect_polls_see_every_change(DisplayCard::incolor, kMonoStatusPort, kTickClocks / 2, [mode](Machine& m) {
      m.out8(kHerculesConfigPort, 0x01);
      program_mono(m, mode, mode == 0x02 ? kHerculesGraphicsCrtc : kMonoTextCrtc);
    });
  }
}

// Span writes and fills into the plain memory of the 6845 cards equal the byte writes they
// stand for: across the CGA's mirror and the 32 KB cards' wrap, through the PCjr's CPU page
// of system RAM in each address mode, in both halves of the monochrome cards' range with
// and without the Hercules card's second page, and byte by byte through the InColor's
// plane logic in graphics.
TEST(Crtc6845Memory, SpansEqualByteWrites) {
  struct Case {
    DisplayCard card;
    uint16_t port;    // a register to set first (0: none)
    uint8_t value;
    uint32_t first;   // where the card's range starts
  };
  const Case cases[] = {
      {DisplayCard::cga, 0, 0, 0xB8000},
      {DisplayCard::plantronics, 0, 0, 0xB8000},
      {DisplayCard::tandy, 0, 0, 0xB8000},
      {DisplayCard::pcjr, kPcjrPagePort, 0x36, 0xB8000},  // text pages: CPU page 6
      {DisplayCard::pcjr, kPcjrPagePort, 0x7E, 0xB8000},  // two banks: CPU page 7
      {DisplayCard::pcjr, kPcjrPagePort, 0xF6, 0xB8000},  // four banks: 32 KB from page 6
      {DisplayCard::mda, 0, 0, 0xB0000},
      {DisplayCard::hercules, 0, 0, 0xB0000},
      {DisplayCard::hercules, kHerculesConfigPort, 0x03, 0xB0000},
      {DisplayCard::incolor, kHerculesConfigPort, 0x03, 0xB0000},  // text: plane 0 plain
  };
  std::vector<uint8_t> data(0x9000);
  for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 29 + (i >> 7));
  // The PCjr's pages lie in system RAM from 64 KB; the cards' memory is the video record.
  constexpr uint32_t kRamFirst = 0x10000, kRamBytes = 0x10000, kVideoBytes = 0x40000;
  auto snapshot = [&](Machine& m) {
    std::vector<uint8_t> s(m.memory() + kRamFirst, m.memory() + kRamFirst + kRamBytes);
    const uint8_t* video = m.record<VideoRam>(kVideoRamRecord).bytes;
    s.insert(s.end(), video, video + kVideoBytes);
    return s;
  };
  auto restore = [&](Machine& m, const std::vector<uint8_t>& s) {
    std::copy(s.begin(), s.begin() + kRamBytes, m.memory() + kRamFirst);
    std::copy(s.begin() + kRamBytes, s.end(), m.record<VideoRam>(kVideoRamRecord).bytes);
  };
  for (const Case& c : cases) {
    auto m = boot_card(c.card);
    if (c.port) m->out8(c.port, c.value);
    std::vector<uint8_t> seeded(kRamBytes + kVideoBytes);
    for (size_t i = 0; i < seeded.size(); ++i) seeded[i] = uint8_t(i * 13 + (i >> 11));
    // Spans: the whole range (past a 16 KB or 32 KB wrap), across a mirror or page end, and
    // across the middle of the monochrome range.
    const struct { uint32_t offset, count; } spans[] = {{0, 0x8000}, {0x3FF0, 0x20}, {0x7FF8, 0x10}, {0x0FFA, 0x9000}};
    for (const auto& span : spans)
      for (bool fill : {false, true}) {
        SCOPED_TRACE(::testing::Message() << card_name(c.card) << " register " << std::hex << int(c.value) << " at "
                                          << c.first + span.offset << (fill ? " fill" : " write"));
        uint32_t address = c.first + span.offset;
        uint32_t count = std::min(span.count, 0xC0000 - address);
        restore(*m, seeded);
        for (uint32_t i = 0; i < count; ++i) m->write8(address + i, fill ? 0x6C : data[i]);
        std::vector<uint8_t> by_bytes = snapshot(*m);
        restore(*m, seeded);
        if (fill) m->fill_span(address, 0x6C, count);
        else m->write_span(address, data.data(), count);
        ASSERT_TRUE(snapshot(*m) == by_bytes);
      }
  }
  // In the InColor's graphics a span takes the plane logic byte by byte: with the reset
  // registers every plane gets the byte.
  auto m = boot_card(DisplayCard::incolor);
  m->out8(kHerculesConfigPort, 0x01);
  program_mono(*m, 0x02, kHerculesGraphicsCrtc);
  m->write_span(0xB0100, data.data(), 16);
  const uint8_t* planes = m->record<VideoRam>(kVideoRamRecord).bytes;
  for (uint32_t p = 0; p < 4; ++p)
    EXPECT_TRUE(std::equal(data.begin(), data.begin() + 16, planes + p * kInColorPlaneBytes + 0x100)) << p;
}

}  // namespace
}  // namespace pc
