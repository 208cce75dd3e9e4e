#include "platform/video/cga.h"

namespace pc {

namespace {
constexpr double kCgaDotClockHz = 14318180.0;
}

void CgaAdapter::attach() {
  m_.bus().attach(kColourCrtcIndexPort, kColourStatusPort, this);
  m_.map_memory(kCgaMemoryFirst, kCgaMemoryLast, this);
}

double CgaAdapter::char_clock_hz() const {
  // Eight dots a character; the 40-column and graphics timings run the clock at half rate.
  return kCgaDotClockHz / ((r_.mode_control & kCgaMode80Columns) ? 8 : 16);
}

uint8_t CgaAdapter::in8(uint16_t port) {
  switch (port) {
    case kColourCrtcIndexPort: return 0xFF;  // the index register is write-only
    case kColourCrtcDataPort: return crtc_.read_data();
    case kColourStatusPort: return status_at(m_.now());
    default: return 0xFF;
  }
}

uint8_t CgaAdapter::status_at(uint64_t clocks) const {
  BeamState b = beam_6845(timing_6845(crtc_, char_clock_hz()), clocks);
  uint8_t v = 0;
  if (!b.display_enabled) v |= kStatusDisplayInactive;
  if (b.vertical_retrace) v |= kStatusVerticalRetrace;
  return v;
}

uint64_t CgaAdapter::next_change_clocks(uint16_t port) const {
  if (port != kColourStatusPort) return kNever;
  Timing6845 t = timing_6845(crtc_, char_clock_hz());
  return next_status_change(t.line_clocks, t.displayed_fraction, t.lines, m_.now(),
                            [this](uint64_t at) { return status_at(at); });
}

void CgaAdapter::out8(uint16_t port, uint8_t value) {
  switch (port) {
    case kColourCrtcIndexPort: crtc_.write_index(value); break;
    case kColourCrtcDataPort: crtc_.write_data(value); break;
    case kCgaModePort: r_.mode_control = value & 0x3F; break;
    case kCgaColourPort: r_.colour_select = value & 0x3F; break;
    default: break;
  }
}

}  // namespace pc
