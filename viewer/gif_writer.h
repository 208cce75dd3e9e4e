// GIF87a pictures written: header, global colour table from the palette block, one image
// whose data an LZW encoder with a hashed string table codes straight from the picture
// buffer, in sub-blocks assembled in an 8 KB buffer. write_gif_file is in picture_formats.h.
#pragma once
#include <cstdint>

namespace vumex {

inline constexpr uint16_t kLzwHashSlots = 5003;  // a prime above the 4096 codes
inline constexpr uint16_t kLzwOutputBytes = 8192;
inline constexpr uint16_t kLzwFlushAt = 0x1EFC;  // a sub-block starting here or later flushes first
inline constexpr uint16_t kLzwSubblockClose = 253;

enum PixelFetch : uint16_t {
  kFetchPixel8bit = 0,
  kFetchPixel4bit = 1,
  kFetchPixel2bit = 2,
  kFetchPixel1bit = 3,
  kFetchPixelPlanar = 4,
};

// One far block per file, freed at the end; positions are linear addresses.
struct LzwEncoderState {
  uint16_t code_table[kLzwHashSlots];  // code in each slot, 0 empty
  uint16_t pixel_fetch;                // PixelFetch
  uint16_t handle;
  uint16_t clear_code, end_code;
  uint16_t code_limit;
  uint16_t next_free;
  uint16_t prefix;
  uint16_t result;                     // 1 until the data are completely written
  uint32_t source;                     // next byte of the picture buffer
  uint16_t line_step;                  // 2 × line bytes
  uint16_t width, pixels_left_in_line, lines_left;
  uint16_t plane_step;                 // paragraphs
  uint16_t block_start;                // size byte of the sub-block being filled
  uint16_t bit_count;                  // bits in that sub-block
  uint8_t output[kLzwOutputBytes];
  uint16_t prefix_table[kLzwHashSlots];
  uint8_t suffix_table[kLzwHashSlots];
  uint8_t pixel;
  uint8_t code_size, initial_code_size;
  uint8_t planes_minus_1, bits_per_pixel;
  uint8_t bits_left_in_source_byte;
};

// The image data of the picture: its sub-blocks and the zero-size one. 0 done, 1 a write
// failed, 3 no memory for the state block.
uint16_t gif_lzw_encode(uint8_t code_size, uint16_t handle, uint16_t picture);

// The hash probe of (prefix, pixel): slot, slot + 1, slot + 4, slot + 9 … while the squares
// give new slots, then on one slot at a time, until an empty slot or the entry itself.
uint16_t lzw_probe(const LzwEncoderState& s, uint16_t prefix, uint8_t pixel);

}  // namespace vumex
