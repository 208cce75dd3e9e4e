// The load variables every picture reader sets and the main flow reads after a load, and
// the memory pre-check the readers consult before they create a picture.
#pragma once
#include <cstdint>

namespace vumex {

enum LoadResult : uint16_t {
  kLoadOk = 0,
  kLoadInvalid = 1,       // bad signature, failed or short read, inconsistent header, bad code size
  kLoadNoMemory = 3,      // no memory for the picture or a buffer
  kLoadNoDataBuffer = 4,  // the BSAVE data buffer could not be had
};

enum PictureFileType : uint16_t {
  kBsaveFile = 0,
  kPicOrClipFile = 1,
  kPcxFile = 2,
  kGifFile = 3,
};

// Static, in the zero data; reset at the start of each load.
struct LoadVariables {
  uint16_t load_result;        // LoadResult
  uint16_t picture_file_type;  // PictureFileType
  uint16_t suggested_mode;     // the mode letter the file asks for, 0 for none
};

LoadVariables& load_variables();

// Whether a picture of this size may be created: yes for every size, so a shortage shows
// only when an allocation fails.
bool picture_fits_memory(uint16_t width, uint16_t height, uint8_t bits_per_pixel);

}  // namespace vumex
