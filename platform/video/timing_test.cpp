#include "platform/video/timing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "platform/video/bios_test_util.h"
#include "platform/video/display.h"
#include "platform/video/hercules.h"
#include "platform/video/render.h"
#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

// Every card charges its bus time for each byte read, written or put by a span: an 8-bit
// card 1 us, a 16-bit card (VGA class, super-VGA in a bank window, MCGA) 0.4 us. On the
// super-VGA cards the span lands in the bank the card's bank register selects.
TEST(VideoBusTime, EveryCardChargesItsAccessTime) {
  struct Case {
    DisplayCard card;
    uint16_t mode;      // BIOS mode
    uint32_t address;   // where the test reads and writes
    uint32_t ns;        // bus time of one access
    uint16_t bank = 0;  // the viewer's bank number, on the super-VGA cards
    uint32_t bank_base = 0;
  };
  const Case cases[] = {
      {DisplayCard::cga, 0x04, 0xB8000, kIsa8BitAccessNs},
      {DisplayCard::plantronics, 0x04, 0xB8000, kIsa8BitAccessNs},
      {DisplayCard::att, 0x40, 0xB8000, kIsa8BitAccessNs},
      {DisplayCard::pcjr, 0x09, 0xB8000, kIsa8BitAccessNs},
      {DisplayCard::tandy, 0x09, 0xB8000, kIsa8BitAccessNs},
      {DisplayCard::mda, 0x07, 0xB0000, kIsa8BitAccessNs},
      {DisplayCard::incolor, 0x07, 0xB0000, kIsa8BitAccessNs},  // then graphics, by hand
      {DisplayCard::ega, 0x10, 0xA0000, kIsa8BitAccessNs},
      {DisplayCard::ega_multisync, 0x10, 0xA0000, kIsa8BitAccessNs},
      {DisplayCard::mcga, 0x13, 0xA0000, kIsa16BitAccessNs},
      {DisplayCard::vga, 0x13, 0xA0000, kIsa16BitAccessNs},
      {DisplayCard::orchid, 0x2E, 0xA0000, kIsa16BitAccessNs, 3, 3 * 0x10000},
      {DisplayCard::video7, 0x67, 0xA0000, kIsa16BitAccessNs, 3, 3 * 0x10000},
      {DisplayCard::paradise, 0x5F, 0xA0000, kIsa16BitAccessNs, 48, 48 * 0x1000},  // 4 KB steps
  };
  constexpr uint32_t kBytes = 1000;
  std::vector<uint8_t> data(kBytes);
  for (uint32_t i = 0; i < kBytes; ++i) data[i] = uint8_t(i * 7 + 1);
  for (const Case& c : cases) {
    SCOPED_TRACE(card_name(c.card));
    auto m = boot_machine(c.card);
    int10(c.mode);
    if (c.card == DisplayCard::incolor) {
      out8(kHerculesConfigPort, kHerculesAllowGraphics);
      out8(kMonoModePort, kMonoModeGraphics | kMonoModeVideoOn);
    }
    if (c.bank) viewer_set_bank(c.card, c.bank);
    m->safe_point(0);
    uint64_t start = m->now();
    for (uint32_t i = 0; i < kBytes; ++i) m->write8(c.address + i, data[i]);
    m->write_span(c.address + kBytes, data.data(), kBytes);
    m->fill_span(c.address + 2 * kBytes, 0x55, kBytes);
    for (uint32_t i = 0; i < kBytes; ++i) m->read8(c.address + i);
    m->safe_point(0);
    double want = 4.0 * kBytes * c.ns * 1e-9 * kPitHz;
    EXPECT_NEAR(double(m->now() - start), want, 2 + 2 * kInterruptCostClocks);  // a tick may come
    if (c.bank) {
      const uint8_t* ram = m->record<VideoRam>(kVideoRamRecord).bytes;
      EXPECT_TRUE(std::equal(data.begin(), data.end(), ram + c.bank_base + kBytes));
      EXPECT_EQ(ram[c.bank_base + 3 * kBytes - 1], 0x55);
    }
  }
}

// The PCjr's screen is system RAM: at its own addresses the fast paths reach it (a host view,
// direct bytes) at no bus time, and the display shows what they wrote; its B800h window is
// the video array's, with bus time, no host view, and spans into the CPU page.
TEST(VideoBusTime, ThePcjrScreenIsPlainRamAtItsOwnAddresses) {
  Profile profile;
  profile.window = false;
  profile.card = DisplayCard::pcjr;
  profile.memory_kb = 128;
  auto m = Machine::boot(profile);
  install_bios(*m);
  install_video(*m);
  int10(0x0009);  // 320x200 in 16 colours: 32 KB from 96 KB, the CPU page too
  ASSERT_EQ(peek8(0x40, 0x8A) & 0x3F, 6 << 3 | 6);
  constexpr uint32_t kScreen = 0x18000;
  uint8_t* view = m->ram_view(kScreen, 0x8000);
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(m->ram_view(0xB8000, 1), nullptr);
  m->safe_point(0);
  uint64_t start = m->now();
  std::fill(view, view + 160, 0x12);                                         // line 0: the view
  for (uint32_t i = 0; i < 160; ++i) m->write8(kScreen + 0x2000 + i, 0x34);  // line 1: bytes
  m->safe_point(0);
  EXPECT_EQ(m->now(), start);
  const std::vector<uint8_t> line(160, 0x56);
  m->write_span(0xB8000 + 0x4000, line.data(), 160);  // line 2 through the window
  m->safe_point(0);
  EXPECT_NEAR(double(m->now() - start), 160 * kIsa8BitAccessNs * 1e-9 * kPitHz, 2);
  EXPECT_EQ(view[0x4000], 0x56);
  EXPECT_EQ(m->read8(0xB8000 + 0x2000), 0x34);
  Frame f;
  ASSERT_TRUE(render_display(*m, f));
  for (uint32_t y = 0; y < 3; ++y)
    for (uint32_t x = 0; x < 320; x += 53) {
      uint8_t byte = y == 0 ? 0x12 : y == 1 ? 0x34 : 0x56;
      uint8_t pixel = (x & 1) ? byte & 0x0F : byte >> 4;
      EXPECT_EQ(f.pixels[y * f.width + x], irgb_rgb(pixel)) << x << "," << y;  // the BIOS's palette: 0-15
    }
}

}  // namespace
}  // namespace pc
