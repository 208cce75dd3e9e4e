// What the player asks of its picture loaders, and what the PCX loader reports of a
// picture to the size hook.
#pragma once
#include <cstdint>

namespace play {

inline constexpr uint32_t kRequestHotSpot = 0x01;  // a GRAB chunk gave the hot spot
inline constexpr uint32_t kRequestColours = 0x04;  // a CMAP chunk was read
inline constexpr int kSettingsBlockBytes = 110;

// Word-aligned, as records in the data segment are.
#pragma pack(push, 2)
struct PictureRequest {
  uint32_t flags = 0;
  uint16_t bitmap = 0;               // near reference to the target BitmapDescriptor
  uint16_t width = 0;
  uint16_t height = 0;
  uint16_t planes = 0;               // bit planes (IFF) or bits per pixel (PCX)
  uint8_t x_aspect = 0;
  uint8_t y_aspect = 0;
  uint16_t page_width = 0;
  uint16_t page_height = 0;
  uint8_t masking = 0;
  uint16_t mask_segment = 0;         // 0: no mask bitmap
  uint8_t transparent_colour = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint16_t hot_x = 0;
  uint16_t hot_y = 0;
  uint16_t cycle_ranges = 0;         // near reference to a CycleRange table; 0: none
  uint16_t cycle_capacity = 0;
  uint16_t settings_block = 0;       // near reference to 110 bytes for a DPPS chunk; 0: none
};
#pragma pack(pop)

// The head of a loader's size record (the BMHD of an IFF picture, the PcxPictureInfo of a
// PCX): the picture's width and height, all that the size hook reads.
struct PictureSize {
  uint16_t width = 0;
  uint16_t height = 0;
};

// Called by a loader once the picture's size is known, before any pixel is read: 0 lets
// the load go on, anything else refuses the picture.
using PictureHook = uint8_t (*)(PictureRequest& request, const PictureSize& size);

struct PcxPictureInfo {
  uint16_t width = 0;
  uint16_t height = 0;
  uint8_t pixel_depth = 0;           // bits per pixel * planes
  uint16_t transparent_colour = 0;
  uint16_t h_resolution = 0;
  uint16_t v_resolution = 0;
};

}  // namespace play
