/*
 * Turns a dump of video memory into a picture. The data is first brought whole into a far buffer,
 * either read directly or unpacked block by block, and its size alone then selects a line of the
 * screen table. That line gives the picture's format and the place of each screen row, and the
 * rows go through the window copy into the picture from the bottom upwards. Buffers frees the
 * temporary memory on every way out, and failures leave their reason in load_result.
 */
#include "viewer/bsave.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/palette.h"
#include "viewer/pic_block.h"
#include "viewer/picture.h"

namespace vumex {

namespace {

constexpr uint16_t kHeaderBytes = 7;
constexpr uint16_t kNoCountAbove = 4096;  // a larger block count means the file has none
constexpr uint8_t kCgaPaletteType = 1;

// Searched from the top, and the ranges of B and H overlap, so B has to stand before H. Each lower
// limit is also the end of the last row in the dump: for H that is 3 * 8192 + 87 * 90 = 32406. A
// changed line must keep this, or the row loop reads past the data.
constexpr BsaveScreen kScreens[] = {
    {'A', 16192, 16512, 320, 200, 2, 2, 0x2000, 80},
    {'E', 28000, 28160, 640, 350, 1, 1, 0, 80},
    {'O', 38400, 40960, 640, 480, 1, 1, 0, 80},
    {'B', 32576, 32768, 320, 200, 4, 4, 0x2000, 160},
    {'H', 32406, 32768, 720, 348, 1, 4, 0x2000, 90},
    {'L', 64000, 0xFFFFFFFF, 320, 200, 8, 1, 0, 320},
};

uint16_t word_at(const uint8_t* b, int at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Owns the temporary memory of one load, so the early returns need no clean-up of their own. A
// field handed on to another owner has to be set to 0.
struct Buffers {
  uint16_t data = 0;
  uint16_t block = 0;
  uint16_t palette = 0;
  ~Buffers() {
    far_release(block);
    far_release(data);
    near_release(palette);
  }
};

// Returns the 0 that means no picture, so a caller can record the reason and leave in one
// statement.
uint16_t fail(uint16_t result) {
  load_result() = result;
  return 0;
}

// Returns nonzero on failure and then leaves `value` alone. It overwrites the first two bytes of
// load_header, so anything needed from there must be taken out before.
uint16_t read_word(uint16_t handle, uint16_t& value) {
  uint8_t* h = zero_data().load_header;
  if (read_exact(handle, near_offset(h), 2)) return 1;
  value = word_at(h, 0);
  return 0;
}

// Packed data: PicBlocks decoded one after another into the data buffer, never past its
// end; the data size becomes the sum of the blocks' unpacked sizes.
uint16_t read_packed(uint16_t handle, uint16_t count, Buffers& b, uint32_t room, uint32_t& size) {
  size = 0;
  for (uint16_t i = 0; i < count; ++i) {
    uint16_t packed = 0;
    // Only looks at the block's packed size and steps back, because the size word belongs to the
    // block and is read again with it.
    if (read_word(handle, packed) || move_file_position(handle, -2)) return kLoadInvalid;
    if (packed < kPicBlockHeaderBytes) return kLoadInvalid;
    b.block = far_alloc_bytes_or_die(packed);
    if (read_far(handle, b.block, 0, packed)) return kLoadInvalid;
    uint32_t described = 0;
    // The output address is split into paragraphs and a rest below 16: at size 1000 it is segment
    // + 62, offset 8. This keeps the offset small however much has been unpacked.
    const uint16_t unpacked = pic_rle_decode_block({0, b.block}, packed, {uint16_t(size & 15), uint16_t(b.data + (size >> 4))},
                                                   room - size, &described);
    // Both the size the block describes and the size it gave are held against the space left, so
    // `size` never passes `room` and the subtraction cannot wrap.
    if (described > room - size || unpacked > room - size) return kLoadInvalid;
    size += unpacked;
    far_release(b.block);
  }
  return kLoadOk;
}

}  // namespace

const BsaveScreen* bsave_screen(uint32_t data_bytes) {
  for (const BsaveScreen& s : kScreens) {
    if (data_bytes < s.min_bytes || data_bytes > s.max_bytes) continue;
    // Outside mode B the search goes on, so 32600 bytes are then taken as an H screen.
    if (s.letter == 'B' && current_mode().current_mode_letter != 'B') continue;
    return &s;
  }
  return nullptr;
}

uint16_t load_bsave_picture(uint16_t handle) {
  load_result() = kLoadOk;
  suggested_mode() = 0;
  uint8_t* h = zero_data().load_header;
  if (read_exact(handle, near_offset(h), kHeaderBytes)) return fail(kLoadInvalid);
  // Both tags are accepted alike; it is a length of 0 that marks packed data.
  if (h[0] != 0xFD && h[0] != 0xFE) return fail(kLoadInvalid);
  const uint16_t length = word_at(h, 5);

  Buffers b;
  uint32_t size = length;
  if (length != 0) {
    b.data = far_alloc_bytes(length);
    if (b.data == 0) return fail(kLoadNoDataBuffer);
    if (read_far(handle, b.data, 0, length)) return fail(kLoadInvalid);
  } else {
    uint16_t data_size = 0, count = 0;
    if (read_word(handle, data_size) || read_word(handle, count)) return fail(kLoadInvalid);
    uint32_t room = data_size;
    if (count > kNoCountAbove) {
      // No count: one block right after the header, whose packed size is the word read as
      // the data size; the buffer holds what the block unpacks to.
      count = 1;
      // The two words read were already the start of the block. The position goes back 4 to read
      // them together and 4 again, so that read_packed meets the block at its first byte.
      if (move_file_position(handle, -4) || read_exact(handle, near_offset(h), 4) || move_file_position(handle, -4))
        return fail(kLoadInvalid);
      room = word_at(h, 2);
    }
    if (room == 0) return fail(kLoadInvalid);
    b.data = far_alloc_bytes(room);
    if (b.data == 0) return fail(kLoadNoDataBuffer);
    // Cleared in advance, so bytes that the blocks do not write are 0.
    if (uint8_t* view = pc::machine().ram_view(pc::linear(b.data, 0), room)) std::memset(view, 0, room);
    if (const uint16_t result = read_packed(handle, count, b, room, size)) return fail(result);
  }

  // For packed data this is the sum of the unpacked blocks, which may be less than the size
  // announced in the file.
  const BsaveScreen* screen = bsave_screen(size);
  if (!screen) return fail(kLoadInvalid);
  suggested_mode() = screen->letter;
  const uint8_t* data = pc::machine().ram_view(pc::linear(b.data, 0), size);
  if (!data) return fail(kLoadInvalid);
  // The mark lies behind the 100 rows * 80 bytes of the first bank and before the second bank at
  // 8192, so it is not part of the image. The comparison includes the mark's closing zero byte.
  if (screen->letter == 'A' && std::memcmp(data + kPcPaintMarkOffset, kPcPaintMark, sizeof kPcPaintMark) == 0) {
    b.palette = palette_block_create(kCgaPaletteType, palette_data_length(kCgaPaletteType));
    uint8_t* colours = near_bytes(palette_block_data(b.palette), 2);
    colours[0] = data[kPcPaintPaletteOffset];
    colours[1] = data[kPcPaintPaletteOffset + 1];
  }

  picture_fits_memory(screen->width, screen->height, screen->bits);
  uint16_t picture = picture_create(screen->width, screen->height, screen->bits, 0);
  if (picture == 0) return fail(kLoadNoMemory);
  picture_record(picture).palette = b.palette;
  // The picture owns the palette from here on, and without this the destructor would release it as
  // well.
  b.palette = 0;

  // Screen row r (0 at the top) starts at (r mod banks) x spacing + (r / banks) x row bytes;
  // picture line k (from the bottom) holds screen row height - 1 - k.
  WindowCopy window = window_copy_start(picture, screen->width, screen->height);
  for (int32_t r = screen->height - 1; r >= 0; --r) {
    // In an A screen, row 199 is in bank 1 at 8192 + 99 * 80 = 16112, which is segment + 1007,
    // offset 0.
    const uint32_t at = uint32_t(r % screen->banks) * screen->bank_spacing + uint32_t(r / screen->banks) * screen->row_bytes;
    window_copy_in(window, {uint16_t(at & 15), uint16_t(b.data + (at >> 4))}, screen->row_bytes);
  }
  picture_file_type() = kFileBsave;
  return picture;
}

WindowCopy window_copy_start(uint16_t picture, uint16_t width, uint16_t height) {
  const Picture p = picture_record(picture);
  WindowCopy w{};
  w.line_bytes = (uint32_t(p.width) * p.bits_per_pixel + 7) / 8;
  w.row_bytes = (uint32_t(width) * p.bits_per_pixel + 7) / 8;
  w.plane_bytes = uint32_t(p.plane_paragraphs) * 16;
  // The scroll column is rounded up to a whole byte: 3 pixels at 2 bits are 6 bits and start the
  // window at byte 1. Negative scroll offsets count as 0.
  const uint32_t column = (uint32_t(p.scroll_x < 0 ? 0 : p.scroll_x) * p.bits_per_pixel + 7) / 8;
  const uint32_t line = p.scroll_y < 0 ? 0 : uint32_t(p.scroll_y);
  w.window_start = pc::linear(p.buffer_segment, 0) + line * w.line_bytes + column;
  w.position = w.row_start = w.window_start;
  w.rows = height;
  // A window that does not fit the picture's lines is no window.
  const bool fits = column + w.row_bytes <= w.line_bytes && line + height <= p.height;
  // With no planes left, window_copy_in copies nothing, so a window that does not fit needs no
  // check by the caller.
  w.planes_left = fits ? p.planes_minus_1 + 1u : 0;
  return w;
}

// Called when a row is full. After the last row it goes back to the first row, one plane further
// on in the buffer.
void window_copy_step(WindowCopy& w) {
  w.filled = 0;
  if (++w.row < w.rows) {
    w.row_start += w.line_bytes;
    w.position = w.row_start;
    return;
  }
  w.row = 0;
  --w.planes_left;
  w.window_start += w.plane_bytes;
  w.position = w.row_start = w.window_start;
}

void window_copy_in(WindowCopy& w, FarAddress source, uint16_t count) {
  pc::Machine& m = pc::machine();
  const uint32_t from = pc::linear(source.segment, source.offset);
  uint32_t done = 0;
  while (done < count && w.planes_left > 0) {
    // Takes what is left of the source or of the current row, whichever is less. A call may
    // therefore end in the middle of a row, and the next one goes on from there.
    const uint32_t n = count - done < w.row_bytes - w.filled ? count - done : w.row_bytes - w.filled;
    const uint8_t* in = m.ram_view(from + done, n);
    uint8_t* out = m.ram_view(w.position, n);
    if (in && out) std::memmove(out, in, n);
    done += n;
    w.position += n;
    w.filled += n;
    if (w.filled < w.row_bytes) continue;
    // Has to be worked out before the step, which sets the row back to 0 after the last one.
    const bool plane_done = w.row + 1 == w.rows;
    window_copy_step(w);
    if (plane_done) return;
  }
}

}  // namespace vumex
