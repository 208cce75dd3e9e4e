// The bank registers of the super-VGA cards, which place the 64 KB window at A000h over
// their larger memory:
// - Paradise: graphics controller 09h (PR0A) = window base in 4 KB units, written only
//   while 0Fh (PR5) holds 05h.
// - ATI: extended registers behind index port 1CEh / data 1CFh; B2h bits 1-4 = bank.
// - Trident 8900: reading sequencer 0Bh gives the chip id and selects the new register set,
//   writing it the old one; in the new set sequencer 0Eh = bank xor 02h (bits 0-3).
// - Tseng ET4000: 3CDh = write bank (bits 0-3) and read bank (bits 4-7); the extension key
//   is written to 3BFh and 3D8h.
#pragma once
#include <cstdint>

#include "platform/machine/profile.h"
#include "platform/video/ports.h"

namespace pc {

inline constexpr uint16_t kTsengKeyPort1 = kHerculesConfigPort;
inline constexpr uint16_t kTsengKeyPort2 = kCgaModePort;

inline constexpr uint8_t kParadiseBankIndex = 0x09;
inline constexpr uint8_t kParadiseBank2Index = 0x0A;  // PR0B, the second window
inline constexpr uint8_t kParadiseLockIndex = 0x0F;
inline constexpr uint8_t kParadiseUnlocked = 0x05;
inline constexpr uint8_t kAtiBankIndex = 0xB2;
inline constexpr uint8_t kTridentVersionIndex = 0x0B;
inline constexpr uint8_t kTridentBankIndex = 0x0E;
inline constexpr uint8_t kTridentBankXor = 0x02;  // bank bit 1 is stored inverted
inline constexpr uint8_t kTridentChipId = 0x04;

struct SvgaRegs {
  uint8_t paradise_bank = 0;   // PR0A
  uint8_t paradise_lock = 0;   // PR5
  uint8_t ati_index = 0;
  uint8_t ati_reg[256] = {};
  bool trident_new_mode = false;
  uint8_t trident_bank = 0;    // the bank, after undoing the inverted bit 1
  uint8_t trident_old_mode_0e = 0;
  uint8_t tseng_segment = 0;
  uint8_t tseng_key1 = 0;
  uint8_t tseng_key2 = 0;
};

class SuperVga {
 public:
  SuperVga(SvgaRegs& regs, DisplayCard card) : r_(regs), card_(card) {}
  // Register hooks: true when the card claims the index (the standard chip then stays out).
  bool seq_write(uint8_t index, uint8_t value);
  bool seq_read(uint8_t index, uint8_t& value);
  bool gc_write(uint8_t index, uint8_t value);
  bool gc_read(uint8_t index, uint8_t& value);
  // The card's own ports (ATI extended registers, Tseng segment select and key).
  bool claims_port(uint16_t port) const;
  uint8_t in8(uint16_t port);
  void out8(uint16_t port, uint8_t value);

  // Where the window starts in the card's memory (bytes of the linear frame or of a plane).
  uint32_t write_base() const;
  uint32_t read_base() const;

 private:
  SvgaRegs& r_;
  DisplayCard card_;
};

}  // namespace pc
