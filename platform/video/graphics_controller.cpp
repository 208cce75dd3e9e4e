/*
 * Works out the bytes the four planes receive on a CPU write and the byte a CPU read returns. Both
 * start from the latches, so load_latches must run before read_result, and a write merges with
 * whatever the last load left. write_planes goes plane by plane; PlaneWriter copies registers and
 * latches once and works on a 32-bit word.
 */
#include "platform/video/graphics_controller.h"

#include <bit>
#include <cstring>

namespace pc {

// The PlaneWriter constructor copies the latch array straight into a word, which puts plane 0 in
// bits 0-7 only in this byte order.
static_assert(std::endian::native == std::endian::little, "plane bytes are kept in words, plane 0 lowest");

namespace {
uint8_t rotate_right(uint8_t v, unsigned n) {
  n &= 7;
  return n ? uint8_t(v >> n | v << (8 - n)) : v;
}
uint8_t spread(uint8_t bits, int plane) { return (bits >> plane & 1) ? 0xFF : 0x00; }
}  // namespace

void GraphicsController::load_latches(const uint8_t planes[4]) {
  for (int p = 0; p < 4; ++p) r_.latch[p] = planes[p];
}

uint8_t GraphicsController::alu(uint8_t data, uint8_t latch) const {
  switch (r_.reg[kGcDataRotate] >> 3 & 3) {
    case 1: return data & latch;
    case 2: return data | latch;
    case 3: return data ^ latch;
    default: return data;
  }
}

void GraphicsController::write_planes(uint8_t value, uint8_t out[4]) const {
  uint8_t mask = r_.reg[kGcBitMask];
  uint8_t rotated = rotate_right(value, r_.reg[kGcDataRotate] & 7);
  uint8_t mode = r_.reg[kGcMode] & 3;
  if (mode == 3 && !vga_) mode = 0;  // the EGA has write modes 0-2
  for (int p = 0; p < 4; ++p) {
    uint8_t latch = r_.latch[p];
    uint8_t data = 0;
    uint8_t m = mask;
    switch (mode) {
      case 0:
        data = (r_.reg[kGcEnableSetReset] >> p & 1) ? spread(r_.reg[kGcSetReset], p) : rotated;
        break;
      case 1:
        // Write mode 1 copies the latch whole, so the function and bit mask below must not touch
        // it.
        out[p] = latch;
        continue;
      case 2:
        data = spread(value, p);
        break;
      case 3:
        data = spread(r_.reg[kGcSetReset], p);
        // The rotated CPU byte narrows the bit mask here and supplies no data: mask F0h with byte
        // 3Ch leaves 30h.
        m = uint8_t(mask & rotated);
        break;
    }
    data = alu(data, latch);
    // Bits outside the mask keep the latch: data FFh, mask 0Fh and latch A0h give AFh.
    out[p] = uint8_t((data & m) | (latch & ~m));
  }
}

// Register values are fixed at construction, so a writer made before a register or latch change
// must be replaced.
PlaneWriter::PlaneWriter(const GraphicsRegs& r, bool vga)
    : mode_(r.reg[kGcMode] & 3),
      rotate_(r.reg[kGcDataRotate] & 7),
      function_(r.reg[kGcDataRotate] >> 3 & 3),
      set_reset_(plane_lanes(r.reg[kGcSetReset])),
      set_reset_planes_(plane_lanes(r.reg[kGcEnableSetReset])),
      mask_(uint32_t(r.reg[kGcBitMask]) * kEveryPlane) {
  if (mode_ == 3 && !vga) mode_ = 0;  // the EGA has write modes 0-2
  std::memcpy(&latch_, r.latch, sizeof latch_);
}

PlaneWriter GraphicsController::plane_writer() const { return PlaneWriter(r_, vga_); }

uint8_t GraphicsController::read_result(uint8_t plane) const {
  if (!read_mode1()) return r_.latch[plane & 3];
  // Colour compare: a bit is set where every plane that counts matches the compare colour.
  uint8_t result = 0xFF;
  for (int p = 0; p < 4; ++p) {
    // A plane left out cannot clear bits; with all four left out the read gives FFh.
    if (!(r_.reg[kGcColourDontCare] >> p & 1)) continue;
    uint8_t want = spread(r_.reg[kGcColourCompare], p);
    result &= uint8_t(~(r_.latch[p] ^ want));
  }
  return result;
}

}  // namespace pc
