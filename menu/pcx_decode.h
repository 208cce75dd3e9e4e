// The PCX picture of the EGA menu as data: the 128-byte header with the fields the menu
// reads, its tests, and the run-length decoder that reads the picture a block at a time.
// Nothing here touches the machine, so the same code serves the program, tests and fuzzing.
#pragma once
#include <cstdint>

namespace menu {

inline constexpr int kExitGraphicsFailed = 1011;
inline constexpr int kExitPictureUnreadable = 1013;
inline constexpr int kExitPictureDepthMismatch = 1014;

inline constexpr uint16_t kPcxHeaderBytes = 128;
inline constexpr int16_t kPcxShortFile = 100;      // fewer than 128 bytes in the file
inline constexpr int16_t kPcxBadVersion = -1;      // version above 5 or encoding above 1
inline constexpr uint8_t kPcxMaxPlanes = 4;

// The 128-byte header, kept as its bytes; the fields are read at their offsets.
struct PcxHeader {
  uint8_t bytes[kPcxHeaderBytes] = {};

  uint8_t version() const { return bytes[1]; }
  uint8_t encoding() const { return bytes[2]; }
  uint8_t bits_per_pixel() const { return bytes[3]; }
  int16_t y_min() const { return int16_t(bytes[6] | bytes[7] << 8); }
  int16_t y_max() const { return int16_t(bytes[10] | bytes[11] << 8); }
  uint8_t planes() const { return bytes[65]; }
  uint16_t bytes_per_line() const { return uint16_t(bytes[66] | bytes[67] << 8); }
};

// The version and encoding test of a header that was read whole: 0 or kPcxBadVersion.
int16_t check_pcx_version(const PcxHeader& header);
// The depth test against graphics driver `driver`: 0, or the exit status that refuses the
// picture. More planes than the four plane buffers hold are refused the same way.
int check_pcx_depth(const PcxHeader& header, int16_t driver);

// copy_bytes: bytes of each plane that reach a screen line of `max_x` + 1 pixels.
uint16_t pcx_copy_bytes(const PcxHeader& header, int16_t max_x);
// last_line: Ymax - Ymin as a 16-bit number, at most `max_y`; negative draws no line.
int16_t pcx_last_line(const PcxHeader& header, int16_t max_y);

// Where the decoder's bytes come from: the open picture file.
struct PcxInput {
  void* context = nullptr;
  bool (*at_end)(void* context) = nullptr;                              // end of the file
  uint16_t (*read)(void* context, uint8_t* out, uint16_t count) = nullptr;  // bytes that came
};

inline constexpr uint16_t kPcxBufferBytes = 512;

struct PcxDecoder {
  uint16_t buf_size = kPcxBufferBytes;  // bytes in buffer that are valid
  uint8_t rep_count = 0;                // copies of rep_value still to hand out
  uint8_t rep_value = 0;
  uint16_t buf_pos = kPcxBufferBytes;   // equal to buf_size: the first request reads the file
  bool at_end = false;
  uint8_t buffer[kPcxBufferBytes] = {};
};

void reset_pcx_decoder(PcxDecoder& decoder);
uint8_t next_pcx_byte(PcxDecoder& decoder, const PcxInput& input);

// Decodes one picture line: `planes` runs of `bytes_per_line` bytes, plane after plane,
// handed to store(plane, index, byte). Runs are not cut at plane or line ends.
template <class Store>
void decode_pcx_line(PcxDecoder& decoder, const PcxInput& input, uint8_t planes, uint16_t bytes_per_line,
                     Store&& store) {
  for (uint8_t p = 0; p < planes; ++p)
    for (uint32_t i = 0; i < bytes_per_line; ++i) store(p, uint16_t(i), next_pcx_byte(decoder, input));
}

}  // namespace menu
