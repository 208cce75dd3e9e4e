// GIF pictures read: the block scan up to the first image, the colour tables with the colour
// offset on 256-colour displays, and the LZW decoder that writes straight into the picture
// buffer through a pixel writer chosen once per image. load_gif is in picture_formats.h.
#pragma once
#include <cstdint>

namespace vumex {

inline constexpr uint16_t kGifInputBytes = 8192;
inline constexpr uint16_t kLzwTableEntries = 4096;
inline constexpr uint8_t kLzwLongestCode = 12;

enum PixelWriter : uint16_t {
  kStorePixels8bit = 0,
  kStorePixels8bitOffset = 1,
  kStorePixelsPacked = 2,
  kStorePixels1bit = 3,
  kStorePixelsPlanar = 4,
  kStorePixelsNone = 5,
};

// One far block per image, freed when the image is done. Offsets are in the picture buffer.
struct LzwDecoderState {
  uint8_t input[kGifInputBytes + 2];  // concatenated sub-block data; the spare bytes take a size byte
  uint16_t subblock_left;             // bytes of the current sub-block not yet read
  uint16_t code_mask;
  uint16_t handle;
  uint16_t next_free;
  uint16_t current_code;
  uint16_t first_free;
  uint16_t code_limit;
  uint16_t previous_code;
  uint16_t clear_code, end_code;
  uint16_t scratch_count;             // pixels left in a writer call
  uint16_t pixel_writer;              // PixelWriter
  uint16_t picture_line_bytes;
  uint16_t image_line_bytes;
  uint16_t plane_step;                // paragraphs
  uint16_t read_position;             // next unread byte of the input
  uint16_t valid_bytes;               // input bytes read from the file
  uint16_t row;                       // image row being filled, from the top
  uint32_t lowest_line;               // the image's bottom line
  uint32_t pass_restart;              // the image's top line
  uint32_t output;                    // current byte
  uint32_t line_step;                 // picture line bytes, or 8, 4 or 2 lines in the passes
  uint16_t pixels_left_in_line;
  uint16_t prefix[kLzwTableEntries];
  uint8_t suffix[kLzwTableEntries];
  uint8_t stack[kLzwTableEntries];    // a string's bytes, filled backwards
  uint8_t byte_read;                  // code size byte, then each sub-block size byte
  uint8_t first_character;
  uint8_t pixels_left_in_byte, pixels_per_byte;
  uint8_t pixel_mask;
  uint8_t code_size;
  uint8_t bit_position;               // bits of the code window not yet used
  uint8_t bits_per_pixel, planes_minus_1;
  uint8_t colour_offset;
  uint8_t more_data;                  // 1 until the zero-size sub-block has been read
  uint8_t interlace_pass;             // 0 not interlaced, else 1-4
  uint8_t partial_byte;               // pixels of the byte being packed
  uint8_t image_done;
};

enum GifDecodeResult : uint16_t { kGifDone = 0, kGifInvalid = 1, kGifNoMemory = 3 };

uint8_t& gif_colour_offset();

// The colour table of 2^(k+1) entries as a new palette block in `slot` (the block there is
// freed first); 0 when the table cannot be read, with `dos_error` set when DOS refused the
// read (a short one, at the end of the file, leaves it clear). Sets gif_colour_offset.
uint16_t read_gif_palette(uint8_t k, uint16_t handle, uint16_t& slot, bool& dos_error);

// The image data (code size byte and sub-blocks) into the picture, whose buffer holds the
// image at its scroll position.
uint16_t gif_lzw_decode(uint16_t handle, uint16_t picture, uint16_t width, uint16_t height, bool interlaced,
                        uint8_t colour_offset);

}  // namespace vumex
