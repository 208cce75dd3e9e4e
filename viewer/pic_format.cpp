/*
 * Loads and saves PIC pictures over an open file handle. Both directions go through the shared
 * scratch bytes of zero_data().file_bytes, so a header field has to be copied out before the next
 * read overwrites it. Loading takes the palette block first and the picture second; once the
 * palette is stored in the record, picture_free releases both. The pixels then arrive either as
 * raw planes or as run-length blocks, which the block count decides. Saving writes blocks only,
 * and fills in their count at the end by seeking back.
 */
#include "viewer/pic_format.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/mode_table.h"
#include "viewer/palette.h"
#include "viewer/pic_block.h"
#include "viewer/picture.h"
#include "viewer/picture_files.h"
#include "viewer/picture_formats.h"

namespace vumex {

namespace {

// Lines are rounded up to whole bytes: 33 pixels of 2 bits are 66 bits, so 9 bytes, and 17 such
// lines make 153. This is the amount stored in a file, without the padding that follows a plane in
// memory.
uint32_t plane_bytes(const Picture& p) { return ((uint32_t(p.bits_per_pixel) * p.width + 7) / 8) * p.height; }
// Linear address of a plane. Planes start on paragraph boundaries, so the 153 bytes above occupy
// 10 paragraphs and the next plane begins 160 bytes on.
uint32_t plane_start(const Picture& p, unsigned plane) {
  return uint32_t(p.buffer_segment) * 16 + uint32_t(plane) * p.plane_paragraphs * 16;
}

// The palette block of a header's type and length, its data read from the file; a block is
// at least as long as its type needs, the rest zero. false: a read failed (kLoadInvalid) or
// no near memory (kLoadNoMemory), nothing left allocated.
bool read_pic_palette(uint16_t handle, uint16_t type, uint16_t length, uint16_t& block, uint16_t& failure) {
  block = 0;
  if (length == 0) return true;
  const uint16_t need = palette_data_length(uint8_t(type));
  block = palette_block_try_create(uint8_t(type), length > need ? length : need);
  if (block == 0) {
    failure = kLoadNoMemory;
    return false;
  }
  // The read helpers return nonzero on failure, hence the cleanup in the true branch. Only the
  // bytes the file has are read, even when the block was made longer.
  if (read_exact(handle, palette_block_data(block), length)) {
    near_free(block);
    block = 0;
    failure = kLoadInvalid;
    return false;
  }
  return true;
}

// One plane from its PicBlocks. Each block must fit what is left of the plane: a block that
// would pass its end is invalid. Data that describe more than the block's unpacked size are
// dropped; fewer leave the rest as it was (zero).
uint16_t read_plane_blocks(uint16_t handle, uint32_t start, uint32_t bytes, uint16_t block_count,
                             uint32_t& blocks_read) {
  uint8_t* sizes = zero_data().file_bytes;
  uint32_t at = start;
  // A plane of zero bytes never enters the loop and so consumes no block.
  int32_t remaining = int32_t(bytes);
  while (remaining > 0) {
    if (read_exact(handle, near_offset(sizes), 4)) return kLoadInvalid;
    const uint16_t packed = le16(sizes), unpacked = le16(sizes + 2);
    // The counter belongs to the caller and runs on over all planes. A block that unpacks to 0
    // bytes makes no progress in the plane, so this check is also what ends a long run of them.
    if (++blocks_read > block_count) return kLoadInvalid;
    // The packed size includes the four size bytes just read, so the lower bound also keeps packed
    // - 4 below from wrapping around.
    if (packed < kPicBlockHeaderBytes || unpacked > uint32_t(remaining)) return kLoadInvalid;
    uint16_t buffer = far_alloc_bytes(packed);
    if (buffer == 0) return kLoadNoMemory;
    // The sizes have already been taken from the file; they are put back at the front of the
    // buffer because the decoder is given the block whole, header included.
    pc::poke16(buffer, 0, packed);
    pc::poke16(buffer, 2, unpacked);
    uint16_t result = kLoadOk;
    if (read_far(handle, buffer, 4, uint16_t(packed - 4)))
      result = kLoadInvalid;
    else
      pic_rle_decode_block({0, buffer}, packed, far_at(at), unpacked);
    far_release(buffer);
    if (result != kLoadOk) return result;
    at += unpacked;
    remaining -= int32_t(unpacked);
  }
  return kLoadOk;
}

uint16_t read_pic_pixels(uint16_t handle, uint16_t picture, uint16_t block_count) {
  const Picture p = picture_record(picture);
  const uint32_t bytes = plane_bytes(p);
  uint32_t blocks_read = 0;
  for (unsigned plane = 0; plane <= p.planes_minus_1; ++plane) {
    const uint32_t start = plane_start(p, plane);
    // A count of 0 means raw planes. They are read in pieces to a linear address, so a plane may
    // be larger than one segment.
    if (block_count == 0) {
      for (uint32_t done = 0; done < bytes; done += kPicBlockLargestPiece) {
        const uint32_t piece = bytes - done < kPicBlockLargestPiece ? bytes - done : kPicBlockLargestPiece;
        if (read_linear(handle, start + done, piece)) return kLoadInvalid;
      }
      continue;
    }
    const uint16_t r = read_plane_blocks(handle, start, bytes, block_count, blocks_read);
    if (r != kLoadOk) return r;
  }
  // Too many blocks were refused during reading; this catches too few, such as a count of 2 where
  // one block filled the picture.
  if (block_count != 0 && blocks_read != block_count) return kLoadInvalid;
  return kLoadOk;
}

}  // namespace

bool valid_picture_depth(unsigned bits, unsigned planes) {
  const bool packed = bits == 1 || bits == 2 || bits == 4 || bits == 8;
  return packed && planes >= 1 && bits * planes <= 8;
}

// Returns the near pointer of the picture, or 0 with the reason in load_result(). The checks run
// in file order, and each exit frees what was taken up to that point.
uint16_t load_pic(uint16_t handle) {
  load_result() = kLoadOk;
  suggested_mode() = 0;
  const auto fail = [&](uint16_t r) -> uint16_t {
    load_result() = r;
    return 0;
  };
  uint8_t* h = zero_data().file_bytes;
  if (read_exact(handle, near_offset(h), 11) || le16(h) != kPicMagic) return fail(kLoadInvalid);
  const uint16_t width = le16(h + 2), height = le16(h + 4);
  const int16_t x = int16_t(le16(h + 6)), y = int16_t(le16(h + 8));
  const uint8_t depth = h[10];
  const uint8_t bits = depth & 15, planes_minus_1 = depth >> 4;
  picture_fits_memory(width, height, bits);
  // The scratch bytes are reused from their start: h[0] is now file offset 11, h[1] offset 12, and
  // the palette type and length are offsets 13 and 15.
  if (read_exact(handle, near_offset(h), 6) || h[0] != kPicHeaderMark) return fail(kLoadInvalid);
  suggested_mode() = h[1];
  const uint16_t type = le16(h + 2), length = le16(h + 4);
  // Depths no mode can show are refused before anything is taken.
  if (!valid_picture_depth(bits, planes_minus_1 + 1u)) return fail(kLoadInvalid);

  uint16_t palette = 0;
  uint16_t failure = kLoadOk;
  if (!read_pic_palette(handle, type, length, palette, failure)) return fail(failure);
  if (read_exact(handle, near_offset(h), 2)) {
    if (palette) near_free(palette);
    return fail(kLoadInvalid);
  }
  const uint16_t block_count = le16(h);

  uint16_t picture = picture_create(width, height, bits, planes_minus_1);
  if (picture == 0) {
    if (palette) near_free(palette);
    return fail(kLoadNoMemory);
  }
  // From here the record owns the palette block, so a later failure needs picture_free alone;
  // freeing the palette separately as well would release it twice.
  Picture& p = picture_record(picture);
  p.scroll_x = x;
  p.scroll_y = y;
  p.palette = palette;
  zero_picture_buffer(p);  // blocks may decode to less than they say
  const uint16_t r = read_pic_pixels(handle, picture, block_count);
  if (r != kLoadOk) {
    picture_free(picture);
    return fail(r);
  }
  picture_file_type() = kFilePicOrClip;
  return picture;
}

// Returns 0 when written, 1 when a write, a seek or the encoding failed, and 3 when there was no
// memory for a block buffer.
uint16_t write_pic_file(uint16_t handle, uint16_t picture) {
  const Picture p = picture_record(picture);
  uint8_t* h = zero_data().file_bytes;
  put_le16(h, kPicMagic);
  put_le16(h + 2, p.width);
  put_le16(h + 4, p.height);
  put_le16(h + 6, uint16_t(p.scroll_x));
  put_le16(h + 8, uint16_t(p.scroll_y));
  // Four planes of 1 bit give 0x31, the form load_pic splits again with & 15 and >> 4.
  h[10] = uint8_t(p.planes_minus_1 << 4 | p.bits_per_pixel);
  h[11] = kPicHeaderMark;
  h[12] = current_mode().current_mode_letter;
  // The palette as its type has it; a block shorter than its type needs is written as none.
  const uint8_t type = p.palette ? palette_block_type(p.palette) : 0;
  const uint16_t length = palette_block_usable_data(p.palette) ? palette_data_length(type) : 0;
  put_le16(h + 13, type);
  put_le16(h + 15, length);
  if (write_exact(handle, near_offset(h), kPicHeaderBytes)) return 1;
  if (length && write_exact(handle, palette_block_data(p.palette), length)) return 1;
  uint32_t count_at = 0;
  // The number of blocks is not known yet, so a zero word holds its place and its offset is
  // remembered. Unlike the write helpers, file_seek returns true on success.
  if (!file_seek(handle, kSeekCurrent, 0, count_at) || write_file_word(handle, 0)) return 1;

  const uint32_t bytes = plane_bytes(p);
  uint16_t blocks = 0;
  for (unsigned plane = 0; plane <= p.planes_minus_1; ++plane) {
    const uint32_t start = plane_start(p, plane);
    for (uint32_t done = 0; done < bytes;) {
      // Blocks start afresh in each plane: 10,000 bytes become 8192 and 1808, and a block never
      // runs on into the next plane.
      const uint16_t piece = uint16_t(bytes - done < kPicBlockLargestPiece ? bytes - done : kPicBlockLargestPiece);
      uint16_t buffer = far_alloc_bytes(pic_block_buffer_bytes(piece));
      if (buffer == 0) return 3;
      const uint16_t packed = pic_rle_encode_block(far_at(start + done), {0, buffer}, piece);
      // A packed size of 0 counts as a failed encoding. The outcome is kept until the buffer is
      // released, so neither path leaks it.
      const uint16_t failed = packed == 0 || write_far(handle, buffer, 0, packed);
      far_release(buffer);
      if (failed) return 1;
      ++blocks;
      done += piece;
    }
  }
  uint32_t end = 0;
  if (!file_seek(handle, kSeekStart, int32_t(count_at), end) || write_file_word(handle, blocks)) return 1;
  // Leaves the file position at the end again rather than behind the patched count.
  return file_seek(handle, kSeekEnd, 0, end) ? 0 : 1;
}

}  // namespace vumex
