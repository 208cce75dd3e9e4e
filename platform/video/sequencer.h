// The EGA/VGA sequencer: index at 3C4h, data at 3C5h; registers 00h-04h (reset, clocking
// mode, map mask, character map select, memory mode). Other indexes read 0 and ignore
// writes, unless a super-VGA card claims them (the adapter asks it first).
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kSeqReset = 0x00;
inline constexpr uint8_t kSeqClocking = 0x01;
inline constexpr uint8_t kSeqMapMask = 0x02;
inline constexpr uint8_t kSeqCharMap = 0x03;
inline constexpr uint8_t kSeqMemoryMode = 0x04;

struct SequencerRegs {
  uint8_t index = 0;
  uint8_t reg[5] = {};
};

class Sequencer {
 public:
  explicit Sequencer(SequencerRegs& regs) : r_(regs) {}
  void write_index(uint8_t v) { r_.index = v; }
  uint8_t read_index() const { return r_.index; }
  void write_data(uint8_t v) {
    if (r_.index < sizeof r_.reg) r_.reg[r_.index] = v;
  }
  uint8_t read_data() const { return r_.index < sizeof r_.reg ? r_.reg[r_.index] : 0; }

  uint8_t map_mask() const { return r_.reg[kSeqMapMask] & 0x0F; }                // 02h
  bool eight_dot_chars() const { return r_.reg[kSeqClocking] & 0x01; }           // 01h bit 0
  bool half_dot_clock() const { return r_.reg[kSeqClocking] & 0x08; }            // 01h bit 3
  bool screen_off() const { return r_.reg[kSeqClocking] & 0x20; }                // 01h bit 5
  bool odd_even() const { return !(r_.reg[kSeqMemoryMode] & 0x04); }             // 04h bit 2 clear
  bool chain4() const { return r_.reg[kSeqMemoryMode] & 0x08; }                  // 04h bit 3
  // Font block offsets in plane 2 for attribute bit 3 set (map A) and clear (map B).
  uint32_t font_offset_a() const { return block_offset((r_.reg[kSeqCharMap] >> 2 & 3) | (r_.reg[kSeqCharMap] >> 3 & 4)); }
  uint32_t font_offset_b() const { return block_offset((r_.reg[kSeqCharMap] & 3) | (r_.reg[kSeqCharMap] >> 2 & 4)); }

 private:
  static uint32_t block_offset(uint32_t n) { return (n & 3) * 0x4000 + (n & 4) * 0x800; }
  SequencerRegs& r_;
};

}  // namespace pc
