// Drawing the picture's lines from the loaded image into video memory: raw and run-length
// lines, bit planes through the map mask, and the super-VGA bank crossing.
#pragma once
#include <cstdint>

#include "platform/machine/address.h"
#include "selfpic/display_modes.h"
#include "selfpic/picture_layout.h"

namespace vun {

// What the line writers touch: memory (the image, its line table, and whatever lies beyond
// it), video memory, the bank and the map mask.
class LineIo {
 public:
  virtual ~LineIo() = default;
  virtual uint8_t read(uint16_t segment, uint16_t offset) = 0;
  virtual void store(uint16_t segment, uint16_t offset, uint8_t value) = 0;
  virtual void select_bank(uint8_t bank) = 0;
  virtual uint16_t current_bank() = 0;
  virtual void set_map_mask(uint8_t mask) = 0;
};

// The machine itself, as the viewer draws.
class MachineLineIo final : public LineIo {
 public:
  uint8_t read(uint16_t segment, uint16_t offset) override;
  void store(uint16_t segment, uint16_t offset, uint8_t value) override;
  void select_bank(uint8_t bank) override;
  uint16_t current_bank() override;
  void set_map_mask(uint8_t mask) override;
};

// Drawing state of the line loop.
struct DrawState {
  pc::FarPtr source;            // first data byte of the screen line being drawn
  pc::FarPtr read;              // the writers' read position
  uint16_t line_number = 0;
  uint16_t line_bytes = 0;
  uint16_t visible_bytes = 0;
  uint16_t source_advance = 0;
};

struct DrawJob {
  PictureHeader header;
  ScreenGeometry geometry;
  bool banked = false;          // read 4-byte line table entries and switch banks
  uint16_t image_segment = 0;   // the program's own segment (image offset 0)
};

// A line never holds more than this many zero-count run codes (C0h, never written by a
// builder): a line of nothing else would otherwise be decoded for ever.
inline constexpr uint32_t kMaxEmptyRunsPerLine = 0x10000;

// Draws the picture: every line of `header.height` that the screen has. Returns the lines
// drawn.
uint16_t draw_picture(LineIo& io, const DrawJob& job);

// One run-length line (or plane line) at the read position into `segment`:`destination`;
// `bank_step` selects the next bank whenever the destination wraps to 0. Returns the
// positions of the line filled (stored or not).
uint32_t decode_rle_line(LineIo& io, DrawState& state, uint16_t segment, uint16_t destination, bool bank_step);

}  // namespace vun
