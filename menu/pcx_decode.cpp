/*
 * Tests a PCX header and expands its run-length coded picture data into single bytes. The caller
 * resets the decoder before each picture, then asks for one byte at a time. A request is served
 * from the run in progress or from the block buffer, which is refilled through the input callbacks
 * once it is used up; all of this state lives in the PcxDecoder.
 */
#include "menu/pcx_decode.h"

namespace menu {

namespace {

constexpr int16_t kDriverCga = 1;
constexpr int16_t kDriverMcga = 2;

void refill_pcx_buffer(PcxDecoder& d, const PcxInput& input) {
  if (input.at_end(input.context)) {
    d.at_end = true;
    return;
  }
  uint16_t count = input.read(input.context, d.buffer, d.buf_size);
  if (count == 0) {
    d.at_end = true;
    return;
  }
  // The last block of the file is short; the smaller size holds until the next reset.
  if (count < d.buf_size) d.buf_size = count;
  // buf_pos counts the bytes handed out, so 1 makes the caller return buffer[0] of the new block.
  d.buf_pos = 1;
}

// Past the end of the file every byte reads as 0.
uint8_t next_pcx_raw_byte(PcxDecoder& d, const PcxInput& input) {
  if (d.at_end) return 0;
  if (d.buf_pos < d.buf_size) {
    ++d.buf_pos;
  } else {
    refill_pcx_buffer(d, input);
    if (d.at_end) return 0;
  }
  return d.buffer[d.buf_pos - 1];
}

}  // namespace

int16_t check_pcx_version(const PcxHeader& header) {
  return header.version() > 5 || header.encoding() > 1 ? kPcxBadVersion : 0;
}

int check_pcx_depth(const PcxHeader& header, int16_t driver) {
  bool cga_like = driver == kDriverCga || driver == kDriverMcga;
  uint8_t depth = header.bits_per_pixel();
  if (depth > 1 && !cga_like) return kExitPictureDepthMismatch;
  if (depth == 1 && cga_like) return kExitPictureDepthMismatch;
  if (header.planes() > kPcxMaxPlanes) return kExitPictureDepthMismatch;
  return 0;
}

uint16_t pcx_copy_bytes(const PcxHeader& header, int16_t max_x) {
  uint16_t screen_bytes = uint16_t((max_x + 1) / 8);
  return header.bytes_per_line() < screen_bytes ? header.bytes_per_line() : screen_bytes;
}

int16_t pcx_last_line(const PcxHeader& header, int16_t max_y) {
  // The difference wraps at 16 bits: -32768 to 32767 gives 65535, stored as -1.
  int16_t last = int16_t(header.y_max() - header.y_min());
  return last > max_y ? max_y : last;
}

void reset_pcx_decoder(PcxDecoder& decoder) { decoder = PcxDecoder{}; }

uint8_t next_pcx_byte(PcxDecoder& d, const PcxInput& input) {
  if (d.rep_count > 0) {
    --d.rep_count;
    return d.rep_value;
  }
  uint8_t b = next_pcx_raw_byte(d, input);
  if ((b & 0xC0) == 0xC0) {
    // A count of 0 wraps to 255 more copies: 256 in all.
    d.rep_count = uint8_t((b & 0x3F) - 1);
    // The value is taken raw, so C3 C5 gives three C5 bytes, not a second run.
    d.rep_value = next_pcx_raw_byte(d, input);
    return d.rep_value;
  }
  d.rep_count = 0;
  d.rep_value = b;
  return b;
}

}  // namespace menu
