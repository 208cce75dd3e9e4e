/*
 * Plugs the ATI card into the super-VGA BIOS interface. mark_rom stamps the signature and the
 * extended port number into the ROM image, and select_bank later takes the port from that ROM word
 * instead of a constant.
 */
#include "platform/video/ati.h"

#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"
#include "platform/video/rom.h"

namespace pc::vbios {

namespace {

constexpr SvgaMode kModes[] = {{0x62, SvgaFormat::f640x480x256}};

void mark_rom(std::vector<uint8_t>& rom) {
  static constexpr char kMark[] = "761295520";
  constexpr uint32_t kMarkOffset = 0x0031;
  rom[kRomAtiPortOffset] = uint8_t(kAtiExtendedPort);
  rom[kRomAtiPortOffset + 1] = uint8_t(kAtiExtendedPort >> 8);
  for (uint32_t i = 0; i + 1 < sizeof kMark; ++i) rom[kMarkOffset + i] = uint8_t(kMark[i]);
}

void prepare(Machine&, bool) {}

// Bank bits 1-4 of index B2h; the register's other bits stay as they are.
void select_bank(Machine& m, uint8_t bank) {
  uint16_t port = m.read16(linear(kVideoRomSegment, kRomAtiPortOffset));
  m.out8(port, kAtiBankIndex);
  uint8_t v = m.in8(uint16_t(port + 1));
  // The word write puts the index in the low byte and the data in the high one: bank 3 over a zero
  // register sends 06B2h.
  m.out16(port, uint16_t(kAtiBankIndex | uint16_t((v & 0xE1) | ((bank << 1) & 0x1E)) << 8));
}

}  // namespace

const SvgaBios kAtiBios = {"ATI VGA BIOS", mark_rom, kModes, prepare, select_bank, nullptr};

}  // namespace pc::vbios
