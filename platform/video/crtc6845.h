// The 6845 CRT controller of the CGA, MDA and Hercules cards: an index register and 18 data
// registers. Only the cursor location (0Eh/0Fh) and the light pen (10h/11h) read back.
#pragma once
#include <cstdint>

#include "platform/video/timing.h"

namespace pc {

struct Crtc6845Regs {
  uint8_t index = 0;
  uint8_t reg[18] = {};
};

// Register numbers.
inline constexpr uint8_t k6845HorizontalTotal = 0x00;
inline constexpr uint8_t k6845HorizontalDisplayed = 0x01;
inline constexpr uint8_t k6845VerticalTotal = 0x04;
inline constexpr uint8_t k6845VerticalAdjust = 0x05;
inline constexpr uint8_t k6845VerticalDisplayed = 0x06;
inline constexpr uint8_t k6845VerticalSync = 0x07;
inline constexpr uint8_t k6845MaxScanLine = 0x09;
inline constexpr uint8_t k6845CursorStart = 0x0A;
inline constexpr uint8_t k6845CursorEnd = 0x0B;
inline constexpr uint8_t k6845StartHigh = 0x0C;
inline constexpr uint8_t k6845StartLow = 0x0D;
inline constexpr uint8_t k6845CursorHigh = 0x0E;
inline constexpr uint8_t k6845CursorLow = 0x0F;

class Crtc6845 {
 public:
  explicit Crtc6845(Crtc6845Regs& regs) : r_(regs) {}
  void write_index(uint8_t value) { r_.index = value & 0x1F; }
  uint8_t read_index() const { return r_.index; }
  void write_data(uint8_t value);
  uint8_t read_data() const;

  uint16_t start_address() const { return uint16_t((r_.reg[k6845StartHigh] & 0x3F) << 8 | r_.reg[k6845StartLow]); }
  uint16_t cursor_address() const { return uint16_t((r_.reg[k6845CursorHigh] & 0x3F) << 8 | r_.reg[k6845CursorLow]); }
  uint8_t reg(uint8_t n) const { return n < sizeof r_.reg ? r_.reg[n] : 0; }
  // Cursor start 0Ah bits 5-6 = 01b turn the cursor off; bits 0-4 and 0Bh are its scan lines.
  bool cursor_enabled() const { return (r_.reg[k6845CursorStart] & 0x60) != 0x20; }
  bool cursor_covers(uint32_t scan) const {
    return scan >= (r_.reg[k6845CursorStart] & 0x1Fu) && scan <= r_.reg[k6845CursorEnd];
  }

 private:
  Crtc6845Regs& r_;
};

// Where the beam of a 6845 display is at `now_clocks`.
struct BeamState {
  bool horizontal_retrace = false;  // outside the displayed part of the line
  bool vertical_retrace = false;    // in the vertical sync pulse
  bool display_enabled = false;     // inside the displayed area
};

// Frame timing of a 6845 display: character clock in Hz and the registers.
struct Timing6845 {
  double frame_clocks = 0;  // PIT clocks per frame
  double line_clocks = 0;
  uint32_t lines = 0;
  uint32_t displayed_lines = 0;
  uint32_t sync_line = 0;
  double displayed_fraction = 0;  // displayed part of a line
};
Timing6845 timing_6845(const Crtc6845& crtc, double char_clock_hz);
BeamState beam_6845(const Timing6845& t, uint64_t now_clocks);

// The first clock after `now_clocks` at which `status(clock)`, a status register that
// follows this 6845's beam, reads differently (next_status_change over its timing).
template <class Status>
uint64_t next_6845_status_change(const Crtc6845& crtc, double char_clock_hz, uint64_t now_clocks, Status status) {
  Timing6845 t = timing_6845(crtc, char_clock_hz);
  return next_status_change(t.line_clocks, t.displayed_fraction, t.lines, now_clocks, status);
}

}  // namespace pc
