/*
 * Turns an indexed picture into a dump of video memory and wraps such a dump in a file header, raw
 * or packed. A screen class found by its letter fixes where the rows go; the palette signature
 * changes the dump itself, so it has to go in after the layout and before the file is written. A
 * file that cannot be formed comes back empty, not partly written.
 */
#include "tools/media/bsave_writer.h"

#include <algorithm>
#include <cstring>

#include "tools/media/marker_rle.h"

namespace media {

namespace {

constexpr BsaveScreen kScreens[] = {
    {'A', 320, 200, 2, 2, 0x2000, 80, 16192, 16512},  {'E', 640, 350, 1, 1, 0, 80, 28000, 28160},
    {'O', 640, 480, 1, 1, 0, 80, 38400, 40960},       {'B', 320, 200, 4, 4, 0x2000, 160, 32576, 32768},
    {'H', 720, 348, 1, 4, 0x2000, 90, 32406, 32768},  {'L', 320, 200, 8, 1, 0, 320, 64000, 65535},
};

}  // namespace

const BsaveScreen* bsave_screen(char letter) {
  for (const BsaveScreen& s : kScreens)
    if (s.letter == letter) return &s;
  return nullptr;
}

Bytes bsave_screen_data(const IndexedImage& image, const BsaveScreen& screen, size_t size) {
  // A size below the class's smallest is raised to it, so that the last row has room.
  Bytes data(std::max(size, screen.min_bytes), 0);
  std::vector<uint8_t> row(screen.width, 0);
  for (int r = 0; r < screen.height; ++r) {
    std::fill(row.begin(), row.end(), 0);
    if (r < image.height) std::memcpy(row.data(), &image.pixels[size_t(r) * image.width], std::min<size_t>(image.width, row.size()));
    // Row 3 of class A goes to 1 × 8192 + 1 × 80 = 8272.
    const size_t at = size_t(r % screen.banks) * screen.bank_spacing + size_t(r / screen.banks) * screen.row_bytes;
    pack_pixels(row.data(), row.size(), screen.bits, 0, &data[at]);
  }
  return data;
}

void add_pcpaint_palette(Bytes& data, uint8_t palette_number, uint8_t background) {
  if (data.size() < 8014) return;
  // In class A the 100 rows of bank 0 end at 100 × 80 = 8000 and bank 1 starts at 8192, so no
  // pixel is overwritten.
  std::memcpy(&data[8000], "PCPaint", 8);
  data[8012] = palette_number;
  data[8013] = background;
}

Bytes write_bsave(const Bytes& data, const BsaveOptions& options) {
  Bytes file = {options.kind};
  put_le16(file, options.segment);
  put_le16(file, 0);
  if (!options.packed) {
    if (data.empty() || data.size() > 0xFFFF) return {};
    put_le16(file, unsigned(data.size()));
    file.insert(file.end(), data.begin(), data.end());
    return file;
  }
  put_le16(file, 0);
  if (!options.block_count) {
    // The reader takes the block's sizes for the data size and the count; a count above 4096
    // tells it there is none.
    const Bytes block = encode_pic_block(data.data(), data.size());
    // A size of 4096 or less would be read as a block count.
    if (block.empty() || data.size() <= 4096) return {};
    file.insert(file.end(), block.begin(), block.end());
    return file;
  }
  if (data.size() > 0xFFFF || options.block_bytes == 0) return {};
  put_le16(file, unsigned(data.size()));
  const size_t count_at = file.size();
  // The number of blocks is known only after the loop, so a 0 holds its place.
  put_le16(file, 0);
  unsigned blocks = 0;
  for (size_t done = 0; done < data.size(); ++blocks) {
    const size_t piece = std::min(options.block_bytes, data.size() - done);
    const Bytes block = encode_pic_block(&data[done], piece);
    if (block.empty()) return {};
    file.insert(file.end(), block.begin(), block.end());
    done += piece;
  }
  if (blocks > 4096) return {};
  set_le16(file, count_at, blocks);
  return file;
}

}  // namespace media
