/*
 * Creates, fills and frees pictures, and switches the display between bit planes. A picture is a
 * small near-heap record that points to one far buffer holding its planes back to back. Plane
 * switching works on the shared PlaneState: select_memory_layout picks the routine,
 * select_first_plane selects plane 0, and select_next_plane moves on until it returns true.
 * Filling a picture steps through the mode's planes in the same way, so it also changes which
 * plane is selected.
 */
#include "viewer/picture.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "viewer/far_memory.h"
#include "viewer/hardware.h"
#include "viewer/image.h"
#include "viewer/interrupts.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/vga_registers.h"

namespace vumex {

namespace {

constexpr uint16_t kMonoCrtcIndex = 0x3B4;
constexpr uint16_t kMonoCrtcData = 0x3B5;
constexpr uint8_t kIncolorPlaneMask = 0x18;     // planes shown and written
constexpr uint8_t kIncolorReadControl = 0x19;   // read compare don't-care and polarity
constexpr uint8_t kIncolorPlaneMaskAll = 0xFF;
constexpr uint8_t kIncolorReadControlAll = 0x4F;
constexpr uint16_t kCgaPlaneStep = 0x400;       // 16 KB between the two planes of mode I

constexpr uint32_t kMaxLineBits = 0x10000;
constexpr uint32_t kMaxParagraphs = 0x10000;
// 32 KB keeps each piece inside one segment, so a 16-bit offset cannot wrap, and it is a whole
// number of paragraphs (0x800).
constexpr uint32_t kFillPieceBytes = 0x8000;

// With a single plane there is nothing to switch. current_plane is left as it was, so in this
// layout select_next_plane ends the stepping only if it already equals last_plane.
void select_linear(uint8_t) {}

// Mode I: the plane's segment is the base segment plus the plane's 16 KB.
void select_cga_plane(uint8_t plane) {
  // Held until the routine returns, so an interrupt handler cannot see the new plane number
  // together with the old segment. With base 0xB800, plane 1 is drawn at 0xBC00.
  InterruptsOff off;
  PlaneState& s = plane_state();
  s.current_plane = plane;
  s.video_segment = uint16_t(s.base_video_segment + plane * kCgaPlaneStep);
}

// Writes go by a mask and reads by a number: plane 2 sets the map mask to 4 and the read map to 2.
// Set/reset is disabled so that the bytes the CPU writes reach the plane.
void select_ega_plane(uint8_t plane) {
  InterruptsOff off;
  plane_state().current_plane = plane;
  out_indexed(kSeqIndex, kSeqData, kSeqMapMask, uint8_t(1u << plane));
  out_indexed(kGcIndex, kGcData, kGcEnableSetReset, 0);
  out_indexed(kGcIndex, kGcData, kGcReadMap, plane);
}

// Each step covers two hardware planes: pair 1 writes through mask 0x0C and reads from plane 2,
// the even one of the pair.
void select_ega_plane_pair(uint8_t plane) {
  InterruptsOff off;
  plane_state().current_plane = plane;
  out_indexed(kSeqIndex, kSeqData, kSeqMapMask, uint8_t(3u << (2 * plane)));
  out_indexed(kGcIndex, kGcData, kGcEnableSetReset, 0);
  out_indexed(kGcIndex, kGcData, kGcReadMap, uint8_t(2 * plane));
}

// Here the chosen plane is the one whose bit is cleared: plane 1 gives 0xDF in the plane mask and
// 0x4D in the read control.
void select_incolor_plane(uint8_t plane) {
  InterruptsOff off;
  plane_state().current_plane = plane;
  out_indexed(kMonoCrtcIndex, kMonoCrtcData, kIncolorPlaneMask, uint8_t(kIncolorPlaneMaskAll & ~(1u << (4 + plane))));
  out_indexed(kMonoCrtcIndex, kMonoCrtcData, kIncolorReadControl, uint8_t(kIncolorReadControlAll & ~(1u << plane)));
}

void select_plane(uint8_t plane) {
  const PlaneState& s = plane_state();
  // An organisation outside the table falls back to the linear routine instead of indexing past
  // its end.
  plane_select_table[s.organisation < 5 ? s.organisation : 0](plane);
}

}  // namespace

// Indexed by MemoryOrganisation, as is plane_step_table; a new layout needs an entry in both, in
// the enum's order, and a wider bound in select_plane.
const PlaneSelectRoutine plane_select_table[5] = {select_linear, select_cga_plane, select_ega_plane,
                                                  select_ega_plane_pair, select_incolor_plane};
const uint16_t plane_step_table[5] = {0, kCgaPlaneStep, 0, 0, 0};

PlaneState& plane_state() { return initialised_data().planes; }

Picture& picture_record(uint16_t picture) { return near_record<Picture>(picture); }

namespace {

// With `or_die` a shortage ends the program with the allocation's message instead of null.
uint16_t create_picture(uint16_t width, uint16_t height, uint8_t bits_per_pixel, uint8_t planes_minus_1, bool or_die) {
  // A line of 65,536 bits or more, or a buffer of 65,536 paragraphs or more, does not fit
  // the record's 16-bit sizes: refused before anything is taken.
  const uint32_t line_bits = uint32_t(width) * bits_per_pixel;
  // 80 x 1000 at 1 bit gives 10 bytes a line, 10,000 bytes and 625 paragraphs a plane. Up to 8
  // bits a pixel the products stay within 32 bits even for 65,535 lines, so the limits below test
  // true sizes.
  const uint32_t line_bytes = (line_bits + 7) >> 3;
  const uint32_t plane_paragraphs = (line_bytes * height + 15) >> 4;
  const uint32_t total_paragraphs = plane_paragraphs * (uint32_t(planes_minus_1) + 1);
  // At 8 bits a pixel a width of 8191 passes, while 8192 gives 65,536 bits and is refused.
  if (line_bits >= kMaxLineBits || total_paragraphs >= kMaxParagraphs) {
    if (or_die) far_alloc_or_die(0xFFFF);  // more than conventional memory: ends with the message
    return 0;
  }

  const uint16_t record = or_die ? near_alloc_or_die(sizeof(Picture)) : near_alloc(sizeof(Picture));
  if (record == 0) return 0;
  Picture& p = picture_record(record);
  p.width = width;
  p.height = height;
  p.bits_per_pixel = bits_per_pixel;
  p.planes_minus_1 = planes_minus_1;
  p.scroll_x = 0;
  p.scroll_y = 0;
  p.palette = 0;
  p.plane_paragraphs = uint16_t(plane_paragraphs);
  p.buffer_segment = 0;
  const uint16_t paragraphs = uint16_t(total_paragraphs);
  const uint16_t segment = or_die ? far_alloc_or_die(paragraphs) : far_alloc(paragraphs);
  // The record was taken first, so it is given back when the buffer cannot be had.
  if (segment == 0) {
    near_free(record);
    return 0;
  }
  picture_record(record).buffer_segment = segment;
  return record;
}

}  // namespace

uint16_t picture_create(uint16_t width, uint16_t height, uint8_t bits_per_pixel, uint8_t planes_minus_1) {
  return create_picture(width, height, bits_per_pixel, planes_minus_1, false);
}

// Does nothing for 0. The caller's variable is cleared first, and the record is copied so that its
// pointers are read before any of it is freed. The palette goes with the picture and must not be
// freed by the caller too.
void picture_free(uint16_t& variable) {
  const uint16_t record = variable;
  if (record == 0) return;
  variable = 0;
  const Picture p = picture_record(record);
  if (p.buffer_segment != 0) far_free(p.buffer_segment);
  if (p.palette != 0) near_free(p.palette);
  near_free(record);
}

// The depth is that of the current mode, so the mode has to be selected before the call. Returns 0
// when memory is short.
uint16_t new_blank_picture(uint16_t width, uint16_t height) {
  const CurrentMode& m = current_mode();
  const uint16_t picture = picture_create(width, height, m.mode_bits, m.mode_planes_minus_1);
  if (picture != 0) fill_picture(picture, 0);
  return picture;
}

uint16_t new_blank_picture_or_die(uint16_t width, uint16_t height) {
  const CurrentMode& m = current_mode();
  const uint16_t picture = create_picture(width, height, m.mode_bits, m.mode_planes_minus_1, true);
  if (picture != 0) fill_picture(picture, 0);
  return picture;
}

// Every plane is filled whole, up to its last paragraph, in 32 KB pieces, so that planes
// larger than 64 KB are filled too. The planes are those of the current mode, and never
// more than the picture has.
void fill_picture(uint16_t picture, uint8_t colour) {
  const Picture p = picture_record(picture);
  const CurrentMode& m = current_mode();
  uint16_t segment = p.buffer_segment;
  unsigned remaining_colour = colour;
  uint8_t picture_plane = 0;
  select_first_plane();
  for (;;) {
    // Each plane takes the lowest bits of what is left of the colour and repeats them across a
    // byte. With 1-bit planes colour 13 fills planes 0 to 3 with FF, 00, FF, FF; with 2-bit
    // pixels, four to a byte, a value of 2 becomes 0xAA.
    const uint8_t bits = uint8_t(remaining_colour & m.pixel_mask);
    remaining_colour >>= m.mode_bits;
    uint8_t fill = 0;
    for (uint8_t i = 0; i < m.pixels_per_byte; ++i) fill = uint8_t(fill << m.mode_bits | bits);
    uint32_t left = uint32_t(p.plane_paragraphs) * 16;
    uint16_t piece_segment = segment;
    while (left > 0) {
      const uint32_t piece = left >= kFillPieceBytes ? kFillPieceBytes : left;
      // Where no direct view of the whole piece is to be had, the bytes are stored one at a time.
      if (uint8_t* view = pc::machine().ram_view(piece_segment, 0, piece))
        std::memset(view, fill, piece);
      else
        for (uint32_t i = 0; i < piece; ++i) pc::poke8(piece_segment, uint16_t(i), fill);
      piece_segment = uint16_t(piece_segment + (piece >> 4));
      left -= piece;
    }
    segment = uint16_t(segment + p.plane_paragraphs);
    // The picture's own plane count is tested before the next plane is selected, so nothing is
    // written past the buffer when the mode has more planes than the picture.
    if (++picture_plane > p.planes_minus_1) break;
    if (select_next_plane()) break;
  }
}

// Plane pairs are used only when the hardware flags report a 64 KB EGA; otherwise they become
// ordinary EGA planes, and unknown values become linear. No plane is selected here, so
// select_first_plane has to follow before drawing.
void select_memory_layout(uint8_t organisation) {
  if (organisation == kEgaPlanePairs && !hardware_flags().ega_64k) organisation = kEgaPlanes;
  if (organisation > kIncolorPlanes) organisation = kLinear;
  PlaneState& s = plane_state();
  s.organisation = organisation;
  s.plane_step = plane_step_table[organisation];
}

void select_first_plane() { select_plane(0); }

bool select_next_plane() {
  const PlaneState& s = plane_state();
  if (s.current_plane == s.last_plane) return true;
  // After an operation that wrote all planes at once, current_plane is kNoPlane, and stepping
  // begins again at plane 0.
  select_plane(s.current_plane == kNoPlane ? 0 : uint8_t(s.current_plane + 1));
  return false;
}

}  // namespace vumex
