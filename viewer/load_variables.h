// The load variables every picture reader sets and the main flow reads after a load, and
// the memory pre-check the readers consult before they create a picture.
#pragma once
#include <cstdint>

namespace vumex {

// Values of load_result.
inline constexpr uint16_t kLoadOk = 0;
inline constexpr uint16_t kLoadInvalid = 1;       // bad signature, failed or short read, bad header
inline constexpr uint16_t kLoadNoMemory = 3;      // no memory for the picture or a buffer
inline constexpr uint16_t kLoadNoDataBuffer = 4;  // the BSAVE data buffer could not be had
// Values of picture_file_type (also the write format of 'w').
inline constexpr uint16_t kFileBsave = 0;
inline constexpr uint16_t kFilePicOrClip = 1;
inline constexpr uint16_t kFilePcx = 2;
inline constexpr uint16_t kFileGif = 3;

// Static, in the zero data; reset at the start of each load.
struct LoadState {
  uint16_t load_result;
  uint16_t picture_file_type;
  uint16_t suggested_mode;  // the mode letter the file asks for, 0 for none
};
LoadState& load_state();
inline uint16_t& load_result() { return load_state().load_result; }
inline uint16_t& picture_file_type() { return load_state().picture_file_type; }
inline uint16_t& suggested_mode() { return load_state().suggested_mode; }

// The memory pre-check the readers ask before they make a picture: always yes.
bool picture_fits_memory(uint16_t width, uint16_t height, uint8_t bits_per_pixel);

}  // namespace vumex
