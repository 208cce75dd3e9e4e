/*
 * Turns port and memory set-up of a CGA-style card into register state, and computes the status
 * register from time instead of storing it. A write to mode control picks the character clock;
 * that clock, the 6845 registers and the machine's current time then give the beam position.
 * Reading the status port and searching for its next change go through the same function, so the
 * two cannot disagree. Registers live in the record passed to the adapter, which must outlive it.
 */
#include "platform/video/cga.h"

namespace pc {

namespace {
constexpr double kCgaDotClockHz = 14318180.0;
}

uint32_t cga_memory_bytes(DisplayCard card) { return card == DisplayCard::cga ? kCgaMemoryBytes : kCga32kMemoryBytes; }

void cga_four_colours(uint8_t mode_control, uint8_t colour_select, uint8_t out[4]) {
  // The monochrome bit wins over the palette bit. With mode control 0 and colour select 31h the
  // second row is used and brightened, giving 1, 11, 13, 15; the background takes its own
  // intensity from bit 3, not from the bright bit.
  static constexpr uint8_t kPalettes[3][3] = {{2, 4, 6}, {3, 5, 7}, {3, 4, 7}};
  int which = (mode_control & kCgaModeMonochrome) ? 2 : (colour_select & kCgaColourPalette1) ? 1 : 0;
  uint8_t bright = (colour_select & kCgaColourIntense) ? 8 : 0;
  out[0] = colour_select & kCgaColourBackground;
  for (int i = 1; i < 4; ++i) out[i] = uint8_t(kPalettes[which][i - 1] | bright);
}

double cga_char_clock_hz(uint8_t mode_control) {
  // Eight dots a character; the 40-column and graphics timings run the clock at half rate.
  return kCgaDotClockHz / ((mode_control & kCgaMode80Columns) ? 8 : 16);
}

uint8_t colour_6845_status(const Crtc6845& crtc, double char_clock_hz, uint64_t now_clocks) {
  BeamState b = beam_6845(timing_6845(crtc, char_clock_hz), now_clocks);
  uint8_t v = 0;
  if (!b.display_enabled) v |= kStatusDisplayInactive;
  if (b.vertical_retrace) v |= kStatusVerticalRetrace;
  return v;
}

uint64_t colour_6845_next_change(const Crtc6845& crtc, double char_clock_hz, uint64_t now_clocks) {
  return next_6845_status_change(crtc, char_clock_hz, now_clocks,
                                 [&](uint64_t at) { return colour_6845_status(crtc, char_clock_hz, at); });
}

void CgaAdapter::attach() {
  m_.bus().attach(kColourCrtcIndexPort, kColourStatusPort, this);
  if (card_ == DisplayCard::plantronics) m_.bus().attach(kPlantronicsPort, kPlantronicsPort, this);
  // The whole 32 KB window is mapped for 16 KB cards too; mask_ then makes the mirror, as BC000h
  // and B8000h both become offset 0 under 3FFFh.
  m_.map_memory(kCgaMemoryFirst, kCgaMemoryLast, this);
}

uint8_t CgaAdapter::in8(uint16_t port) {
  switch (port) {
    case kColourCrtcIndexPort: return 0xFF;  // the index register is write-only
    case kColourCrtcDataPort: return crtc_.read_data();
    case kColourStatusPort: return colour_6845_status(crtc_, char_clock_hz(), m_.now());
    default: return 0xFF;
  }
}

// The status port is the one whose value moves with time alone; the others change through writes,
// so they report kNever.
uint64_t CgaAdapter::next_change_clocks(uint16_t port) const {
  return port == kColourStatusPort ? colour_6845_next_change(crtc_, char_clock_hz(), m_.now()) : kNever;
}

void CgaAdapter::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kColourCrtcIndexPort: crtc_.write_index(value); break;
    case kColourCrtcDataPort: crtc_.write_data(value); break;
    case kCgaModePort: r_.mode_control = value & 0x3F; break;
    case kCgaColourPort: r_.colour_select = value & 0x3F; break;
    case kPlantronicsPort: r_.plantronics = value; break;
    default: break;
  }
}

}  // namespace pc
