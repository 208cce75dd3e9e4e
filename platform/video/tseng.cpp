/*
 * Supplies the ET4000's BIOS mode and a bank switch done wholly with port writes.
 */
#include "platform/video/tseng.h"

#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"

namespace pc::vbios {

namespace {

constexpr SvgaMode kModes[] = {{0x2E, SvgaFormat::f640x480x256}};

void prepare(Machine&, bool) {}

void select_bank(Machine& m, uint8_t bank) {
  m.out8(kTsengKeyPort1, 0x03);  // the key that opens the extended registers
  m.out8(kTsengKeyPort2, 0xA0);
  // Times 11h copies the bank into both nibbles: bank 3 gives 33h, so reads and writes use the
  // same 64 KB.
  m.out8(kSegmentSelectPort, uint8_t((bank & 0x0F) * 0x11));
}

}  // namespace

const SvgaBios kTsengBios = {"Tseng Laboratories ET4000 BIOS", nullptr, kModes, prepare, select_bank, nullptr};

}  // namespace pc::vbios
