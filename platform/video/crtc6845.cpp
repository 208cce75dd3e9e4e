/*
 * Models the 6845 as masked registers plus a beam position worked out from them on demand. The
 * registers and a character clock become line and frame lengths in PIT clocks, and the current
 * clock modulo the frame then says where the beam is. No beam state is kept between calls, so a
 * register write takes effect at the next query.
 */
#include "platform/video/crtc6845.h"

#include <cmath>

#include "platform/machine/pit.h"

namespace pc {

namespace {
constexpr uint8_t kRegisterMasks[18] = {0xFF, 0xFF, 0xFF, 0xFF, 0x7F, 0x1F, 0x7F, 0x7F, 0x03,
                                        0x1F, 0x7F, 0x1F, 0x3F, 0xFF, 0x3F, 0xFF, 0x3F, 0xFF};
constexpr uint32_t kVerticalSyncLines = 16;  // the 6845's fixed vertical sync width
}  // namespace

void Crtc6845::write_data(uint8_t value) {
  // The index can hold up to 31, so this test also keeps the write inside the array; registers 16
  // and 17 cannot be written.
  if (r_.index < 16) r_.reg[r_.index] = value & kRegisterMasks[r_.index];
}

uint8_t Crtc6845::read_data() const {
  if (r_.index >= k6845CursorHigh && r_.index < 18) return r_.reg[r_.index];
  return 0;
}

Timing6845 timing_6845(const Crtc6845& crtc, double char_clock_hz) {
  Timing6845 t;
  uint32_t htotal = crtc.reg(k6845HorizontalTotal) + 1u;
  uint32_t hdisp = crtc.reg(k6845HorizontalDisplayed);
  uint32_t scan = (crtc.reg(k6845MaxScanLine) & 0x1F) + 1u;
  uint32_t rows = (crtc.reg(k6845VerticalTotal) & 0x7F) + 1u;
  uint32_t lines = rows * scan + (crtc.reg(k6845VerticalAdjust) & 0x1F);
  // Also keeps the divisions below away from a zero clock and from tiny frames while a program is
  // part way through loading the registers.
  if (htotal < 16 || lines < 64 || char_clock_hz <= 0) {
    // Not programmed yet: a plain 60 Hz display of 262 lines.
    htotal = 114;
    hdisp = 80;
    scan = 1;
    lines = 262;
    char_clock_hz = 14318180.0 / 8;
    t.displayed_lines = 200;
    t.sync_line = 224;
  } else {
    t.displayed_lines = (crtc.reg(k6845VerticalDisplayed) & 0x7F) * scan;
    t.sync_line = (crtc.reg(k6845VerticalSync) & 0x7F) * scan;
  }
  t.lines = lines;
  // For example, 114 characters at 1789772.5 Hz last about 76 PIT clocks.
  t.line_clocks = htotal / char_clock_hz * kPitHz;
  t.frame_clocks = t.line_clocks * lines;
  t.displayed_fraction = hdisp >= htotal ? 1.0 : double(hdisp) / htotal;
  return t;
}

BeamState beam_6845(const Timing6845& t, uint64_t now_clocks) {
  BeamState b;
  double in_frame = std::fmod(double(now_clocks), t.frame_clocks);
  auto line = uint32_t(in_frame / t.line_clocks);
  double in_line = in_frame - line * t.line_clocks;
  b.horizontal_retrace = in_line >= t.displayed_fraction * t.line_clocks;
  uint32_t sync_end = t.sync_line + kVerticalSyncLines;
  b.vertical_retrace = line >= t.sync_line && line < sync_end;
  b.display_enabled = line < t.displayed_lines && !b.horizontal_retrace;
  return b;
}

}  // namespace pc
