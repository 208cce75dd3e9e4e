/*
 * Picks a rare byte as the marker, then codes runs behind it.
 */
#include "tools/media/marker_rle.h"

#include <array>

namespace media {

uint8_t choose_marker(const uint8_t* data, size_t count) {
  std::array<size_t, 256> seen = {};
  for (size_t i = 0; i < count; ++i) ++seen[data[i]];
  int marker = 0;
  // The strict comparison keeps the lowest value on a tie, and the loop stops once the marker's
  // count is 0.
  for (int v = 0; v < 256 && seen[size_t(marker)] != 0; ++v)
    if (seen[size_t(v)] < seen[size_t(marker)]) marker = v;
  return uint8_t(marker);
}

void marker_rle_encode(const uint8_t* data, size_t count, uint8_t marker, Bytes& out) {
  size_t i = 0;
  while (i < count) {
    const uint8_t value = data[i];
    size_t run = 1;
    while (i + run < count && run < 65535 && data[i + run] == value) ++run;
    // Even a single marker byte needs the run form (marker, 1, marker), or a decoder would take it
    // for the start of a run.
    if (run >= 4 || value == marker) {
      out.push_back(marker);
      if (run < 256) {
        out.push_back(uint8_t(run));
      } else {
        // A run of 300 becomes marker, 0, 2Ch, 01h, value.
        out.push_back(0);
        put_le16(out, unsigned(run));
      }
      out.push_back(value);
    } else {
      out.insert(out.end(), run, value);
    }
    i += run;
  }
}

Bytes encode_pic_block(const uint8_t* data, size_t count) {
  const uint8_t marker = choose_marker(data, count);
  Bytes block = {0, 0, 0, 0, marker};
  marker_rle_encode(data, count, marker, block);
  // The packed size includes the 5 bytes of header.
  if (block.size() > 0xFFFF || count > 0xFFFF) return {};
  set_le16(block, 0, unsigned(block.size()));
  set_le16(block, 2, unsigned(count));
  return block;
}

}  // namespace media
