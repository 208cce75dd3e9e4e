/*
 * Loads and writes PCX pictures, whose lines are run-length coded from the top down while the
 * viewer keeps them bottom line first. Loading checks the header, builds a palette block and a
 * picture, then feeds buffered file data to pcx_decode_line one line at a time. Bytes of a run
 * that passes the end of a line are carried into the next. Writing goes the other way: the planes
 * of a line are gathered end to end, coded by pcx_encode_line and written out, so no written run
 * crosses a line.
 */
#include "viewer/pcx_format.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "platform/runtime/crt/handles.h"
#include "viewer/draw_state.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/palette.h"
#include "viewer/pic_format.h"
#include "viewer/picture.h"
#include "viewer/picture_files.h"
#include "viewer/picture_formats.h"

namespace vumex {

namespace {

// A byte with both top bits set is a run count; its low six bits are the length, so 63 is both the
// longest run and the mask for the count.
constexpr uint8_t kRunFlags = 0xC0;
constexpr uint8_t kLongestRun = 63;
constexpr uint16_t kMostPlanes = 4;
constexpr uint16_t kHeaderColours = 16;

// The palette block a PCX depth gets: 4 bits the header's 16 colours (type 5); 8 bits the
// built-in palette with those 16 in front (type 4); others none.
uint16_t pcx_palette(const uint8_t* header, unsigned depth) {
  const uint8_t* colours = header + 16;
  if (depth == 4) {
    const uint16_t block = palette_block_create(5, 48);
    uint8_t* d = near_bytes(palette_block_data(block), 48);
    // Header colours have 8 bits a component and the DAC 6, so 255 becomes 63.
    for (int i = 0; i < 48; ++i) d[i] = colours[i] >> 2;
    return block;
  }
  // The depth is bits times planes, so this takes in 4 bits in 2 planes as well as 8 bits in one.
  if (depth == 8) {
    const uint16_t block = palette_block_create(4, 768);
    uint8_t* d = near_bytes(palette_block_data(block), 768);
    fill_builtin_palette(d);
    for (int i = 0; i < 48; ++i) d[i] = colours[i] >> 2;
    return block;
  }
  return 0;
}

// The lines, top line first, into the picture's planes bottom line first. Two lines' worth
// of input are kept buffered; bytes a short read leaves unfilled keep what they held (the
// buffer starts zeroed), so a short file decodes on from them. When the input buffer cannot
// finish a line (a stream of empty runs), the lines from there on stay 0.
uint16_t read_pcx_lines(uint16_t handle, const Picture& p) {
  const uint32_t line_bytes = (uint32_t(p.bits_per_pixel) * p.width + 7) / 8;
  const uint32_t line_total = line_bytes * (p.planes_minus_1 + 1u);
  // A byte costs at most two coded bytes, so a full buffer of twice the line can finish any line,
  // apart from empty runs, which use input and give nothing.
  const uint32_t input_bytes = 2 * line_total;
  // The extra room is for a run that starts on the line's last byte and goes on for up to 62 more.
  uint16_t line_segment = far_alloc_bytes_or_die(line_total + kPcxOvershootBytes);
  uint16_t input_segment = far_alloc_bytes_or_die(input_bytes);
  uint8_t* line = pc::machine().ram_view(line_segment, 0, line_total + kPcxOvershootBytes);
  uint8_t* input = pc::machine().ram_view(input_segment, 0, input_bytes);
  uint8_t* pixels = pc::machine().ram_view(p.buffer_segment, 0, uint32_t(p.plane_paragraphs) * 16 * (p.planes_minus_1 + 1u));
  uint16_t result = kLoadOk;
  if (!line || !input || !pixels) result = kLoadNoMemory;
  if (result == kLoadOk) std::memset(input, 0, input_bytes);
  // `kept` counts the undecoded input at the front of the input buffer, `carried` the decoded
  // bytes already at the front of the line.
  uint32_t kept = 0, carried = 0;
  for (uint32_t row = 0; result == kLoadOk && row < p.height; ++row) {
    // A short read at the end of the file is no failure; a DOS error is.
    if (kept < input_bytes) {
      pc::Regs r;
      r.ax = 0x3F00;
      r.bx = handle;
      r.cx = uint16_t(input_bytes - kept);
      const FarAddress at = far_at(uint32_t(input_segment) * 16 + kept);
      r.ds = at.segment;
      r.dx = at.offset;
      const uint16_t error = crt::dos_call(r);
      if (io_failed() || error) {
        result = kLoadInvalid;
        break;
      }
    }
    const PcxLineDecode d = pcx_decode_line({input, input_bytes}, {line, line_total + kPcxOvershootBytes}, carried, line_total);
    // The result stays kLoadOk, so the lines decoded so far are kept as the picture.
    if (!d.complete) break;
    kept = input_bytes - uint32_t(d.used);
    std::memmove(input, input + d.used, kept);
    const uint32_t picture_line = p.height - 1u - row;
    for (unsigned plane = 0; plane <= p.planes_minus_1; ++plane)
      std::memcpy(pixels + uint32_t(plane) * p.plane_paragraphs * 16 + picture_line * line_bytes,
                  line + plane * line_bytes, line_bytes);
    carried = d.overshoot;
    // The overshoot can be longer than a line, so the two ranges may overlap. With lines of one
    // byte, a run of 63 leaves 62 bytes; the next calls take no input and use them up one by one.
    std::memmove(line, line + line_total, carried);
  }
  far_release(input_segment);
  far_release(line_segment);
  return result;
}

}  // namespace

// Decodes from `start` until at least `end` bytes stand in `line`, which needs 62 bytes of room
// past `end`. If the source runs out first, `used` stays 0 and `complete` false, and what was
// written to the line is not to be used.
PcxLineDecode pcx_decode_line(std::span<const uint8_t> source, std::span<uint8_t> line, uint32_t start, uint32_t end) {
  PcxLineDecode d{0, 0, false};
  uint32_t at = start;
  size_t in = 0;
  while (at < end) {
    if (in >= source.size()) return d;
    const uint8_t byte = source[in++];
    if ((byte & kRunFlags) != kRunFlags) {
      line[at++] = byte;
      continue;
    }
    // The empty run C0h uses up its value byte too.
    if (in >= source.size()) return d;
    const uint32_t count = byte & kLongestRun;
    std::memset(&line[at], source[in++], count);
    at += count;
  }
  d.used = uint32_t(in);
  // With 8 of 10 bytes done, a run of 5 ends at 13 and leaves an overshoot of 3.
  d.overshoot = at - end;
  d.complete = true;
  return d;
}

// `out` must hold twice the source, the cost when no byte repeats and each is 40h or more. The
// bytes 05 05 05 90 become C3 05 C1 90: a lone 90h is written as a run of one. A hundred equal
// bytes become runs of 63 and 37.
uint32_t pcx_encode_line(std::span<const uint8_t> source, std::span<uint8_t> out) {
  uint32_t n = 0;
  const auto put_run = [&](uint8_t value, uint32_t length) {
    if (length == 1 && value < 0x40) {
      out[n++] = value;
    } else {
      out[n++] = uint8_t(kRunFlags | length);
      out[n++] = value;
    }
  };
  for (size_t i = 0; i < source.size();) {
    const uint8_t value = source[i];
    uint32_t length = 1;
    while (i + length < source.size() && source[i + length] == value && length < kLongestRun) ++length;
    put_run(value, length);
    i += length;
  }
  return n;
}

// Returns the new picture, or 0 with the reason in load_result().
uint16_t load_pcx(uint16_t handle) {
  load_result() = kLoadOk;
  suggested_mode() = 0;
  const auto fail = [&](uint16_t r) -> uint16_t {
    load_result() = r;
    return 0;
  };
  uint8_t* h = zero_data().file_bytes;
  if (read_exact(handle, near_offset(h), kPcxHeaderReadBytes) || h[0] != kPcxManufacturer || h[2] != 1)
    return fail(kLoadInvalid);
  // Sizes in 32 bits: a window whose end lies before its start, or spans 65,536, is invalid.
  const int32_t width = int32_t(le16(h + 8)) - le16(h + 4) + 1;
  const int32_t height = int32_t(le16(h + 10)) - le16(h + 6) + 1;
  const uint8_t bits = h[3];
  const uint16_t planes = h[65] == 0 ? 1 : h[65];
  if (width < 1 || width > 0xFFFF || height < 1 || height > 0xFFFF) return fail(kLoadInvalid);
  if (planes > kMostPlanes || !(bits == 1 || bits == 2 || bits == 4 || bits == 8)) return fail(kLoadInvalid);
  picture_fits_memory(uint16_t(width), uint16_t(height), bits);
  const uint16_t palette = pcx_palette(h, bits * planes);
  uint16_t picture = picture_create(uint16_t(width), uint16_t(height), bits, uint8_t(planes - 1));
  if (picture == 0) {
    // No picture owns the palette yet, so it has to be freed here; once attached, it goes with the
    // picture.
    if (palette) near_free(palette);
    return fail(kLoadNoMemory);
  }
  picture_record(picture).palette = palette;
  zero_picture_buffer(picture_record(picture));  // lines a stream of empty runs leaves undecoded
  // Coded data starts at a fixed offset, whatever the header read left as the file position.
  uint32_t position = 0;
  uint16_t r = file_seek(handle, kSeekStart, kPcxHeaderBytes, position) ? kLoadOk : kLoadInvalid;
  if (r == kLoadOk) r = read_pcx_lines(handle, picture_record(picture));
  if (r != kLoadOk) {
    picture_free(picture);
    return fail(r);
  }
  picture_file_type() = kFilePcx;
  return picture;
}

// Returns 0 when done, 1 when a write fails and 3 when memory runs out.
uint16_t write_pcx_file(uint16_t handle, uint16_t picture) {
  const Picture p = picture_record(picture);
  const DrawState& screen = draw_state();
  uint8_t* h = zero_data().file_bytes;
  std::memset(h, 0, kPcxHeaderBytes);
  const uint16_t line_bytes = uint16_t((uint32_t(p.bits_per_pixel) * p.width + 7) / 8);
  h[0] = kPcxManufacturer;
  h[1] = kPcxWrittenVersion;
  h[2] = 1;
  h[3] = p.bits_per_pixel;
  // The window starts at 1, 1, so its far corner is simply the width and height, and load_pcx gets
  // the same size back: width - 1 + 1.
  put_le16(h + 4, 1);
  put_le16(h + 6, 1);
  put_le16(h + 8, p.width);
  put_le16(h + 10, p.height);
  put_le16(h + 12, uint16_t(screen.scr_right - screen.scr_left + 1));
  put_le16(h + 14, uint16_t(screen.scr_top - screen.scr_bottom + 1));
  // The first 16 colours of the palette block, widened to 8 bits.
  if (p.palette && palette_block_data_length(p.palette) >= 3 * kHeaderColours) {
    // Blocks of types 4 and 5 are long enough for 48 bytes; those of 2 or 16 bytes leave the
    // header's colours at 0.
    const uint8_t* d = near_bytes(palette_block_data(p.palette), 3 * kHeaderColours);
    for (int i = 0; i < 3 * kHeaderColours; ++i) h[16 + i] = widen_dac(d[i]);
  }
  h[65] = uint8_t(p.planes_minus_1 + 1);
  put_le16(h + 66, line_bytes);
  if (write_exact(handle, near_offset(h), kPcxHeaderBytes)) return 1;

  const uint32_t gathered = uint32_t(line_bytes) * (p.planes_minus_1 + 1u);
  uint16_t gather_segment = far_alloc_bytes(gathered);
  // Twice the gathered line is the worst case of pcx_encode_line.
  uint16_t output_segment = gather_segment ? far_alloc_bytes(2 * gathered) : 0;
  if (output_segment == 0) {
    far_release(gather_segment);
    return 3;
  }
  uint8_t* gather = pc::machine().ram_view(gather_segment, 0, gathered);
  uint8_t* output = pc::machine().ram_view(output_segment, 0, 2 * gathered);
  const uint8_t* pixels = pc::machine().ram_view(p.buffer_segment, 0, uint32_t(p.plane_paragraphs) * 16 * (p.planes_minus_1 + 1u));
  uint16_t result = gather && output && pixels ? 0 : 3;
  for (uint32_t row = 0; result == 0 && row < p.height; ++row) {
    const uint32_t picture_line = p.height - 1u - row;
    for (unsigned plane = 0; plane <= p.planes_minus_1; ++plane)
      std::memcpy(gather + plane * line_bytes, pixels + uint32_t(plane) * p.plane_paragraphs * 16 + picture_line * line_bytes,
                  line_bytes);
    const uint32_t coded = pcx_encode_line({gather, gathered}, {output, 2 * gathered});
    if (write_linear(handle, uint32_t(output_segment) * 16, coded)) result = 1;
  }
  far_release(output_segment);
  far_release(gather_segment);
  return result;
}

}  // namespace vumex
