// The viewer's picture record and its far pixel buffer in the display's own layout (one
// paragraph-aligned block a plane, bottom line first, leftmost pixel in the top bits), and
// the plane stepping through which every drawing operation visits the planes of the mode.
#pragma once
#include <cstdint>

namespace vumex {

// On the near heap; every field 16 bits unless said.
struct Picture {
  uint16_t buffer_segment;    // pixel buffer at offset 0; 0 = none
  uint16_t width;
  uint16_t height;
  int16_t scroll_x;           // picture column at the window's left edge
  int16_t scroll_y;           // picture line (from the bottom) on the window's bottom line
  uint8_t bits_per_pixel;     // within one plane: 1, 2, 4 or 8
  uint8_t planes_minus_1;     // 0 to 3
  uint16_t plane_paragraphs;  // one plane
  uint16_t palette;           // near pointer of the PaletteBlock, or 0; owned by the picture
};
static_assert(sizeof(Picture) == 16);

// How the current mode selects a bit plane.
enum MemoryOrganisation : uint8_t {
  kLinear = 0,         // one plane, packed pixels (and text)
  kCgaPlanes = 1,      // two CGA-style planes 16 KB apart (mode I)
  kEgaPlanes = 2,      // EGA/VGA planes through the map mask
  kEgaPlanePairs = 3,  // odd/even plane pairs of a 64 KB EGA (modes E and F)
  kIncolorPlanes = 4,  // Hercules InColor (mode N)
};

inline constexpr uint8_t kNoPlane = 0xFF;  // after an operation wrote all planes at once

struct PlaneState {
  uint8_t current_plane = 0;
  uint8_t last_plane = 0;             // planes of the mode minus one
  uint8_t organisation = kLinear;     // also the index of its routine in plane_select_table
  uint16_t plane_step = 0;            // paragraphs, from plane_step_table
  uint16_t video_segment = 0xB800;    // the segment drawing uses; organisation 1 moves it
  uint16_t base_video_segment = 0xB800;
};

using PlaneSelectRoutine = void (*)(uint8_t plane);
extern const PlaneSelectRoutine plane_select_table[5];
extern const uint16_t plane_step_table[5];

PlaneState& plane_state();

// Near pointer of a new picture, or 0 (nothing left allocated).
uint16_t picture_create(uint16_t width, uint16_t height, uint8_t bits_per_pixel, uint8_t planes_minus_1);
// Frees the picture the variable holds (buffer, palette block, record) and clears it.
void picture_free(uint16_t& picture);
uint16_t new_blank_picture(uint16_t width, uint16_t height);
// The same, never null: memory that runs out ends the program with the near or far
// allocation overflow message.
uint16_t new_blank_picture_or_die(uint16_t width, uint16_t height);
void fill_picture(uint16_t picture, uint8_t colour);
Picture& picture_record(uint16_t picture);

void select_memory_layout(uint8_t organisation);
void select_first_plane();
// True when there are no more planes (nothing changed then).
bool select_next_plane();

}  // namespace vumex
