// The Trident 8900 super-VGA card (1 MB): reading sequencer 0Bh gives the chip id and
// selects the "new" register set, writing it the old one; in the new set sequencer 0Eh is
// the 64 KB bank with bit 1 stored inverted. Its BIOS mode 5Dh is 640x480x256.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kTridentVersionIndex = 0x0B;
inline constexpr uint8_t kTridentBankIndex = 0x0E;
inline constexpr uint8_t kTridentBankXor = 0x02;  // bank bit 1 is stored inverted
inline constexpr uint8_t kTridentChipId = 0x04;

struct TridentRegs {
  bool new_mode = false;
  uint8_t bank = 0;          // the bank, after undoing the inverted bit 1
  uint8_t old_mode_0e = 0;
};

class TridentChip {
 public:
  explicit TridentChip(TridentRegs& regs) : r_(regs) {}
  bool seq_write(uint8_t index, uint8_t value);
  bool seq_read(uint8_t index, uint8_t& value);
  uint32_t window_base() const { return r_.bank * 0x10000u; }

 private:
  TridentRegs& r_;
};

namespace vbios {
struct SvgaBios;
extern const SvgaBios kTridentBios;
}  // namespace vbios

}  // namespace pc
