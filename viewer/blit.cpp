#include "viewer/blit.h"

#include <vector>

#include "platform/machine/cpu.h"
#include "viewer/draw_state.h"
#include "viewer/image.h"
#include "viewer/mode_setup.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"

namespace vumex {

namespace {

constexpr uint16_t kSeqIndex = 0x3C4;
constexpr uint16_t kSeqData = 0x3C5;
constexpr uint8_t kSeqMapMask = 0x02;

// The rows of one picture plane onto the screen, from the bottom row upwards; a bank is
// selected once per row, at the row's start.
void blit_plane(uint32_t plane_start, uint16_t first_row, uint16_t column_byte, uint16_t row_bytes, uint16_t rows,
                bool exclusive_or) {
  pc::Machine& m = pc::machine();
  const uint16_t segment = plane_state().video_segment;
  std::vector<uint8_t> row(row_bytes);
  for (uint16_t r = 0; r < rows; ++r) {
    const LineAddress at = line_address(uint16_t(first_row + r));
    if (at.bank != current_bank()) set_bank(at.bank);
    m.read_block(plane_start + uint32_t(r) * row_bytes, row.data(), row_bytes);
    const uint16_t offset = uint16_t(at.offset + column_byte);
    if (exclusive_or)
      for (uint16_t i = 0; i < row_bytes; ++i) row[i] ^= pc::peek8(segment, uint16_t(offset + i));
    for (uint16_t i = 0; i < row_bytes; ++i) pc::poke8(segment, uint16_t(offset + i), row[i]);
  }
}

}  // namespace

void blit_picture(uint16_t picture) {
  if (picture == 0) return;
  const Picture p = picture_record(picture);
  const CurrentMode& m = current_mode();
  const DrawState& d = draw_state();
  const uint16_t column_byte = uint16_t(uint16_t(d.pen_x + p.scroll_x) >> m.ppb_shift);
  const uint16_t first_row = uint16_t(d.pen_y + p.scroll_y);
  const uint16_t row_bytes = uint16_t((p.width + m.pixels_per_byte - 1u) >> m.ppb_shift);
  const bool exclusive_or = d.raster_op == 1;
  const uint32_t buffer = pc::linear(p.buffer_segment, 0);
  const uint32_t plane_bytes = uint32_t(p.plane_paragraphs) * 16;

  PlaneState& planes = plane_state();
  if (!exclusive_or && planes.organisation == kEgaPlanes && p.planes_minus_1 != m.mode_planes_minus_1) {
    // The picture's first plane into all the mode's planes at once.
    pc::out8(kSeqIndex, kSeqMapMask);
    pc::out8(kSeqData, m.colour_mask);
    planes.current_plane = kNoPlane;
    blit_plane(buffer, first_row, column_byte, row_bytes, p.height, false);
    return;
  }
  select_first_plane();
  uint8_t plane = 0;
  do {
    const uint8_t picture_plane = uint8_t(plane % (p.planes_minus_1 + 1u));
    blit_plane(buffer + picture_plane * plane_bytes, first_row, column_byte, row_bytes, p.height, exclusive_or);
    ++plane;
  } while (!select_next_plane());
}

}  // namespace vumex
