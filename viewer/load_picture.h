// Recognising a picture file by its first bytes and loading it: the dispatch to the GIF,
// PIC, PCX and BSAVE readers, the headerless clip pictures with their marker run-length
// code, and the three load variables every reader sets and the main flow reads.
#pragma once
#include <cstdint>

#include "viewer/transfers.h"

namespace vumex {

// Values of load_result.
inline constexpr uint16_t kLoadOk = 0;
inline constexpr uint16_t kLoadInvalid = 1;     // bad signature, failed or short read, bad header
inline constexpr uint16_t kLoadNoMemory = 3;    // no memory for the picture or a buffer
inline constexpr uint16_t kLoadNoDataBuffer = 4;  // the BSAVE data buffer could not be had
// Values of picture_file_type (also the write format of 'w').
inline constexpr uint16_t kFileBsave = 0;
inline constexpr uint16_t kFilePicOrClip = 1;
inline constexpr uint16_t kFilePcx = 2;
inline constexpr uint16_t kFileGif = 3;

struct LoadState {
  uint16_t load_result;
  uint16_t picture_file_type;
  uint16_t suggested_mode;  // the mode letter the file asks for, 0 for none
};
LoadState& load_state();
inline uint16_t& load_result() { return load_state().load_result; }
inline uint16_t& picture_file_type() { return load_state().picture_file_type; }
inline uint16_t& suggested_mode() { return load_state().suggested_mode; }

// Each takes a DOS handle opened for reading at the start of the file and returns a new
// picture with its palette block, or 0 with load_result saying why.
uint16_t load_picture(uint16_t handle);
uint16_t load_other_format(uint16_t handle);
// The memory pre-check the readers ask before they make a picture: always yes.
bool picture_fits_memory(uint16_t width, uint16_t height, uint8_t bits_per_pixel);

// Compressed clip data (`count` bytes from `source`) into the planes of a picture buffer,
// planes_minus_1 + 1 planes of plane_bytes each, one paragraph-aligned plane after the
// other: 0 when every plane was filled, 1 when the data end first.
uint16_t clip_rle_decode(FarAddress source, uint16_t count, uint16_t plane_bytes, uint16_t buffer_segment,
                         uint8_t planes_minus_1);

// Moves the file position by `delta` bytes: 0, or 1 when DOS refuses.
uint16_t move_file_position(uint16_t handle, int32_t delta);

}  // namespace vumex
