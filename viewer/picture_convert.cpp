/*
 * Reads pixels out of picture buffers and rewrites them in the current mode's format. A plane
 * view, worked out from a picture record, gives the layout: whole planes one after another, each a
 * run of byte-padded lines. One pixel is gathered from all planes into a single colour number, and
 * the copy deals that number out again over the planes of the new picture.
 */
#include "viewer/picture_convert.h"

#include "platform/machine/cpu.h"
#include "viewer/mode_table.h"
#include "viewer/picture.h"

namespace vumex {

namespace {

struct PlaneView {
  uint8_t* bytes;
  uint32_t line_bytes;
  uint32_t plane_bytes;
  uint8_t bits;
  unsigned planes;
};

// Lines are padded to whole bytes and planes to whole paragraphs: 3 pixels of 1 bit take 1 byte a
// line.
PlaneView view(const Picture& p) {
  const uint32_t plane_bytes = uint32_t(p.plane_paragraphs) * 16;
  const unsigned planes = p.planes_minus_1 + 1u;
  return {pc::machine().ram_view(pc::linear(p.buffer_segment, 0), plane_bytes * planes),
          (uint32_t(p.width) * p.bits_per_pixel + 7) / 8, plane_bytes, p.bits_per_pixel, planes};
}

// The `bits` bits of pixel x of a line, the leftmost pixel in the top bits; a pixel may
// straddle two bytes at depths that are no power of two.
unsigned get_bits(const uint8_t* line, uint32_t x, uint8_t bits) {
  const uint32_t bit = x * bits;
  // The second byte is read only when the pixel reaches into it, so the last pixel of a buffer
  // reads nothing past the end. At 3 bits, pixel 2 starts at bit 6 and takes both bytes, shifted
  // right by 7.
  const unsigned pair = unsigned(line[bit / 8]) << 8 | (bit % 8 + bits > 8 ? line[bit / 8 + 1] : 0);
  return (pair >> (16 - bit % 8 - bits)) & ((1u << bits) - 1);
}

void put_bits(uint8_t* line, uint32_t x, uint8_t bits, unsigned value) {
  const uint32_t bit = x * bits;
  const unsigned shift = 8 - bit % 8 - bits;  // the mode's depths never straddle a byte
  const unsigned mask = ((1u << bits) - 1) << shift;
  line[bit / 8] = uint8_t((line[bit / 8] & ~mask) | (value << shift & mask));
}

unsigned gather(const PlaneView& v, uint32_t x, uint32_t y) {
  unsigned colour = 0;
  // Runs from the highest plane down so that plane 0 ends in the lowest bits.
  for (unsigned k = v.planes; k-- > 0;)
    colour = colour << v.bits | get_bits(v.bytes + k * v.plane_bytes + y * v.line_bytes, x, v.bits);
  return colour;
}

}  // namespace

uint8_t picture_pixel(uint16_t picture, uint16_t x, uint16_t y) {
  const Picture p = picture_record(picture);
  const PlaneView v = view(p);
  if (!v.bytes || x >= p.width || y >= p.height) return 0;
  return uint8_t(gather(v, x, y));
}

bool in_mode_format(uint16_t picture) {
  const CurrentMode& m = current_mode();
  const Picture& p = picture_record(picture);
  return p.bits_per_pixel == m.mode_bits && p.planes_minus_1 == m.mode_planes_minus_1;
}

uint16_t copy_in_mode_format(uint16_t picture) {
  const CurrentMode& m = current_mode();
  const Picture old = picture_record(picture);
  const uint16_t converted = picture_create(old.width, old.height, m.mode_bits, m.mode_planes_minus_1);
  if (converted == 0) return 0;
  Picture& n = picture_record(converted);
  n.scroll_x = old.scroll_x;
  n.scroll_y = old.scroll_y;
  n.palette = old.palette;
  // A palette block has one owner, as picture_free releases it with the picture.
  picture_record(picture).palette = 0;
  const PlaneView from = view(old);
  const PlaneView to = view(n);
  if (from.bytes && to.bytes) {
    for (uint32_t y = 0; y < old.height; ++y) {
      for (uint32_t x = 0; x < old.width; ++x) {
        unsigned colour = gather(from, x, y);
        for (unsigned k = 0; k < to.planes; ++k) {
          // Plane 0 takes the lowest bits: colour B5h into four 1-bit planes stores 1, 0, 1, 0,
          // and the upper four bits are dropped.
          put_bits(to.bytes + k * to.plane_bytes + y * to.line_bytes, x, to.bits, colour);
          colour >>= to.bits;
        }
      }
    }
  }
  return converted;
}

}  // namespace vumex
