#include "viewer/gif_reader.h"

#include <array>
#include <cstring>

#include "platform/machine/cpu.h"
#include "viewer/far_memory.h"
#include "viewer/image.h"
#include "viewer/load_picture.h"
#include "viewer/mode_table.h"
#include "viewer/near_heap.h"
#include "viewer/palette.h"
#include "viewer/picture.h"
#include "viewer/picture_files.h"
#include "viewer/picture_formats.h"
#include "viewer/start_screen.h"
#include "viewer/start_up.h"

namespace vumex {

namespace {

constexpr uint8_t kImageSeparator = 0x2C;
constexpr uint8_t kExtensionIntroducer = 0x21;
constexpr uint8_t kHasColourTable = 0x80;
constexpr uint8_t kInterlaced = 0x40;
constexpr uint16_t kRefillLeft = 4;  // refill when no more than this many bytes are unread
constexpr uint8_t kMinCodeSizeLow = 2, kMinCodeSizeHigh = 9;

// The first row of each interlace pass and the rows between its rows.
constexpr uint16_t kPassFirstRow[5] = {0, 0, 4, 2, 1};
constexpr uint16_t kPassRowStep[5] = {1, 8, 8, 4, 2};

// The output side of one image: the state block's output fields with host views of the
// picture buffer. Every writer stores one string per call and checks its bounds once a
// line, never per pixel.
struct Output {
  LzwDecoderState& s;
  uint8_t* pixels;
  uint32_t buffer_bytes;
  uint16_t width, height;
  uint32_t gathered;  // the planar writer's bytes being filled, plane p in bits 8p to 8p + 7

  // gif_next_line: the start of the next image row to fill, or the image is complete.
  void next_line() {
    uint16_t row = s.row;
    uint8_t pass = s.interlace_pass;
    row = uint16_t(row + kPassRowStep[pass]);
    while (row >= height) {
      if (pass == 0 || pass == 4) {
        s.image_done = 1;
        return;
      }
      row = kPassFirstRow[++pass];  // a pass whose first row lies outside the image is skipped
    }
    s.row = row;
    s.interlace_pass = pass;
    start_row(s.pass_restart - uint32_t(row) * s.picture_line_bytes);
  }

  // The output at the start of a row. A row that would not lie inside the buffer (in every
  // plane the writer fills) ends the image: the one bounds check, once a row.
  void start_row(uint32_t output) {
    s.output = output;
    s.pixels_left_in_line = width;
    const unsigned planes = s.pixel_writer == kStorePixelsPlanar ? s.planes_minus_1 + 1u : 1u;
    if (output + (planes - 1) * uint32_t(s.plane_step) * 16 + s.image_line_bytes > buffer_bytes) s.image_done = 1;
  }
};

using WriterRoutine = void (*)(Output&, const uint8_t*, uint32_t);
#define VUMEX_WRITER [[gnu::always_inline]] inline

// Copies a string's bytes; most strings are short, so they go without a call.
VUMEX_WRITER void copy_string(uint8_t* out, const uint8_t* string, uint32_t n) {
  if (n > 16) {
    std::memcpy(out, string, n);
    return;
  }
  for (uint32_t i = 0; i < n; ++i) out[i] = string[i];
}

// The part of a string that fits the row, then the next row: the loop of every writer.
template <class Store>
VUMEX_WRITER void store_in_rows(Output& o, const uint8_t* string, uint32_t count, Store store) {
  LzwDecoderState& s = o.s;
  while (count > 0 && !s.image_done) {
    const uint32_t left = s.pixels_left_in_line;
    const uint32_t n = count < left ? count : left;
    store(string, n, n == left);
    string += n;
    count -= n;
    s.pixels_left_in_line = uint16_t(left - n);
    if (n == left) o.next_line();
  }
}

VUMEX_WRITER void store_pixels_8bit(Output& o, const uint8_t* string, uint32_t count) {
  store_in_rows(o, string, count, [&](const uint8_t* from, uint32_t n, bool) {
    copy_string(o.pixels + o.s.output, from, n);
    o.s.output += n;
  });
}

VUMEX_WRITER void store_pixels_8bit_offset(Output& o, const uint8_t* string, uint32_t count) {
  const uint8_t offset = o.s.colour_offset;
  store_in_rows(o, string, count, [&](const uint8_t* from, uint32_t n, bool) {
    uint8_t* out = o.pixels + o.s.output;
    for (uint32_t i = 0; i < n; ++i) out[i] = uint8_t(from[i] + offset);
    o.s.output += n;
  });
}

// 1, 2 or 4 bits into the first plane, the first pixel in the high-order bits; a row's last
// byte is finished with its unused low bits 0.
VUMEX_WRITER void store_pixels_packed(Output& o, const uint8_t* string, uint32_t count) {
  LzwDecoderState& s = o.s;
  const uint8_t bits = s.bits_per_pixel, mask = s.pixel_mask, per_byte = s.pixels_per_byte;
  store_in_rows(o, string, count, [&](const uint8_t* from, uint32_t n, bool row_end) {
    uint32_t partial = s.partial_byte, left = s.pixels_left_in_byte, at = s.output;
    for (uint32_t i = 0; i < n; ++i) {
      partial = partial << bits | (from[i] & mask);
      if (--left == 0) {
        o.pixels[at++] = uint8_t(partial);
        partial = 0;
        left = per_byte;
      }
    }
    if (row_end) {
      if (left != per_byte) o.pixels[at] = uint8_t(partial << (left * bits));
      partial = 0;
      left = per_byte;
    }
    s.output = at;
    s.partial_byte = uint8_t(partial);
    s.pixels_left_in_byte = uint8_t(left);
  });
}

// Bit p of a value moved to bit 8p: shifting such words left gathers eight pixels into the
// four plane bytes at once.
constexpr std::array<uint32_t, 256> make_plane_spread() {
  std::array<uint32_t, 256> t{};
  for (unsigned v = 0; v < 256; ++v) t[v] = (v & 1) | (v >> 1 & 1) << 8 | (v >> 2 & 1) << 16 | (v >> 3 & 1) << 24;
  return t;
}
constexpr std::array<uint32_t, 256> kPlaneSpread = make_plane_spread();

// One bit a plane: bit p of each value into plane p at the same bit position, for the
// picture's own planes.
VUMEX_WRITER void store_pixels_planar(Output& o, const uint8_t* string, uint32_t count) {
  LzwDecoderState& s = o.s;
  const unsigned planes = s.planes_minus_1 + 1u;
  const uint32_t plane_bytes = uint32_t(s.plane_step) * 16;
  store_in_rows(o, string, count, [&](const uint8_t* from, uint32_t n, bool row_end) {
    uint32_t gathered = o.gathered, left = s.pixels_left_in_byte, at = s.output;
    const auto put = [&](uint32_t word) {
      uint8_t* out = o.pixels + at;
      for (unsigned p = 0; p < planes; ++p) out[p * plane_bytes] = uint8_t(word >> (8 * p));
    };
    for (uint32_t i = 0; i < n; ++i) {
      gathered = gathered << 1 | kPlaneSpread[from[i]];
      if (--left == 0) {
        put(gathered);
        ++at;
        gathered = 0;
        left = 8;
      }
    }
    if (row_end) {
      if (left != 8) put(gathered << left);
      gathered = 0;
      left = 8;
    }
    s.output = at;
    o.gathered = gathered;
    s.pixels_left_in_byte = uint8_t(left);
  });
}

VUMEX_WRITER void store_pixels_none(Output&, const uint8_t*, uint32_t) {}

PixelWriter choose_pixel_writer(uint8_t bits, uint8_t planes_minus_1, uint8_t offset) {
  if (bits == 8 && planes_minus_1 == 0) return offset ? kStorePixels8bitOffset : kStorePixels8bit;
  if ((bits == 2 || bits == 4)) return kStorePixelsPacked;
  if (bits == 1) return planes_minus_1 == 0 ? kStorePixels1bit : planes_minus_1 <= 3 ? kStorePixelsPlanar : kStorePixelsNone;
  return kStorePixelsNone;
}

// gif_read_bytes: `count` file bytes into the input at `at`.
bool gif_read_bytes(LzwDecoderState& s, uint16_t segment, uint16_t count, uint16_t at) {
  return read_far(s.handle, segment, uint16_t(offsetof(LzwDecoderState, input) + at), count) == 0;
}

// The refill of gif_read_code: the unread bytes to the start, then sub-block data up to the
// buffer's end, each sub-block's remaining bytes read together with the next size byte.
bool refill_input(LzwDecoderState& s, uint16_t segment) {
  const uint16_t kept = uint16_t(s.valid_bytes - s.read_position);
  std::memmove(s.input, s.input + s.read_position, kept);
  s.read_position = 0;
  s.valid_bytes = kept;
  while (s.more_data && s.valid_bytes < kGifInputBytes) {
    const uint16_t room = uint16_t(kGifInputBytes - s.valid_bytes);
    if (s.subblock_left <= room) {
      if (!gif_read_bytes(s, segment, uint16_t(s.subblock_left + 1), s.valid_bytes)) return false;
      s.valid_bytes = uint16_t(s.valid_bytes + s.subblock_left);
      s.byte_read = s.input[s.valid_bytes];
      s.subblock_left = s.byte_read;
      if (s.byte_read == 0) s.more_data = 0;
    } else {
      if (!gif_read_bytes(s, segment, room, s.valid_bytes)) return false;
      s.valid_bytes = kGifInputBytes;
      s.subblock_left = uint16_t(s.subblock_left - room);
    }
  }
  return true;
}

// The codes of one image. Codes are taken from a bit window over the input. A code that is
// not yet in the table (above the next free code, or anything but a root right after a clear)
// makes the image invalid: so every entry's prefix lies below the entry, chains only go down
// and a string never outgrows the stack. Data that end before the end code end the image.
template <WriterRoutine write>
uint16_t decode_codes(LzwDecoderState& s, uint16_t segment, Output& out) {
  const uint16_t clear = s.clear_code, end = s.end_code, first_free = s.first_free;
  const uint8_t initial_size = uint8_t(s.code_size);
  uint16_t next_free = first_free, code_limit = s.code_limit, mask = s.code_mask;
  uint8_t code_size = s.code_size;
  uint16_t previous = 0;
  uint8_t first_character = 0;
  bool after_clear = true;  // a stream without a first clear code starts as after one
  uint32_t window = 0;
  unsigned window_bits = 0;
  uint16_t* const prefix = s.prefix;
  uint8_t* const suffix = s.suffix;
  uint8_t* const stack_end = s.stack + kLzwTableEntries;
  const uint8_t* const input = s.input;
  // The input position and the refill point in locals: the writers' stores may alias the
  // state block, so the hot loop keeps what it reads per code out of it.
  uint32_t position = s.read_position, valid = s.valid_bytes;
  uint32_t refill_at = s.more_data ? (valid > kRefillLeft ? valid - kRefillLeft : 0) : ~0u;
  for (;;) {
    if (position >= refill_at) {
      s.read_position = uint16_t(position);
      if (!refill_input(s, segment)) return kGifInvalid;
      position = s.read_position;
      valid = s.valid_bytes;
      refill_at = s.more_data ? (valid > kRefillLeft ? valid - kRefillLeft : 0) : ~0u;
    }
    while (window_bits < code_size) {
      if (position >= valid) return kGifDone;  // the data ended before the end code
      window |= uint32_t(input[position++]) << window_bits;
      window_bits += 8;
    }
    const uint16_t code = uint16_t(window & mask);
    window >>= code_size;
    window_bits -= code_size;

    if (code == clear) {
      code_size = initial_size;
      code_limit = uint16_t(1u << code_size);
      mask = uint16_t(code_limit - 1);
      next_free = first_free;
      after_clear = true;
      continue;
    }
    if (code == end) return kGifDone;
    if (s.image_done) continue;  // codes after the last pixel are read, not stored
    if (after_clear) {
      if (code >= first_free) return kGifInvalid;
      previous = code;
      first_character = uint8_t(code);
      write(out, &first_character, 1);
      after_clear = false;
      continue;
    }
    uint8_t* sp = stack_end;
    uint16_t c = code;
    if (code >= next_free) {
      if (code > next_free) return kGifInvalid;
      *--sp = first_character;
      c = previous;
    }
    while (c >= first_free) {
      if (sp == s.stack) return kGifInvalid;
      *--sp = suffix[c];
      c = prefix[c];
    }
    first_character = uint8_t(c);
    *--sp = first_character;
    if (next_free < kLzwTableEntries) {
      suffix[next_free] = first_character;
      prefix[next_free] = previous;
      ++next_free;
    }
    write(out, sp, uint32_t(stack_end - sp));
    previous = code;
    if (next_free >= code_limit && code_size < kLzwLongestCode) {
      ++code_size;
      code_limit = uint16_t(code_limit << 1);
      mask = uint16_t(code_limit - 1);
    }
  }
}

// The decoder with each pixel writer built in, by PixelWriter: the writer is chosen once per
// image, and each string goes to it without a call through a pointer.
using DecodeRoutine = uint16_t (*)(LzwDecoderState&, uint16_t, Output&);
const DecodeRoutine pixel_writer_table[] = {
    decode_codes<store_pixels_8bit>,   decode_codes<store_pixels_8bit_offset>, decode_codes<store_pixels_packed>,
    decode_codes<store_pixels_packed>, decode_codes<store_pixels_planar>,      decode_codes<store_pixels_none>};

}  // namespace

uint8_t& gif_colour_offset() { return zero_data().gif_colour_offset; }

uint16_t read_gif_palette(uint8_t k, uint16_t handle, uint16_t& slot, bool& dos_error) {
  dos_error = false;
  const uint16_t available = viewer_state().mode_forced ? uint16_t(current_mode().colour_mask + 1) : 256;
  if (slot) near_free(slot);
  slot = 0;
  const uint16_t entries = uint16_t(2u << (k & 7));
  gif_colour_offset() = available == 256 ? uint8_t(256 - entries) : 0;
  const uint16_t offset = gif_colour_offset();
  uint16_t block = palette_block_create(available > 16 ? 4 : 5, 768);
  uint8_t* data = near_bytes(palette_block_data(block), 768);
  fill_builtin_palette(data);
  const ReadEnd read = read_near(handle, uint16_t(palette_block_data(block) + 3 * offset), uint16_t(3 * entries));
  if (read != ReadEnd::complete) {
    dos_error = read == ReadEnd::failed;
    near_free(block);
    return 0;
  }
  data = near_bytes(palette_block_data(block), 768);
  for (uint16_t i = 0; i < 3 * entries; ++i) data[3 * offset + i] >>= 2;
  if (available <= 16) {
    block = near_realloc(block, kPaletteDataOffset + 48);
    palette_block_set_data_length(block, 48);
  }
  slot = block;
  return block;
}

uint16_t gif_lzw_decode(uint16_t handle, uint16_t picture, uint16_t width, uint16_t height, bool interlaced,
                        uint8_t colour_offset) {
  uint16_t segment = far_alloc_bytes(sizeof(LzwDecoderState));
  if (segment == 0) return kGifNoMemory;
  auto* state = reinterpret_cast<LzwDecoderState*>(pc::machine().ram_view(segment, 0, sizeof(LzwDecoderState)));
  const Picture p = picture_record(picture);
  const uint32_t buffer_bytes = uint32_t(p.plane_paragraphs) * 16 * (p.planes_minus_1 + 1u);
  uint8_t* pixels = pc::machine().ram_view(p.buffer_segment, 0, buffer_bytes);
  if (!state || !pixels) {
    far_release(segment);
    return kGifNoMemory;
  }
  LzwDecoderState& s = *state;
  std::memset(&s, 0, sizeof s);  // no table entry is left from earlier memory contents
  s.handle = handle;
  s.bits_per_pixel = p.bits_per_pixel;
  s.planes_minus_1 = p.planes_minus_1;
  s.colour_offset = colour_offset;
  s.picture_line_bytes = uint16_t((uint32_t(p.width) * p.bits_per_pixel + 7) / 8);
  s.image_line_bytes = uint16_t((uint32_t(width) * p.bits_per_pixel + 7) / 8);
  s.plane_step = p.plane_paragraphs;
  s.pixels_per_byte = uint8_t(8 / p.bits_per_pixel);
  s.pixels_left_in_byte = s.pixels_per_byte;
  s.pixel_mask = uint8_t((1u << p.bits_per_pixel) - 1);
  const uint32_t column = (uint32_t(uint16_t(p.scroll_x)) * p.bits_per_pixel) / 8;
  s.lowest_line = uint32_t(uint16_t(p.scroll_y)) * s.picture_line_bytes + column;
  s.pass_restart = (uint32_t(uint16_t(p.scroll_y)) + height - 1) * s.picture_line_bytes + column;
  s.output = s.pass_restart;
  s.interlace_pass = interlaced ? 1 : 0;
  s.line_step = uint32_t(s.picture_line_bytes) * kPassRowStep[s.interlace_pass];
  s.pixels_left_in_line = width;
  s.pixel_writer = choose_pixel_writer(p.bits_per_pixel, p.planes_minus_1, colour_offset);
  s.more_data = 1;
  s.image_done = width == 0 || height == 0;

  uint16_t result = kGifInvalid;
  if (gif_read_bytes(s, segment, 1, 0)) {
    s.byte_read = s.input[0];
    if (s.byte_read >= kMinCodeSizeLow && s.byte_read <= kMinCodeSizeHigh) {
      s.clear_code = uint16_t(1u << s.byte_read);
      s.end_code = uint16_t(s.clear_code + 1);
      s.first_free = s.next_free = uint16_t(s.clear_code + 2);
      s.code_size = uint8_t(s.byte_read + 1);
      s.code_limit = uint16_t(1u << s.code_size);
      s.code_mask = uint16_t(s.code_limit - 1);
      Output out{s, pixels, buffer_bytes, width, height, 0};
      out.start_row(s.pass_restart);
      result = pixel_writer_table[s.pixel_writer](s, segment, out);
    }
  }
  far_release(segment);
  return result;
}

uint16_t load_gif(uint16_t handle) {
  const ViewerState& viewer = viewer_state();
  const CurrentMode& mode = current_mode();
  const uint8_t bits = viewer.mode_forced ? mode.mode_bits : 8;
  const uint8_t planes_minus_1 = viewer.mode_forced ? mode.mode_planes_minus_1 : 0;
  load_result() = kLoadOk;
  suggested_mode() = 0;
  gif_colour_offset() = 0;
  const auto fail = [&](uint16_t r, uint16_t palette) -> uint16_t {
    if (palette) near_free(palette);
    load_result() = r;
    return 0;
  };
  uint8_t* h = zero_data().file_bytes;
  if (read_exact(handle, near_offset(h), 13) || std::memcmp(h, "GIF", 3) != 0) return fail(kLoadInvalid, 0);
  // A table cut short by the end of the file leaves the picture without one; a read that
  // DOS refused is a failed load.
  uint16_t palette = 0;
  bool dos_error = false;
  if (h[10] & kHasColourTable) read_gif_palette(h[10] & 7, handle, palette, dos_error);
  if (dos_error) return fail(kLoadInvalid, palette);

  // The blocks up to the first image descriptor; extensions are skipped by their
  // sub-blocks, any other byte is passed over.
  for (;;) {
    if (read_exact(handle, near_offset(h), 1)) return fail(kLoadInvalid, palette);
    if (h[0] == kImageSeparator) break;
    if (h[0] != kExtensionIntroducer) continue;
    if (read_exact(handle, near_offset(h), 1)) return fail(kLoadInvalid, palette);  // the label
    for (;;) {
      if (read_exact(handle, near_offset(h), 1)) return fail(kLoadInvalid, palette);
      const uint8_t size = h[0];
      if (size == 0) break;
      if (read_exact(handle, near_offset(h), size)) return fail(kLoadInvalid, palette);
    }
  }
  if (read_exact(handle, near_offset(h), 9)) return fail(kLoadInvalid, palette);
  const uint16_t width = le16(h + 4), height = le16(h + 6);
  const uint8_t packed = h[8];
  if (packed & kHasColourTable) read_gif_palette(packed & 7, handle, palette, dos_error);
  if (dos_error) return fail(kLoadInvalid, palette);
  if (width == 0 || height == 0) return fail(kLoadInvalid, palette);

  picture_fits_memory(width, height, bits);
  uint16_t picture = picture_create(width, height, bits, planes_minus_1);
  if (picture == 0) return fail(kLoadNoMemory, palette);
  Picture& p = picture_record(picture);
  p.palette = palette;
  zero_picture_buffer(p);  // planes the writer does not fill, data that end early
  const uint16_t r = gif_lzw_decode(handle, picture, width, height, (packed & kInterlaced) != 0, gif_colour_offset());
  if (r != kGifDone) {
    picture_free(picture);
    load_result() = r;
    return 0;
  }
  picture_file_type() = kFileGif;
  return picture;
}

}  // namespace vumex
