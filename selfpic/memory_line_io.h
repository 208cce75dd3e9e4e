// A LineIo over a plain 1 MB memory, for tests and the fuzz target: it records every store
// with the bank it went to, the map masks and the bank selections.
#pragma once
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/machine/address.h"
#include "selfpic/line_draw.h"

namespace vun {

// A PictureHeader with the fields the line drawing reads; the rest as a builder writes them.
inline PictureHeader drawing_header(uint16_t width, uint16_t height, uint16_t bytes_per_line, uint16_t depth,
                                    uint16_t compression) {
  PictureHeader h;
  h.width = width;
  h.height = height;
  h.bytes_per_line = bytes_per_line;
  h.depth = depth;
  h.compression = compression;
  return h;
}

class MemoryLineIo final : public LineIo {
 public:
  struct Store {
    uint16_t segment;
    uint16_t offset;
    uint16_t bank;  // the bank selected when the byte was stored (FFFFh: none yet)
    uint8_t value;
  };

  std::vector<uint8_t> memory = std::vector<uint8_t>(pc::kAddressSpaceBytes, 0);
  std::vector<Store> stores;
  std::vector<uint8_t> masks;
  std::vector<uint8_t> banks;
  uint32_t reads = 0;
  uint32_t highest_read = 0;  // linear address of the furthest read from the image start
  uint16_t bank = 0xFFFF;

  uint8_t read(uint16_t segment, uint16_t offset) override {
    ++reads;
    const uint32_t at = pc::linear(segment, offset);
    if (at > highest_read) highest_read = at;
    return memory[at];
  }
  void store(uint16_t segment, uint16_t offset, uint8_t value) override {
    stores.push_back({segment, offset, bank, value});
  }
  void select_bank(uint8_t b) override {
    if (b == bank) return;
    bank = b;
    banks.push_back(b);
  }
  uint16_t current_bank() override { return bank; }
  void set_map_mask(uint8_t mask) override { masks.push_back(mask); }

  // Forgets what was recorded; the memory stays.
  void reset() {
    stores.clear();
    masks.clear();
    banks.clear();
    reads = 0;
    highest_read = 0;
    bank = 0xFFFF;
  }
  // [first, end) holds `pattern` over and over (zeros for an empty pattern).
  void fill_repeating(uint32_t first, uint32_t end, const uint8_t* pattern, size_t size) {
    uint8_t* out = memory.data() + first;
    const size_t total = end - first;
    if (size == 0) return std::fill(out, out + total, 0);
    size_t done = std::min(size, total);
    std::copy(pattern, pattern + done, out);
    while (done < total) {  // doubling copies of what is there
      size_t n = std::min(done, total - done);
      std::copy(out, out + n, out + done);
      done += n;
    }
  }
  void put(uint32_t linear, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) memory[(linear + i) & pc::kAddressMask] = bytes[i];
  }
  // The line table the mode set-up writes into the image.
  void put_line_table(uint16_t image_segment, LineLayout layout, const ScreenGeometry& g) {
    const std::vector<LineEntry> entries = line_table(layout, g);
    const uint16_t size = line_entry_bytes(layout);
    for (size_t y = 0; y < entries.size(); ++y) {
      const uint32_t at = pc::linear(image_segment, uint16_t(kScreenLineTable + y * size));
      std::vector<uint8_t> entry = {uint8_t(entries[y].offset), uint8_t(entries[y].offset >> 8)};
      if (size == 4) entry.insert(entry.end(), {entries[y].bank, entries[y].crossing});
      put(at, entry);
    }
  }
};

}  // namespace vun
