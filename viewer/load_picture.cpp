/*
 * Recognises an open picture file by its first bytes and returns a new picture, or 0 with the
 * reason in the shared load state. load_picture splits off GIF; load_other_format tests for PIC,
 * BSAVE and PCX and otherwise takes the bytes as a clip picture, which it reads itself. Each peek
 * goes into one header buffer in the data segment, and the file is moved back before another
 * reader gets the handle. Compressed clips pass through a temporary far buffer into
 * clip_rle_decode.
 */
#include "viewer/load_picture.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/bsave.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/picture.h"
#include "viewer/picture_formats.h"

namespace vumex {

namespace {

constexpr uint16_t kClipHeaderBytes = 11;
constexpr uint16_t kCompressedClipHeaderBytes = 12;
constexpr uint8_t kCompressedMark = 0xFF;
constexpr uint32_t kLargestClipPlane = 0xFFFF;  // the plane size is a 16-bit count

uint16_t word_at(const uint8_t* b, int at) { return uint16_t(b[at] | b[at + 1] << 8); }

// Returns 0 so that a reader can end with "return fail(...)", setting the reason and giving no
// picture in one step.
uint16_t fail(uint16_t result) {
  load_result() = result;
  return 0;
}

// The header bytes read so far, in the data segment.
uint8_t* header() { return zero_data().load_header; }
uint16_t header_near() { return near_offset(zero_data().load_header); }

}  // namespace

LoadState& load_state() { return zero_data().load; }

bool picture_fits_memory(uint16_t, uint16_t, uint8_t) { return true; }

// DOS function 42h with AL = 1 seeks from the current position, the signed distance split over
// CX:DX: -3 goes out as FFFFh:FFFDh.
uint16_t move_file_position(uint16_t handle, int32_t delta) {
  pc::Regs r;
  r.ax = 0x4201;
  r.bx = handle;
  r.cx = uint16_t(uint32_t(delta) >> 16);
  r.dx = uint16_t(uint32_t(delta));
  return crt::dos_call(r) == 0 ? 0 : 1;
}

uint16_t load_picture(uint16_t handle) {
  LoadState& s = load_state();
  s = {kLoadOk, kFilePicOrClip, 0};
  if (read_exact(handle, header_near(), 3)) return fail(kLoadInvalid);
  if (move_file_position(handle, -3)) return fail(kLoadInvalid);
  uint16_t picture = std::memcmp(header(), "GIF", 3) == 0 ? load_gif(handle) : load_other_format(handle);
  // A picture without a pixel is no picture, whatever the reader made of its file.
  if (picture != 0 && (picture_record(picture).width == 0 || picture_record(picture).height == 0)) {
    // Freed here because the caller gets only 0 and could not release it.
    picture_free(picture);
    return fail(kLoadInvalid);
  }
  return picture;
}

uint16_t load_other_format(uint16_t handle) {
  LoadState& s = load_state();
  s = {kLoadOk, kFilePicOrClip, 0};
  if (read_exact(handle, header_near(), kCompressedClipHeaderBytes)) return fail(kLoadInvalid);
  const uint8_t* h = header();
  // A clip header has no signature, so the three tests with one must come first; a clip that
  // happens to match goes to the other reader.
  if (h[0] == 0x34 && h[1] == 0x12 && h[11] == 0xFF) {
    if (move_file_position(handle, -kCompressedClipHeaderBytes)) return fail(kLoadInvalid);
    return load_pic(handle);
  }
  if ((h[0] == 0xFD || h[0] == 0xFE) && h[1] == 0 && h[3] == 0 && h[4] == 0) {
    if (move_file_position(handle, -kCompressedClipHeaderBytes)) return fail(kLoadInvalid);
    return load_bsave_picture(handle);
  }
  if (h[0] == 0x0A && h[1] <= 0x10 && h[2] == 1 && h[3] >= 1 && h[3] <= 8) {
    if (move_file_position(handle, -kCompressedClipHeaderBytes)) return fail(kLoadInvalid);
    return load_pcx(handle);
  }

  // A clip picture.
  const uint16_t size = word_at(h, 0), width = word_at(h, 2), height = word_at(h, 4);
  if (size == 0 || width == 0 || height == 0) return fail(kLoadInvalid);
  const bool compressed = h[10] == kCompressedMark;
  const uint8_t depth = compressed ? h[11] : h[10];
  // Twelve bytes were read but a raw header has eleven: the last one is already pixel data.
  if (!compressed && move_file_position(handle, -1)) return fail(kLoadInvalid);
  // The high nibble is planes less one, the low nibble bits per pixel: 14h is 2 planes of 4 bits.
  const uint8_t planes = uint8_t((depth >> 4) + 1), bits = uint8_t(depth & 0x0F);
  if (planes * bits < 1 || planes * bits > 8) return fail(kLoadInvalid);
  // The reader counts a plane in 16 bits: a larger one is no clip picture.
  const uint32_t plane_bytes = ((uint32_t(bits) * width + 7) / 8) * height;
  if (plane_bytes > kLargestClipPlane) return fail(kLoadInvalid);
  // Compared modulo 65536, as the size field has only 16 bits: 4 planes of 38400 bytes (153600)
  // need a size of 22528 + 11.
  if (!compressed && uint16_t(planes * plane_bytes) != uint16_t(size - kClipHeaderBytes)) return fail(kLoadInvalid);
  // Keeps the subtraction for n below from wrapping.
  if (compressed && size < kCompressedClipHeaderBytes) return fail(kLoadInvalid);

  uint16_t picture = picture_create(width, height, bits, uint8_t(planes - 1));
  if (picture == 0) return fail(kLoadNoMemory);
  Picture& p = picture_record(picture);
  p.scroll_x = int16_t(word_at(h, 6));
  p.scroll_y = int16_t(word_at(h, 8));
  const Picture record = p;
  if (!compressed) {
    for (uint16_t k = 0; k < planes; ++k) {
      if (read_far(handle, uint16_t(record.buffer_segment + k * record.plane_paragraphs), 0, uint16_t(plane_bytes))) {
        picture_free(picture);
        return fail(kLoadInvalid);
      }
    }
  } else {
    const uint16_t n = uint16_t(size - kCompressedClipHeaderBytes);
    uint16_t data = n ? far_alloc_bytes_or_die(n) : 0;
    const bool read = n != 0 && read_far(handle, data, 0, n) == 0;
    const bool decoded = read && clip_rle_decode({0, data}, n, uint16_t(plane_bytes), record.buffer_segment,
                                                 record.planes_minus_1) == 0;
    // Released before the outcome is tested, so that success and failure both give the buffer
    // back.
    far_release(data);
    if (!decoded) {
      picture_free(picture);
      return fail(kLoadInvalid);
    }
  }
  picture_file_type() = kFilePicOrClip;
  return picture;
}

// The first byte names the marker; other bytes stand for themselves. Marker, count, value is a
// run, and a count of 0 means a 16-bit count follows. With planes of 4 bytes, EE 01 02 03 EE 03 AA
// stores 01 02 03 AA in plane 0 and AA AA in plane 1. A literal marker byte has to be written as a
// run.
uint16_t clip_rle_decode(FarAddress source, uint16_t count, uint16_t plane_bytes, uint16_t buffer_segment,
                         uint8_t planes_minus_1) {
  pc::Machine& m = pc::machine();
  const uint8_t* in = count ? m.ram_view(pc::linear(source.segment, source.offset), count) : nullptr;
  if (!in || plane_bytes == 0) return 1;
  // Planes start on paragraphs: 4 bytes take a step of 16, 17 a step of 32.
  const uint32_t plane_step = uint32_t((plane_bytes + 15u) >> 4) << 4;
  uint8_t* out = m.ram_view(pc::linear(buffer_segment, 0), plane_step * (planes_minus_1 + 1u));
  if (!out) return 1;

  const uint8_t marker = in[0];
  uint32_t at = 1;
  unsigned plane = 0;
  uint32_t filled = 0;  // bytes of the current plane stored
  // A run that passes a plane's end goes on in the next plane; past the last it is dropped.
  auto store = [&](uint8_t value, uint32_t n) {
    while (n > 0 && plane <= planes_minus_1) {
      // Never 0, since filled stays below plane_bytes, so the loop advances.
      const uint32_t part = n < plane_bytes - filled ? n : plane_bytes - filled;
      std::memset(out + plane * plane_step + filled, value, part);
      filled += part;
      n -= part;
      if (filled == plane_bytes) {
        ++plane;
        filled = 0;
      }
    }
  };
  while (plane <= planes_minus_1) {
    if (at >= count) return 1;  // the data end before the planes are full
    const uint8_t b = in[at++];
    if (b != marker) {
      store(b, 1);
      continue;
    }
    if (at >= count) return 1;
    uint32_t n = in[at++];
    if (n == 0) {
      if (at + 2 > count) return 1;
      n = word_at(in, int(at));
      at += 2;
    }
    if (at >= count) return 1;
    store(in[at++], n);
  }
  return 0;
}

}  // namespace vumex
