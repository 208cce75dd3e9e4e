// Drawing over arbitrary headers and data, with the bounds every drawing must keep: each
// store inside the video window and inside the visible bytes of one of the drawn lines, no
// more stores than the lines can hold. Shared by the fuzz target and its corpus test.
#pragma once
#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "selfpic/display_modes.h"
#include "selfpic/line_draw.h"
#include "selfpic/memory_line_io.h"
#include "selfpic/options.h"

namespace vun {

// What a check needs that is large, kept from one input to the next: the fuzz target runs
// thousands of inputs a second, and allocating and clearing megabytes for each would make
// that dozens.
struct DrawCheckScratch {
  MemoryLineIo io;
  std::vector<bool> allowed = std::vector<bool>(1u << 24);  // every bank x 64 KB
};

// Input: 1 byte choosing the adapter, 51 bytes of PictureHeader, then the picture data.
// Memory behind the data is filled with a repeating pattern of the input, so that reads past
// the data find codes too. Returns "" or the first broken bound.
inline std::string check_draw(const uint8_t* data, size_t size, DrawCheckScratch& scratch) {
  static constexpr uint16_t kAdapters[] = {kAdapterCga, kAdapterEga, kAdapterVga, kAdapterHercules,
                                           kAdapterParadise, kAdapterAti, kAdapterTrident, kAdapterTseng};
  static constexpr uint16_t kImage = 0x0070;
  if (size < 1 + kPictureHeaderBytes) return "";
  const uint16_t adapter = kAdapters[data[0] % std::size(kAdapters)];
  PictureHeader header = header_from_bytes(data + 1);
  // Sizes folded to 13 bits keep every run short; the line loop is the same for any size.
  header.width &= 0x1FFF;
  header.bytes_per_line &= 0x1FFF;
  const std::optional<ModeSetup> setup = mode_setup(adapter, header.depth);
  if (!setup) return "";

  MemoryLineIo& io = scratch.io;
  io.reset();
  const uint8_t* picture = data + 1 + kPictureHeaderBytes;
  const size_t picture_bytes = size - 1 - kPictureHeaderBytes;
  const uint32_t start = pc::linear(kImage, kDataOffset);
  std::fill(io.memory.begin(), io.memory.begin() + start, 0);
  io.fill_repeating(start, 0xA0000, picture, picture_bytes);
  io.put_line_table(kImage, setup->layout, setup->geometry);

  DrawJob job;
  job.header = header;
  job.geometry = setup->geometry;
  job.banked = setup->layout == LineLayout::banked;
  job.image_segment = kImage;
  const uint16_t lines = draw_picture(io, job);

  // Where each drawn line may be stored: [line start, line start + visible bytes).
  const bool planar = header.depth != 1 && header.depth <= 4;
  const uint32_t line_bytes = planar ? (uint32_t(header.width) + 7) / 8 : header.bytes_per_line;
  const uint32_t visible = std::min<uint32_t>(line_bytes, setup->geometry.screen_bytes_per_line);
  const uint32_t window = setup->geometry.screen_segment == 0xA000 ? 0x10000 : 0x8000;
  const std::vector<LineEntry> table = line_table(setup->layout, setup->geometry);
  std::vector<bool>& allowed = scratch.allowed;
  auto mark_lines = [&](bool value) {
    for (uint16_t y = 0; y < lines; ++y) {
      const uint32_t first = uint32_t(table[y].bank) << 16 | table[y].offset;
      for (uint32_t i = 0; i < visible; ++i) allowed[(first + i) & 0xFFFFFF] = value;
    }
  };
  mark_lines(true);
  std::string fault;
  const uint32_t planes = planar && !job.banked ? header.depth : 1;  // banked lines: one pass
  if (io.stores.size() > size_t(lines) * visible * planes) fault = "more stores than the lines hold";
  for (const MemoryLineIo::Store& s : io.stores) {
    if (!fault.empty()) break;
    if (s.segment != setup->geometry.screen_segment) fault = "store outside the video segment";
    else if (s.offset >= window) fault = "store outside the video window";
    else if (uint32_t at = (job.banked ? uint32_t(s.bank) << 16 : 0) | s.offset; !allowed[at])
      fault = "store outside the lines' visible bytes at " + std::to_string(at);
  }
  mark_lines(false);  // clean for the next input
  return fault;
}

inline std::string check_draw(const uint8_t* data, size_t size) {
  static DrawCheckScratch scratch;
  return check_draw(data, size, scratch);
}

}  // namespace vun
