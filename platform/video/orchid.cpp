/*
 * Describes the card to the common super-VGA BIOS code: a mode table and two functions that
 * program its one bank register.
 */
#include "platform/video/orchid.h"

#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"

namespace pc::vbios {

namespace {

constexpr SvgaMode kModes[] = {
    {0x29, SvgaFormat::f800x600x16},  {0x2D, SvgaFormat::f640x350x256}, {0x2E, SvgaFormat::f640x480x256},
    {0x30, SvgaFormat::f800x600x256}, {0x37, SvgaFormat::f1024x768x16},
};

void prepare(Machine& m, bool own_mode) { m.out8(kSegmentSelectPort, own_mode ? kOrchidSegments64k : 0); }

// The same bank for reading and writing.
void select_bank(Machine& m, uint8_t bank) {
  // Bank 3 gives 40h | 03h | 18h = 5Bh; bank numbers above 7 wrap.
  m.out8(kSegmentSelectPort, uint8_t(kOrchidSegments64k | (bank & 7) | (bank & 7) << 3));
}

}  // namespace

const SvgaBios kOrchidBios = {"ORCHID/GENOA VGA BIOS", nullptr, kModes, prepare, select_bank, nullptr};

}  // namespace pc::vbios
