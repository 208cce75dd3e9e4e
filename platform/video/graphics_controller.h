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

// Plane p's byte in bits 8p-8p+7 of a word: the controller works on all four planes at once.
inline constexpr uint32_t kEveryPlane = 0x01010101;
// FFh in the byte of each plane whose bit is set in `planes` (bits 0-3).
inline constexpr uint32_t plane_lanes(uint8_t planes) { return ((planes & 0x0Fu) * 0x00204081u & kEveryPlane) * 0xFF; }

// The controller's write function as the registers stand: the plane bytes of a CPU write.
class PlaneWriter {
 public:
  PlaneWriter(const GraphicsRegs& r, bool vga);
  uint32_t operator()(uint8_t value) const {
    const uint32_t rotated = uint32_t(rotate_right(value)) * kEveryPlane;
    uint32_t data = 0, mask = mask_;
    switch (mode_) {
      case 0: data = (rotated & ~set_reset_planes_) | (set_reset_ & set_reset_planes_); break;
      case 1: return latch_;
      case 2: data = plane_lanes(value); break;
      default: data = set_reset_, mask &= rotated; break;  // 3
    }
    switch (function_) {
      case 1: data &= latch_; break;
      case 2: data |= latch_; break;
      case 3: data ^= latch_; break;
      default: break;
    }
    return (data & mask) | (latch_ & ~mask);
  }
  // The plain write: every plane takes the CPU byte as it is.
  bool plain() const { return mode_ == 0 && rotate_ == 0 && set_reset_planes_ == 0 && function_ == 0 && mask_ == ~0u; }

 private:
  uint8_t rotate_right(uint8_t v) const { return rotate_ ? uint8_t(v >> rotate_ | v << (8 - rotate_)) : v; }
  uint8_t mode_ = 0;
  uint8_t rotate_ = 0;
  uint8_t function_ = 0;           // 0 replace, 1 AND, 2 OR, 3 XOR with the latch
  uint32_t set_reset_ = 0;         // the set/reset colour, spread over the planes
  uint32_t set_reset_planes_ = 0;  // write mode 0: the planes that take it
  uint32_t mask_ = 0;              // the bit mask, in every plane
  uint32_t latch_ = 0;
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
  // The byte each plane receives for a CPU write of `value` (write modes 0-3), plane by plane.
  void write_planes(uint8_t value, uint8_t out[4]) const;
  // The same for all planes at once, plane p in bits 8p-8p+7, for a run of writes (writes
  // leave the latches as they are, so the run shares one writer).
  PlaneWriter plane_writer() const;
  // What a CPU read returns once the latches hold the addressed bytes.
  uint8_t read_result(uint8_t plane) const;
  const uint8_t* latches() const { return r_.latch; }

 private:
  uint8_t alu(uint8_t data, uint8_t latch) const;
  GraphicsRegs& r_;
  bool vga_ = true;
};

}  // namespace pc
