#include "platform/video/svga.h"

#include <gtest/gtest.h>

#include "platform/video/bios_test_util.h"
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

// ---- the cards the picture viewer drives itself ----

TEST(SuperVgaBanks, BankRegisterValuesOfEachCard) {
  {
    auto m = boot_machine(DisplayCard::orchid);
    int10(0x002E);
    EXPECT_EQ(in8(0x3CD), 0x40);  // the mode set leaves bank 0, 64 KB segments
    viewer_set_bank(DisplayCard::orchid, 9);
    EXPECT_EQ(in8(0x3CD), 0x49);  // bank 1 in both fields
    m->write8(0xA0000 + 6, 0x66);
    EXPECT_EQ(linear_byte(*m, 0x10006), 0x66);
    EXPECT_EQ(m->read8(0xA0000 + 6), 0x66);
    out8(0x3CD, 0x40 | 2 | 5 << 3);  // write bank 2, read bank 5
    m->write8(0xA0000 + 7, 0x77);
    EXPECT_EQ(linear_byte(*m, 0x20007), 0x77);
    linear_byte(*m, 0x50007) = 0x55;
    EXPECT_EQ(m->read8(0xA0000 + 7), 0x55);
  }
  {
    auto m = boot_machine(DisplayCard::video7);
    int10(0x6F05, 0x0067);
    viewer_set_bank(DisplayCard::video7, 4);
    EXPECT_EQ(indexed_read(0x3C4, 0xF9), 0x00);
    EXPECT_EQ(indexed_read(0x3C4, 0xF6) & 0x0F, 0x05);
    EXPECT_EQ(in8(0x3CC) & 0x20, 0x00);
    m->write8(0xA0000 + 1, 0x44);
    EXPECT_EQ(linear_byte(*m, 0x40001), 0x44);
    viewer_set_bank(DisplayCard::video7, 3);
    EXPECT_EQ(indexed_read(0x3C4, 0xF9), 0x01);
    EXPECT_EQ(indexed_read(0x3C4, 0xF6) & 0x0F, 0x00);
    EXPECT_EQ(in8(0x3CC) & 0x20, 0x20);
    m->write8(0xA0000 + 1, 0x33);
    EXPECT_EQ(linear_byte(*m, 0x30001), 0x33);
    // In the standard modes the bank bits do not move the window.
    int10(0x0013);
    viewer_set_bank(DisplayCard::video7, 3);
    m->write8(0xA0000 + 2, 0x13);
    EXPECT_EQ(linear_byte(*m, 2), 0x13);
  }
  for (DisplayCard card : {DisplayCard::paradise, DisplayCard::paradise256}) {
    SCOPED_TRACE(card_name(card));
    auto m = boot_machine(card);
    int10(0x005E);
    viewer_set_bank(card, 15);
    EXPECT_EQ(indexed_read(0x3CE, 0x09), 0x0F);
    m->write8(0xA0000 + 0x0F00, 0x5E);  // line 102 of 640x400 starts at 4 KB bank 15, offset F00h
    EXPECT_EQ(linear_byte(*m, 102 * 640), 0x5E);
  }
}

TEST(SuperVgaBanks, Video7ExtensionRegistersUnlockAndIdentify) {
  for (DisplayCard card : {DisplayCard::video7, DisplayCard::v7chip}) {
    SCOPED_TRACE(card_name(card));
    auto m = boot_machine(card);
    indexed_write(0x3D4, 0x0C, 0x00);
    EXPECT_EQ(indexed_read(0x3D4, 0x1F), 0xEA);  // the identification: 0Ch xor EAh
    indexed_write(0x3D4, 0x0C, 0x12);
    EXPECT_EQ(indexed_read(0x3D4, 0x1F), 0xF8);
    indexed_write(0x3C4, 0x06, 0xAE);
    EXPECT_EQ(indexed_read(0x3C4, 0x06), 0x00);
    indexed_write(0x3C4, 0xF6, 0x0A);  // locked: ignored
    indexed_write(0x3C4, 0x06, 0xEA);
    EXPECT_EQ(indexed_read(0x3C4, 0x06), 0x01);
    EXPECT_EQ(indexed_read(0x3C4, 0xF6), 0x00);
    indexed_write(0x3C4, 0xF6, 0x0A);
    EXPECT_EQ(indexed_read(0x3C4, 0xF6), 0x0A);
  }
  auto vga = boot_machine(DisplayCard::vga);
  EXPECT_EQ(indexed_read(0x3D4, 0x1F), 0x00);
  EXPECT_EQ(indexed_read(0x3C4, 0x06), 0x00);
}

TEST(SuperVgaBanks, ExtensionBiosCallsOfVideo7AndParadise) {
  {
    auto m = boot_machine(DisplayCard::video7);
    EXPECT_EQ(int10(0x6F00, 0).bx, 0x5637);
    EXPECT_EQ(int10(0x6F07).ah() & 0x7F, 2);  // two 256 KB units
    const uint8_t modes[] = {0x62, 0x63, 0x65, 0x66, 0x67, 0x69};
    for (uint8_t mode : modes) {
      int10(0x6F05, mode);
      EXPECT_EQ(peek8(0x40, 0x49), mode);
    }
  }
  {
    auto m = boot_machine(DisplayCard::v7chip);
    EXPECT_EQ(int10(0x6F00, 0).bx, 0x0000);  // no extension BIOS
    int10(0x0064);
    EXPECT_EQ(peek8(0x40, 0x49), 0x64);
  }
  {
    auto m = boot_machine(DisplayCard::paradise256);
    EXPECT_EQ(int10(0x007F, 0x0200).ch(), 4);  // 4 x 64 KB
    int10(0x005F);                              // 640x480x256 needs more than 256 KB
    EXPECT_EQ(peek8(0x40, 0x49), 0x03);
    EXPECT_NE(int10(0x007E, 640, 480, 256).bl(), 0x7F);  // not answered
    EXPECT_EQ(int10(0x007E, 640, 400, 256).bl(), 0x7F);
    EXPECT_EQ(peek8(0x40, 0x49), 0x5E);
  }
}

}  // namespace
}  // namespace pc
