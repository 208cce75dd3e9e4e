#include "viewer/gif_writer.h"

#include <cstring>

#include "platform/machine/cpu.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/near_heap.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/picture_files.h"
#include "viewer/picture_formats.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint16_t kLargestCode = 4095;
constexpr uint8_t kLongestCode = 12;
// Quadratic probing over a prime reaches (p + 1) / 2 distinct slots.
constexpr uint16_t kQuadraticProbes = (kLzwHashSlots + 1) / 2;

// The encoder's output side and its source, with host views of its state and the picture.
struct Encoder {
  LzwEncoderState& s;
  uint16_t segment;
  const uint8_t* pixels;  // the picture buffer
  uint32_t buffer_start;  // its linear address
  bool failed = false;

  // lzw_write_output: the closed sub-blocks, then an empty buffer.
  void write_output(uint16_t bytes) {
    if (bytes && write_far(s.handle, segment, uint16_t(offsetof(LzwEncoderState, output)), bytes)) failed = true;
  }

  // lzw_close_subblock: the length into the size byte; the next sub-block follows, and a
  // buffer nearly full is written out first.
  void close_subblock(uint16_t length) {
    s.output[s.block_start] = uint8_t(length);
    s.block_start = uint16_t(s.block_start + 1 + length);
    s.bit_count = 0;
    if (s.block_start >= kLzwFlushAt) {
      write_output(s.block_start);
      std::memset(s.output, 0, kLzwOutputBytes);
      s.block_start = 0;
    }
  }

  // lzw_emit_code: OR-ed into the zeroed data at the bit count, least significant bit
  // first; a code that would start at data byte 253 or later closes the sub-block and takes
  // the partly filled byte along into the next.
  void emit(uint16_t code) {
    uint16_t byte = uint16_t(s.bit_count >> 3);
    if (byte >= kLzwSubblockClose) {
      const uint8_t partial = s.output[s.block_start + 1 + byte];
      const uint16_t bits = s.bit_count & 7;
      s.output[s.block_start + 1 + byte] = 0;
      close_subblock(byte);
      s.output[s.block_start + 1] = partial;
      s.bit_count = bits;
      byte = 0;
    }
    uint8_t* at = &s.output[s.block_start + 1 + byte];
    const uint32_t v = uint32_t(code) << (s.bit_count & 7);
    at[0] = uint8_t(at[0] | v);
    at[1] = uint8_t(at[1] | v >> 8);
    at[2] = uint8_t(at[2] | v >> 16);
    s.bit_count = uint16_t(s.bit_count + s.code_size);
  }

  // lzw_next_source_line: back from the end of a row to the start of the row below.
  bool next_source_line() {
    if (--s.lines_left == 0) return false;
    s.source -= s.line_step;
    s.pixels_left_in_line = s.width;
    s.bits_left_in_source_byte = 8;
    return true;
  }

  // The pixel fetch routines: the next pixel of the row, or the end of the picture after the
  // last pixel of the bottom row. A row's unused low bits are skipped.
  bool fetch(uint8_t& pixel) {
    if (s.pixels_left_in_line == 0) {
      if (s.bits_left_in_source_byte != 8) {
        ++s.source;
        s.bits_left_in_source_byte = 8;
      }
      if (!next_source_line()) return false;
    }
    --s.pixels_left_in_line;
    const uint8_t* byte = pixels + (s.source - buffer_start);
    switch (s.pixel_fetch) {
      case kFetchPixel8bit:
        pixel = *byte;
        ++s.source;
        return true;
      case kFetchPixelPlanar: {
        const uint32_t plane_bytes = uint32_t(s.plane_step) * 16;
        const uint8_t shift = uint8_t(s.bits_left_in_source_byte - 1);
        uint8_t value = 0;
        for (unsigned p = 0; p <= s.planes_minus_1; ++p) value = uint8_t(value | (byte[p * plane_bytes] >> shift & 1) << p);
        pixel = value;
        break;
      }
      default: {
        const uint8_t bits = s.bits_per_pixel;
        pixel = uint8_t(*byte >> (s.bits_left_in_source_byte - bits) & ((1u << bits) - 1));
        break;
      }
    }
    s.bits_left_in_source_byte = uint8_t(s.bits_left_in_source_byte - (s.pixel_fetch == kFetchPixelPlanar ? 1 : s.bits_per_pixel));
    if (s.bits_left_in_source_byte == 0) {
      ++s.source;
      s.bits_left_in_source_byte = 8;
    }
    return true;
  }

  void empty_code_table() { std::memset(s.code_table, 0, sizeof s.code_table); }
};

PixelFetch choose_pixel_fetch(uint8_t bits, uint8_t planes_minus_1) {
  switch (bits) {
    case 8: return kFetchPixel8bit;
    case 4: return kFetchPixel4bit;
    case 2: return kFetchPixel2bit;
    default: return planes_minus_1 == 0 ? kFetchPixel1bit : kFetchPixelPlanar;
  }
}

}  // namespace

uint16_t lzw_probe(const LzwEncoderState& s, uint16_t prefix, uint8_t pixel) {
  uint16_t slot = uint16_t(((uint32_t(pixel) << 5) ^ prefix) % kLzwHashSlots);
  for (uint32_t i = 1;; ++i) {
    const uint16_t code = s.code_table[slot];
    if (code == 0 || (s.prefix_table[slot] == prefix && s.suffix_table[slot] == pixel)) return slot;
    // 1, 3, 5 … while they reach new slots, then 1: the table never fills, so this ends.
    const uint32_t step = i < kQuadraticProbes ? 2 * i - 1 : 1;
    slot = uint16_t((slot + step) % kLzwHashSlots);
  }
}

uint16_t gif_lzw_encode(uint8_t code_size, uint16_t handle, uint16_t picture) {
  uint16_t segment = far_alloc_bytes(sizeof(LzwEncoderState));
  if (segment == 0) return 3;
  auto* state = reinterpret_cast<LzwEncoderState*>(pc::machine().ram_view(segment, 0, sizeof(LzwEncoderState)));
  const Picture p = picture_record(picture);
  const uint32_t buffer_bytes = uint32_t(p.plane_paragraphs) * 16 * (p.planes_minus_1 + 1u);
  const uint8_t* pixels = pc::machine().ram_view(p.buffer_segment, 0, buffer_bytes);
  if (!state || !pixels) {
    far_release(segment);
    return 3;
  }
  LzwEncoderState& s = *state;
  std::memset(&s, 0, sizeof s);
  Encoder e{s, segment, pixels, uint32_t(p.buffer_segment) * 16};
  const uint16_t line_bytes = uint16_t((uint32_t(p.width) * p.bits_per_pixel + 7) / 8);
  s.handle = handle;
  s.line_step = uint16_t(2 * line_bytes);
  s.width = s.pixels_left_in_line = p.width;
  s.lines_left = p.height;
  s.plane_step = p.plane_paragraphs;
  s.planes_minus_1 = p.planes_minus_1;
  s.bits_per_pixel = p.bits_per_pixel;
  s.bits_left_in_source_byte = 8;
  s.source = e.buffer_start + uint32_t(p.height - 1u) * line_bytes;  // the top row
  s.pixel_fetch = choose_pixel_fetch(p.bits_per_pixel, p.planes_minus_1);
  s.result = 1;

  s.initial_code_size = code_size;
  s.clear_code = uint16_t(1u << code_size);
  s.end_code = uint16_t(s.clear_code + 1);
  s.next_free = uint16_t(s.clear_code + 2);
  s.code_size = uint8_t(code_size + 1);
  s.code_limit = uint16_t(1u << s.code_size);
  // The code size goes up (or the table is cleared at 12 bits) once the next free code
  // before an emission has reached the code limit: where the decoder widens its codes.
  const auto after_emission = [&](uint16_t next_free_before, bool may_clear) {
    if (next_free_before != s.code_limit) return;
    if (s.code_size < kLongestCode) {
      ++s.code_size;
      s.code_limit = uint16_t(s.code_limit << 1);
    } else if (may_clear) {
      e.emit(s.clear_code);
      s.next_free = uint16_t(s.clear_code + 2);
      s.code_size = uint8_t(s.initial_code_size + 1);
      s.code_limit = uint16_t(1u << s.code_size);
      e.empty_code_table();
    }
  };

  e.emit(s.clear_code);
  if (p.width != 0 && p.height != 0 && e.fetch(s.pixel)) {
    s.prefix = s.pixel;
    while (!e.failed && e.fetch(s.pixel)) {
      const uint16_t slot = lzw_probe(s, s.prefix, s.pixel);
      if (s.code_table[slot] != 0) {
        s.prefix = s.code_table[slot];
        continue;
      }
      const uint16_t next_free_before = s.next_free;
      e.emit(s.prefix);
      if (s.next_free <= kLargestCode) {
        s.code_table[slot] = s.next_free;
        s.prefix_table[slot] = s.prefix;
        s.suffix_table[slot] = s.pixel;
        ++s.next_free;
      }
      after_emission(next_free_before, true);
      s.prefix = s.pixel;
    }
    // The last string; the end code then goes out at the width the decoder will expect.
    const uint16_t next_free_before = s.next_free;
    e.emit(s.prefix);
    after_emission(next_free_before, false);
  }
  e.emit(s.end_code);
  e.close_subblock(uint16_t((s.bit_count + 7) / 8));
  e.close_subblock(0);
  e.write_output(s.block_start);
  s.result = e.failed ? 1 : 0;
  const uint16_t result = s.result;
  far_release(segment);
  return result;
}

uint16_t write_gif_file(uint16_t handle, uint16_t picture) {
  const Picture p = picture_record(picture);
  const unsigned depth = unsigned(p.bits_per_pixel) * (p.planes_minus_1 + 1u);
  if (depth < 1 || depth > 8) return 1;
  const uint16_t entries = uint16_t(1u << depth);
  uint8_t* h = zero_data().file_bytes;
  std::memcpy(h, "GIF87a", 6);
  put_le16(h + 6, p.width);
  put_le16(h + 8, p.height);
  h[10] = uint8_t(0x80 | 0x50 | (depth - 1));
  h[11] = 0;
  h[12] = 0;
  if (write_exact(handle, near_offset(h), 13)) return 1;

  // The colour table: the palette block's first entries widened to 8 bits; entries past
  // what the block holds are 0.
  uint16_t table = near_alloc_or_die(3u * entries);
  uint8_t* t = near_bytes(table, 3u * entries);
  const uint16_t have = p.palette ? palette_block_data_length(p.palette) : 0;
  const uint16_t copy = have < 3 * entries ? have : uint16_t(3 * entries);
  if (copy) std::memcpy(t, near_bytes(palette_block_data(p.palette), copy), copy);
  for (uint16_t i = 0; i < copy; ++i) t[i] = widen_dac(t[i]);
  const uint16_t failed = write_exact(handle, table, uint16_t(3 * entries));
  near_release(table);
  if (failed) return 1;

  h[0] = ',';
  put_le16(h + 1, 0);
  put_le16(h + 3, 0);
  put_le16(h + 5, p.width);
  put_le16(h + 7, p.height);
  h[9] = uint8_t(depth - 1);
  h[10] = uint8_t(depth < 2 ? 2 : depth);
  if (write_exact(handle, near_offset(h), 11)) return 1;
  if (gif_lzw_encode(h[10], handle, picture) != 0) return 1;
  return write_file_byte(handle, ';') ? 1 : 0;
}

}  // namespace vumex
