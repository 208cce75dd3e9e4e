// Register sets and helpers shared by the display hardware tests: each standard mode as a
// BIOS would program it, written through the ports only.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "platform/machine/machine.h"
#include "platform/video/hardware.h"
#include "platform/video/video_ram.h"

namespace pc::testing_video {

struct VgaModeRegs {
  uint8_t misc;
  uint8_t seq[5];
  uint8_t crtc[25];
  uint8_t gc[9];
  uint8_t ac[21];
};

inline constexpr uint8_t kIdentityPalette[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15};

inline constexpr VgaModeRegs kMode13 = {
    0x63, {0x03, 0x01, 0x0F, 0x00, 0x0E},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0xBF, 0x1F, 0x00, 0x41, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x40, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x40, 0x05, 0x0F, 0xFF},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x41, 0x00, 0x0F, 0x00, 0x00}};

inline constexpr VgaModeRegs kMode12 = {
    0xE3, {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5F, 0x4F, 0x50, 0x82, 0x54, 0x80, 0x0B, 0x3E, 0x00, 0x40, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0xEA, 0x8C, 0xDF, 0x28, 0x00, 0xE7, 0x04, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0x01, 0x00, 0x0F, 0x00, 0x00}};

inline constexpr VgaModeRegs kMode3 = {
    0x67, {0x03, 0x00, 0x03, 0x00, 0x02},
    {0x5F, 0x4F, 0x50, 0x82, 0x55, 0x81, 0xBF, 0x1F, 0x00, 0x4F, 0x0D, 0x0E, 0x00,
     0x00, 0x00, 0x00, 0x9C, 0x8E, 0x8F, 0x28, 0x1F, 0x96, 0xB9, 0xA3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x0E, 0x00, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
     0x0C, 0x00, 0x0F, 0x08, 0x00}};

// EGA 640x350 16 colours.
inline constexpr VgaModeRegs kEgaMode10 = {
    0xA7, {0x03, 0x01, 0x0F, 0x00, 0x06},
    {0x5B, 0x4F, 0x53, 0x37, 0x52, 0x00, 0x6C, 0x1F, 0x00, 0x00, 0x00, 0x00, 0x00,
     0x00, 0x00, 0x00, 0x5E, 0x2B, 0x5D, 0x28, 0x0F, 0x5F, 0x0A, 0xE3, 0xFF},
    {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x05, 0x0F, 0xFF},
    {0x00, 0x01, 0x02, 0x03, 0x04, 0x05, 0x14, 0x07, 0x38, 0x39, 0x3A, 0x3B, 0x3C, 0x3D, 0x3E, 0x3F,
     0x01, 0x00, 0x0F, 0x00, 0x00}};

inline std::unique_ptr<Machine> boot_card(DisplayCard card) {
  Profile profile;
  profile.window = false;
  profile.card = card;
  auto m = Machine::boot(profile);
  install_display_hardware(*m);
  return m;
}

inline void program(Machine& m, const VgaModeRegs& r) {
  m.out8(0x3C2, r.misc);
  for (uint8_t i = 0; i < 5; ++i) m.out16(0x3C4, uint16_t(i | r.seq[i] << 8));
  m.out16(0x3D4, 0x0011);  // unprotect registers 0-7
  for (uint8_t i = 0; i < 25; ++i) m.out16(0x3D4, uint16_t(i | r.crtc[i] << 8));
  for (uint8_t i = 0; i < 9; ++i) m.out16(0x3CE, uint16_t(i | r.gc[i] << 8));
  m.in8(0x3DA);
  for (uint8_t i = 0; i < 21; ++i) {
    m.out8(0x3C0, i);
    m.out8(0x3C0, r.ac[i]);
  }
  m.out8(0x3C0, 0x20);
}

inline void set_dac(Machine& m, uint8_t index, uint8_t r, uint8_t g, uint8_t b) {
  m.out8(0x3C8, index);
  m.out8(0x3C9, r);
  m.out8(0x3C9, g);
  m.out8(0x3C9, b);
}

inline uint32_t widen6(uint8_t r, uint8_t g, uint8_t b) {
  auto w = [](uint8_t v) { return uint32_t(v * 4 + v / 16); };
  return w(r) << 16 | w(g) << 8 | w(b);
}

// A DAC of distinct channel values, so that a swapped channel shows, and its colours.
inline void load_test_dac(Machine& m) {
  for (int i = 0; i < 256; ++i) set_dac(m, uint8_t(i), uint8_t(i % 64), uint8_t((i * 7 + 3) % 64), uint8_t((i * 13 + 20) % 64));
}
inline uint32_t test_dac_rgb(int i) { return widen6(uint8_t(i % 64), uint8_t((i * 7 + 3) % 64), uint8_t((i * 13 + 20) % 64)); }

// The changes of a status port over `clocks`, as (clock of the read that saw it, value):
// read in a tight loop (which the machine fast-forwards from change to change), or with a
// read of an unclaimed port between (which it never does). `reads` counts the port's reads.
inline std::vector<std::pair<uint64_t, uint8_t>> status_changes(Machine& m, uint16_t port, uint64_t clocks,
                                                                 bool tight, uint64_t* reads = nullptr) {
  constexpr uint16_t kUnclaimedPort = 0x2F8;
  std::vector<std::pair<uint64_t, uint8_t>> changes;
  uint64_t end = m.now() + clocks;
  int last = -1;
  while (m.now() < end) {
    uint8_t v = m.in8(port);
    if (reads) ++*reads;
    if (v != last) changes.push_back({m.now(), v});
    last = v;
    if (!tight) m.in8(kUnclaimedPort);
  }
  return changes;
}

// Two machines set up alike read a status port for `clocks`, one in a tight loop, one with
// other reads between: they see the same changes, each at nearly the same clock, and the
// tight loop needs far fewer reads than there are clocks.
template <class SetUp>
void expect_polls_see_every_change(DisplayCard card, uint16_t port, uint64_t clocks, SetUp set_up) {
  auto tight_machine = boot_card(card);
  auto slow_machine = boot_card(card);
  set_up(*tight_machine);
  set_up(*slow_machine);
  ASSERT_EQ(tight_machine->now(), slow_machine->now());
  uint64_t tight_reads = 0;
  auto tight = status_changes(*tight_machine, port, clocks, true, &tight_reads);
  auto slow = status_changes(*slow_machine, port, clocks, false);
  ASSERT_GT(slow.size(), 10u);
  EXPECT_LT(tight_reads, clocks / 4);  // one read a clock when the machine does not jump
  ASSERT_EQ(tight.size(), slow.size());
  for (size_t i = 0; i < tight.size(); ++i) {
    ASSERT_EQ(tight[i].second, slow[i].second) << "change " << i;
    ASSERT_NEAR(double(tight[i].first), double(slow[i].first), 3) << "change " << i;
  }
}

inline uint8_t& plane_byte(Machine& m, uint32_t offset, int plane) {
  return m.record<VideoRam>(kVideoRamRecord).bytes[offset * 4 + uint32_t(plane)];
}

}  // namespace pc::testing_video
