/*
 * Applies the InColor's plane logic: a byte written is spread over four planes as a pair of
 * colours, and a byte read is the result of comparing eight pixels with one colour. The registers
 * and planes belong to the caller. The CRT controller calls return false for an index outside
 * 14h-1Ch, so that the caller can pass it on.
 */
#include "platform/video/incolor.h"

namespace pc {

void InColorChip::reset() { r_ = InColorRegs{}; }

bool InColorChip::crtc_write(uint8_t index, uint8_t value) {
  if (index < kInColorFirstIndex || index > kInColorPalette) return false;
  if (index == kInColorPalette) {
    r_.palette[r_.palette_index] = value & 0x3F;
    r_.palette_index = uint8_t((r_.palette_index + 1) & 0x0F);
    return true;
  }
  r_.reg[index - kInColorFirstIndex] = value;
  return true;
}

bool InColorChip::crtc_read(uint8_t index, uint8_t& value) {
  if (index < kInColorFirstIndex || index > kInColorPalette) return false;
  if (index == kInColorPalette) r_.palette_index = 0;
  value = index == kInColorPalette ? 0 : r_.reg[index - kInColorFirstIndex];
  return true;
}

uint8_t InColorChip::read(uint32_t offset) const {
  // The colour compare: a bit is 1 where every plane that counts matches the colour.
  uint8_t dont_care = reg(kInColorReadWriteControl) & 0x0F;
  uint8_t colour = reg(kInColorReadWriteColour) & 0x0F;
  uint8_t match = 0xFF;
  for (int p = 0; p < 4; ++p) {
    if (dont_care >> p & 1) continue;
    uint8_t bits = planes_[p * kInColorPlaneBytes + offset];
    match &= (colour >> p & 1) ? bits : uint8_t(~bits);
  }
  return (reg(kInColorReadWriteControl) & kInColorPolarity) ? match : uint8_t(~match);
}

void InColorChip::write(uint32_t offset, uint8_t value) {
  uint8_t protect = reg(kInColorPlaneMask) >> 4;
  uint8_t colours = reg(kInColorReadWriteColour);
  // With 1Ah = 42h, a write of F0h puts colour 2 at the 1 bits and colour 4 at the 0 bits: plane 1
  // gets F0h, plane 2 gets 0Fh, planes 0 and 3 get 0.
  for (int p = 0; p < 4; ++p) {
    if (protect >> p & 1) continue;
    uint8_t one = (colours >> p & 1) ? value : 0;
    uint8_t zero = (colours >> (4 + p) & 1) ? uint8_t(~value) : 0;
    planes_[p * kInColorPlaneBytes + offset] = uint8_t(one | zero);
  }
}

}  // namespace pc
