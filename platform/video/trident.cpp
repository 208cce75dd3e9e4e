/*
 * Models the sequencer registers that pick the Trident's register set and its bank, and drives
 * them from the BIOS side through the ports. Both sides share one convention: select_bank flips
 * bank bit 1 before writing and seq_write flips it back. So bank 5 travels as 7 and r_.bank holds
 * 5.
 */
#include "platform/video/trident.h"

#include "platform/video/bios_int10.h"
#include "platform/video/bios_svga.h"
#include "platform/video/ports.h"

namespace pc {

bool TridentChip::seq_write(uint8_t index, uint8_t value) {
  if (index == kTridentVersionIndex) {
    r_.new_mode = false;
    return true;
  }
  if (index == kTridentBankIndex) {
    if (r_.new_mode) r_.bank = uint8_t((value ^ kTridentBankXor) & 0x0F);
    else r_.old_mode_0e = value;
    return true;
  }
  return false;
}

bool TridentChip::seq_read(uint8_t index, uint8_t& value) {
  if (index == kTridentVersionIndex) {
    r_.new_mode = true;
    value = kTridentChipId;
    return true;
  }
  if (index == kTridentBankIndex) {
    value = r_.new_mode ? uint8_t(r_.bank ^ kTridentBankXor) : r_.old_mode_0e;
    return true;
  }
  return false;
}

namespace vbios {

namespace {

constexpr SvgaMode kModes[] = {{0x5D, SvgaFormat::f640x480x256}};

// Reading sequencer index 0Bh selects the chip's new mode registers.
void prepare(Machine& m, bool) {
  m.out8(kSeqIndexPort, kTridentVersionIndex);
  // Read for its side effect, the value being dropped: in the old register set select_bank's write
  // would land in old_mode_0e and the window would not move.
  m.in8(kSeqDataPort);
}

void select_bank(Machine& m, uint8_t bank) { seq_write(m, kTridentBankIndex, uint8_t(bank ^ kTridentBankXor)); }

}  // namespace

const SvgaBios kTridentBios = {"TRIDENT MICROSYSTEMS TVGA 8900 BIOS", nullptr, kModes, prepare, select_bank, nullptr};

}  // namespace vbios

}  // namespace pc
