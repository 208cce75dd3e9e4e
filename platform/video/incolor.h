// The Hercules InColor card: a Hercules card (its status port answers 50h in bits 4-6) with
// four planes of 64 KB behind B000h and extension registers at CRT controller indexes
// 14h-1Ch (3B4h/3B5h):
// - 17h exception: bits 0-3 cursor colour, bit 4 palette enable (else each pixel value shows
//   as its IRGB colour);
// - 18h plane mask: bits 0-3 the planes shown, bits 4-7 the planes protected from writes;
// - 19h read/write control: bits 0-3 the planes a read does not compare ("don't care"),
//   bit 6 the polarity (set: a read gives 1 where the pixel matches);
// - 1Ah read/write colour: bits 0-3 the colour a read compares with and a write puts where
//   a data bit is 1, bits 4-7 the colour a write puts where a data bit is 0;
// - 1Ch palette: 16 EgaColour values written one after another; a read of 1Ch starts the
//   sequence again at entry 0.
// The plane logic acts in Hercules graphics; in text mode the card is a Hercules card whose
// text lies in plane 0. The reset values (18h 0Fh, 19h 40h, 1Ah 0Fh) make the planes plain
// memory: a byte written goes to every plane, and a read gives it back. With 18h and 19h set
// to select plane p (18h := FFh without bit 4 + p, 19h := 4Fh without bit p) a byte lands
// unchanged in plane p alone and a read gives plane p. Write modes other than 0 (19h bits
// 4-5) are not modelled.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kInColorFirstIndex = 0x14;
inline constexpr uint8_t kInColorException = 0x17;
inline constexpr uint8_t kInColorPlaneMask = 0x18;
inline constexpr uint8_t kInColorReadWriteControl = 0x19;
inline constexpr uint8_t kInColorReadWriteColour = 0x1A;
inline constexpr uint8_t kInColorPalette = 0x1C;
inline constexpr uint8_t kInColorPaletteEnable = 0x10;  // 17h bit 4
inline constexpr uint8_t kInColorPolarity = 0x40;       // 19h bit 6
inline constexpr uint8_t kInColorStatusId = 0x50;       // status bits 4-6
inline constexpr uint32_t kInColorPlaneBytes = 0x10000;

struct InColorRegs {
  uint8_t reg[9] = {0, 0, 0, 0, 0x0F, 0x40, 0x0F, 0, 0};  // 14h-1Ch (1Ch: the sequence)
  uint8_t palette_index = 0;
  uint8_t palette[16] = {};
};

// The InColor's registers and its planes (plane p of offset o at p * 64 KB + o).
class InColorChip {
 public:
  InColorChip(InColorRegs& regs, uint8_t* planes) : r_(regs), planes_(planes) {}
  void reset();
  bool crtc_write(uint8_t index, uint8_t value);
  bool crtc_read(uint8_t index, uint8_t& value);
  uint8_t read(uint32_t offset) const;
  void write(uint32_t offset, uint8_t value);

  uint8_t reg(uint8_t index) const { return r_.reg[index - kInColorFirstIndex]; }
  uint8_t planes_shown() const { return reg(kInColorPlaneMask) & 0x0F; }
  bool palette_enabled() const { return reg(kInColorException) & kInColorPaletteEnable; }
  uint8_t palette(uint8_t n) const { return r_.palette[n & 0x0F]; }

 private:
  InColorRegs& r_;
  uint8_t* planes_;
};

}  // namespace pc
