// The EGA/VGA graphics controller: index at 3CEh, data at 3CFh; registers 00h-08h and the
// four latches. It carries every CPU access between the window and the planes: write modes
// 0-3, set/reset, data rotate and function, bit mask, read modes 0-1 and colour compare.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kGcSetReset = 0x00;
inline constexpr uint8_t kGcEnableSetReset = 0x01;
inline constexpr uint8_t kGcColourCompare = 0x02;
inline constexpr uint8_t kGcDataRotate = 0x03;
inline constexpr uint8_t kGcReadMap = 0x04;
inline constexpr uint8_t kGcMode = 0x05;
inline constexpr uint8_t kGcMisc = 0x06;
inline constexpr uint8_t kGcColourDontCare = 0x07;
inline constexpr uint8_t kGcBitMask = 0x08;

struct GraphicsRegs {
  uint8_t index = 0;
  uint8_t reg[9] = {};
  uint8_t latch[4] = {};
};

class GraphicsController {
 public:
  GraphicsController(GraphicsRegs& regs, bool vga) : r_(regs), vga_(vga) {}
  void write_index(uint8_t v) { r_.index = v; }
  uint8_t read_index() const { return r_.index; }
  void write_data(uint8_t v) {
    if (r_.index < sizeof r_.reg) r_.reg[r_.index] = v;
  }
  uint8_t read_data() const { return r_.index < sizeof r_.reg ? r_.reg[r_.index] : 0; }

  uint8_t write_mode() const { return r_.reg[kGcMode] & 3; }     // 05h bits 0-1
  bool read_mode1() const { return r_.reg[kGcMode] & 0x08; }                       // 05h bit 3
  bool odd_even() const { return r_.reg[kGcMode] & 0x10; }                         // 05h bit 4
  bool shift_interleave() const { return r_.reg[kGcMode] & 0x20; }                 // 05h bit 5
  bool shift_256() const { return r_.reg[kGcMode] & 0x40; }                        // 05h bit 6
  bool graphics() const { return r_.reg[kGcMisc] & 0x01; }                         // 06h bit 0
  bool chain_odd_even() const { return r_.reg[kGcMisc] & 0x02; }                   // 06h bit 1
  uint8_t memory_map() const { return r_.reg[kGcMisc] >> 2 & 3; }                  // 06h bits 2-3
  uint8_t read_map() const { return r_.reg[kGcReadMap] & 3; }                      // 04h

  void load_latches(const uint8_t planes[4]);
  // The byte each plane receives for a CPU write of `value` (write modes 0-3).
  void write_planes(uint8_t value, uint8_t out[4]) const;
  // What a CPU read returns once the latches hold the addressed bytes.
  uint8_t read_result(uint8_t plane) const;
  const uint8_t* latches() const { return r_.latch; }

 private:
  uint8_t alu(uint8_t data, uint8_t latch) const;
  GraphicsRegs& r_;
  bool vga_ = true;
};

}  // namespace pc
