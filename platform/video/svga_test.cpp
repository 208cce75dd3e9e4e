#include "platform/video/svga.h"

#include <gtest/gtest.h>

#include "platform/video/vga_test_util.h"

namespace pc {
namespace {

using namespace testing_video;

// A 640x480 line of 640 bytes: line 102 starts at FF00h of bank 0 and ends in bank 1.
constexpr uint32_t kLine102 = 102 * 640;

uint8_t& linear_byte(Machine& m, uint32_t linear) { return m.record<VideoRam>(kVideoRamRecord).bytes[linear]; }

// Writes line 102 through the window as a program does: the part in bank 0, then the rest
// after selecting bank 1 with `select`.
void write_line_102(Machine& m, const std::function<void(uint8_t)>& select) {
  select(0);
  for (uint32_t x = 0; x < 256; ++x) m.write8(0xA0000 + 0xFF00 + x, uint8_t(x));
  select(1);
  for (uint32_t x = 256; x < 640; ++x) m.write8(0xA0000 + x - 256, uint8_t(x));
}

void expect_line_102(Machine& m) {
  for (uint32_t x : {0u, 255u, 256u, 639u}) EXPECT_EQ(linear_byte(m, kLine102 + x), uint8_t(x)) << x;
}

TEST(SuperVgaBanks, ParadiseWindowMovesInFourKilobyteSteps) {
  auto m = boot_card(DisplayCard::paradise);
  program(*m, kMode13);
  auto select = [&m](uint8_t bank) {  // 64 KB banks as 16 steps of 4 KB
    m->out16(0x3CE, 0x050F);
    m->out16(0x3CE, uint16_t(0x09 | (bank * 16) << 8));
  };
  write_line_102(*m, select);
  expect_line_102(*m);
  m->out16(0x3CE, 0x0F09);  // step 15: line 102 at offset 0F00h
  EXPECT_EQ(m->read8(0xA0000 + 0x0F00 + 5), 5);
  m->out16(0x3CE, 0x000F);  // locked: the window register ignores writes
  m->out16(0x3CE, 0x2009);
  m->out8(0x3CE, 0x09);
  EXPECT_EQ(m->in8(0x3CF), 0x0F);
  auto vga = boot_card(DisplayCard::vga);  // a plain VGA reads 0 at index 09h
  vga->out8(0x3CE, 0x09);
  EXPECT_EQ(vga->in8(0x3CF), 0x00);
}

TEST(SuperVgaBanks, AtiBankInExtendedRegisterB2KeepsOtherBits) {
  auto m = boot_card(DisplayCard::ati);
  program(*m, kMode13);
  m->out16(kAtiExtendedPort, 0xE1B2);  // bits the bank select must keep
  auto select = [&m](uint8_t bank) {
    m->out8(kAtiExtendedPort, 0xB2);
    uint8_t v = m->in8(kAtiExtendedPort + 1);
    m->out16(kAtiExtendedPort, uint16_t(0xB2 | ((v & 0xE1) | bank * 2) << 8));
  };
  write_line_102(*m, select);
  expect_line_102(*m);
  select(3);
  m->out8(kAtiExtendedPort, 0xB2);
  EXPECT_EQ(m->in8(kAtiExtendedPort + 1), 0xE1 | 6);
  m->write8(0xA0000, 0x3C);
  EXPECT_EQ(linear_byte(*m, 0x30000), 0x3C);
}

TEST(SuperVgaBanks, TridentNewModeBankIsInvertedInBit1) {
  auto m = boot_card(DisplayCard::trident);
  program(*m, kMode13);
  auto select = [&m](uint8_t bank) {
    m->out8(0x3CE, 0x06);
    m->out8(0x3CF, uint8_t(m->in8(0x3CF) | 0x04));
    m->out8(0x3C4, 0x0B);
    m->in8(0x3C5);  // reading the version selects the new registers
    m->out16(0x3C4, uint16_t(0x0E | (bank ^ 0x02) << 8));
  };
  write_line_102(*m, select);
  expect_line_102(*m);
  select(9);
  m->write8(0xA0000 + 4, 0x5D);
  EXPECT_EQ(linear_byte(*m, 0x90004), 0x5D);
  m->out16(0x3C4, 0x000B);  // old registers: 0Eh is no longer the bank
  m->out16(0x3C4, 0x020E);
  EXPECT_EQ(m->read8(0xA0000 + 4), 0x5D);
  m->out8(0x3C4, 0x0B);
  EXPECT_EQ(m->in8(0x3C5), kTridentChipId);
}

TEST(SuperVgaBanks, TsengSegmentSelectHasReadAndWriteBanks) {
  auto m = boot_card(DisplayCard::tseng);
  program(*m, kMode13);
  auto select = [&m](uint8_t bank) {
    m->out8(0x3BF, 0x03);
    m->out8(0x3D8, 0xA0);
    m->out8(0x3CD, uint8_t((bank & 0x0F) * 0x11));
  };
  write_line_102(*m, select);
  expect_line_102(*m);
  select(3);
  EXPECT_EQ(m->in8(0x3CD), 0x33);
  m->out8(0x3CD, 0x12);  // write bank 2, read bank 1
  m->write8(0xA0000 + 8, 0x77);
  EXPECT_EQ(linear_byte(*m, 0x20008), 0x77);
  EXPECT_EQ(m->read8(0xA0000 + 0x0100), linear_byte(*m, 0x10100));
  EXPECT_EQ(video_memory_bytes(*m), 1024u * 1024);
}

}  // namespace
}  // namespace pc
