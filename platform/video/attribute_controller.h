// The EGA/VGA attribute controller at 3C0h: one port for index and data, chosen by a
// flip-flop that reading input status 1 (3DAh/3BAh) resets to "index". Registers 00h-0Fh
// palette, 10h mode control, 11h overscan, 12h colour plane enable, 13h horizontal pel
// panning, 14h colour select (VGA). Index bit 5 (palette address source) off blanks the
// picture to the overscan colour.
#pragma once
#include <cstdint>

namespace pc {

inline constexpr uint8_t kAcModeControl = 0x10;
inline constexpr uint8_t kAcOverscan = 0x11;
inline constexpr uint8_t kAcPlaneEnable = 0x12;
inline constexpr uint8_t kAcPanning = 0x13;
inline constexpr uint8_t kAcColourSelect = 0x14;
inline constexpr uint8_t kAcPaletteSource = 0x20;

struct AttributeRegs {
  uint8_t index = 0;       // with the palette address source bit
  bool data_next = false;  // the flip-flop: the next write to 3C0h is data
  uint8_t reg[21] = {};
};

class AttributeController {
 public:
  AttributeController(AttributeRegs& regs, bool vga) : r_(regs), vga_(vga) {}
  void write(uint8_t value);           // 3C0h
  uint8_t read_index() const { return r_.index; }  // 3C0h read (VGA)
  uint8_t read_data() const;           // 3C1h (VGA)
  void reset_flip_flop() { r_.data_next = false; }

  bool palette_source() const { return r_.index & kAcPaletteSource; }
  uint8_t palette(uint8_t n) const { return r_.reg[n & 0x0F]; }
  bool graphics() const { return r_.reg[kAcModeControl] & 0x01; }          // 10h bit 0
  bool mono_attributes() const { return r_.reg[kAcModeControl] & 0x02; }   // 10h bit 1
  bool line_graphics() const { return r_.reg[kAcModeControl] & 0x04; }     // 10h bit 2
  bool blink() const { return r_.reg[kAcModeControl] & 0x08; }             // 10h bit 3
  bool pan_compatible() const { return r_.reg[kAcModeControl] & 0x20; }    // 10h bit 5 (VGA)
  bool pixel_double() const { return r_.reg[kAcModeControl] & 0x40; }      // 10h bit 6 (VGA)
  bool p54_select() const { return r_.reg[kAcModeControl] & 0x80; }        // 10h bit 7 (VGA)
  uint8_t overscan() const { return r_.reg[kAcOverscan]; }
  uint8_t plane_enable() const { return r_.reg[kAcPlaneEnable] & 0x0F; }
  uint8_t panning() const { return r_.reg[kAcPanning] & 0x0F; }
  uint8_t colour_select() const { return r_.reg[kAcColourSelect] & 0x0F; }
  // The DAC index of a 4-bit attribute value (VGA): palette, then colour select bits.
  uint8_t dac_index(uint8_t attribute) const {
    uint8_t v = palette(attribute);
    uint8_t high = uint8_t((colour_select() >> 2) << 6);
    if (p54_select()) return uint8_t(high | (colour_select() & 3) << 4 | (v & 0x0F));
    return uint8_t(high | (v & 0x3F));
  }

 private:
  AttributeRegs& r_;
  bool vga_ = true;
};

}  // namespace pc
