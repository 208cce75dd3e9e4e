// The EGA/VGA CRT controller: index at 3D4h (or 3B4h), data at +1; registers 00h-18h.
// On the VGA register 11h bit 7 protects registers 00h-07h (except the line compare bit of
// 07h). On the EGA only 0Ch-0Fh read back; 10h/11h read as the light pen.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kCrtcHorizontalTotal = 0x00;
inline constexpr uint8_t kCrtcHorizontalDisplayEnd = 0x01;
inline constexpr uint8_t kCrtcVerticalTotal = 0x06;
inline constexpr uint8_t kCrtcOverflow = 0x07;
inline constexpr uint8_t kCrtcPresetRow = 0x08;
inline constexpr uint8_t kCrtcMaxScanLine = 0x09;
inline constexpr uint8_t kCrtcCursorStart = 0x0A;
inline constexpr uint8_t kCrtcCursorEnd = 0x0B;
inline constexpr uint8_t kCrtcStartHigh = 0x0C;
inline constexpr uint8_t kCrtcStartLow = 0x0D;
inline constexpr uint8_t kCrtcCursorHigh = 0x0E;
inline constexpr uint8_t kCrtcCursorLow = 0x0F;
inline constexpr uint8_t kCrtcRetraceStart = 0x10;
inline constexpr uint8_t kCrtcRetraceEnd = 0x11;
inline constexpr uint8_t kCrtcDisplayEnd = 0x12;
inline constexpr uint8_t kCrtcOffset = 0x13;
inline constexpr uint8_t kCrtcUnderline = 0x14;
inline constexpr uint8_t kCrtcModeControl = 0x17;
inline constexpr uint8_t kCrtcLineCompare = 0x18;
// A count, not an index: one past the last register, used as array size and as bound.
inline constexpr uint8_t kCrtcRegisters = 0x19;

struct VgaCrtcRegs {
  uint8_t index = 0;
  uint8_t reg[kCrtcRegisters] = {};
};

class VgaCrtc {
 public:
  // Keeps a reference, so regs must outlive this object; vga chooses between the VGA and EGA rules
  // throughout.
  VgaCrtc(VgaCrtcRegs& regs, bool vga) : r_(regs), vga_(vga) {}
  void write_index(uint8_t v) { r_.index = v; }
  uint8_t read_index() const { return r_.index; }
  void write_data(uint8_t v);
  uint8_t read_data() const;
  // Skips the selected index and the read limits of read_data, so it gives the stored value on the
  // EGA too; an n out of range gives 0.
  uint8_t reg(uint8_t n) const { return n < kCrtcRegisters ? r_.reg[n] : 0; }

  // The register holds the total less 5 on the VGA and less 2 on the EGA: 5Fh means 100 characters
  // on a VGA.
  uint32_t horizontal_total_chars() const { return r_.reg[kCrtcHorizontalTotal] + (vga_ ? 5u : 2u); }
  uint32_t display_chars() const { return r_.reg[kCrtcHorizontalDisplayEnd] + 1u; }
  // On a VGA 0Bh here with 3Eh in the overflow register gives 20Bh + 2 = 525 lines.
  uint32_t vertical_total() const { return ten_bits(kCrtcVerticalTotal, 0, 5) + (vga_ ? 2u : 1u); }
  uint32_t display_lines() const { return ten_bits(kCrtcDisplayEnd, 1, 6) + 1u; }
  uint32_t retrace_start() const { return ten_bits(kCrtcRetraceStart, 2, 7); }
  // The end register holds just the low four bits of the line where retrace ends, so the length is
  // a difference modulo 16: start 19Ch and end 8Eh give Eh - Ch = 2. Equal low bits mean 16 lines,
  // not 0.
  uint32_t retrace_lines() const {
    uint32_t n = ((r_.reg[kCrtcRetraceEnd] & 0x0F) - retrace_start()) & 0x0F;
    return n ? n : 16;
  }
  // The low five bits hold the height less one, so 4Fh gives 16; bit 7 is left to double_scan.
  uint8_t char_height() const { return uint8_t((r_.reg[kCrtcMaxScanLine] & 0x1F) + 1); }
  bool double_scan() const { return vga_ && (r_.reg[kCrtcMaxScanLine] & 0x80); }
  uint16_t start_address() const { return uint16_t(r_.reg[kCrtcStartHigh] << 8 | r_.reg[kCrtcStartLow]); }
  uint16_t cursor_address() const { return uint16_t(r_.reg[kCrtcCursorHigh] << 8 | r_.reg[kCrtcCursorLow]); }
  uint32_t pitch_counts() const { return r_.reg[kCrtcOffset] * 2u; }
  bool doubleword() const { return vga_ && (r_.reg[kCrtcUnderline] & 0x40); }
  uint8_t underline_line() const { return r_.reg[kCrtcUnderline] & 0x1F; }
  bool byte_mode() const { return r_.reg[kCrtcModeControl] & 0x40; }
  // This bit and the next are active low: the row scan bit replaces the address bit while the mode
  // control bit is clear.
  bool cga_rows() const { return !(r_.reg[kCrtcModeControl] & 0x01); }       // row scan bit 0 -> address bit 13
  bool hercules_rows() const { return !(r_.reg[kCrtcModeControl] & 0x02); }  // row scan bit 1 -> address bit 14
  bool address_wrap_15() const { return r_.reg[kCrtcModeControl] & 0x20; }
  bool cursor_off() const { return r_.reg[kCrtcCursorStart] & 0x20; }
  uint8_t cursor_start() const { return r_.reg[kCrtcCursorStart] & 0x1F; }
  uint8_t cursor_end() const { return r_.reg[kCrtcCursorEnd] & 0x1F; }

 private:
  // Joins a register's eight bits with the high bits kept in the overflow register, whose
  // positions differ for each value. For display_lines, DFh with overflow 3Eh (bit 1 set, bit 6
  // clear) gives 1DFh, hence 480 lines. On the EGA values have nine bits and bit9 is ignored.
  uint32_t ten_bits(uint8_t n, int bit8, int bit9) const {
    uint8_t o = r_.reg[kCrtcOverflow];
    uint32_t v = r_.reg[n] | uint32_t(o >> bit8 & 1) << 8;
    if (vga_) v |= uint32_t(o >> bit9 & 1) << 9;
    return v;
  }
  VgaCrtcRegs& r_;
  bool vga_ = true;
};

}  // namespace pc
