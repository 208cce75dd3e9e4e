// The IFF picture loader: a FORM ILBM (bit planes) or PBM (one byte a pixel) read through
// the IFF reader into a bitmap, its CMAP into a palette, its CRNG chunks into a table of
// colour ranges; and the row decoders that the PCX loader shares.
#pragma once
#include <cstdint>

#include "platform/machine/address.h"
#include "player/display.h"
#include "player/iff_reader.h"
#include "player/picture_request.h"

namespace play {

// BMHD, after convert_bmhd.
struct Bmhd {
  uint16_t width = 0;
  uint16_t height = 0;
  int16_t x = 0;
  int16_t y = 0;
  uint8_t planes = 0;
  uint8_t masking = 0;                // 1: a mask plane follows the colour planes of each row
  uint8_t compression = 0;            // 0 raw rows, 1 ByteRun1, anything else refused
  uint8_t pad = 0;
  uint16_t transparent_colour = 0;    // its low byte is used
  uint8_t x_aspect = 0;
  uint8_t y_aspect = 0;
  uint16_t page_width = 0;
  uint16_t page_height = 0;
};
static_assert(sizeof(Bmhd) == 20);

inline constexpr uint8_t kMaskingMaskPlane = 1;
inline constexpr uint8_t kCompressionByteRun1 = 1;
inline constexpr int kIffWorkBufferBytes = 1600;
inline constexpr int kMostPlanesRead = 9;   // colour planes and the mask plane of one row
inline constexpr int kMostPlanesCombined = 8;

// Turns 8-bit components into a palette entry read as one 32-bit value.
using ColourPacker = uint32_t (*)(uint8_t red, uint8_t green, uint8_t blue, uint8_t index);

// One load at a time; load_iff_picture sets it afresh. In the data segment, where the
// reader reads into it.
struct IffLoaderState {
  IffContext form;                    // the FORM being read
  Bmhd bmhd;
  uint8_t bmhd_seen = 0;
  uint8_t tiny_seen = 0;
  uint8_t chunky = 0;                 // PBM rather than ILBM
  uint16_t cmap_count = 0;            // colours of the last CMAP; 0 until one is read
  PaletteEntry cmap[kColourCount];
  uint16_t ranges_taken = 0;          // CRNG chunks stored in the request's table
  PictureRequest* request = nullptr;
  PaletteEntry* palette = nullptr;    // the palette destination, or none
  PictureHook hook = nullptr;
  ColourPacker packer = nullptr;
  IffResult kept_result = 0;          // of the last load, for the failure message
  uint8_t work[kIffWorkBufferBytes] = {};
};

// Reads the picture of an open file: 0 when it was read (the kept result is `finished`),
// else 1. The palette destination changes only after a whole successful form, and only in
// the entries the CMAP gave.
int load_iff_picture(int handle, PictureRequest& request, PaletteEntry* palette, PictureHook hook);
// The result kept by the last load; clears it.
IffResult take_iff_result();

// The reader's on_form handler.
IffResult handle_picture_form(IffContext& found);
// count: in, the room of the table; out, the colours read.
IffResult read_cmap(IffContext& context, PaletteEntry* table, uint16_t& count, ColourPacker packer);
// 0 for a component below 4, else the component with its two low bits set; red * 65536 +
// green * 256 + blue. The DAC takes the top six bits either way.
uint32_t pack_colour(uint8_t red, uint8_t green, uint8_t blue, uint8_t index);
IffResult read_ilbm_body(IffContext& context, const BitmapDescriptor& bitmap, uint16_t mask_segment, const Bmhd& bmhd,
                         uint8_t* work, uint32_t work_bytes);
IffResult read_pbm_body(IffContext& context, const BitmapDescriptor& bitmap, uint16_t mask_segment, const Bmhd& bmhd,
                        uint8_t* work, uint32_t work_bytes);

// A ByteRun1 row: exactly `wanted` bytes from at most `available`; 0 when they came out
// exactly, 1 on any overrun. Both positions move as far as the decoding went.
int unpack_byterun1(const uint8_t*& input, uint8_t*& output, int32_t available, int32_t wanted);

// Combines bit planes (`distance` bytes apart, pixels from the top bit of each byte) into
// one byte a pixel: plane p gives bit p. Source pixels before `skip` are passed over. A
// plane count, pixel count or distance of 0 leaves the destination as it was; a depth other
// than 8 only clears it.
void planes_to_chunky(pc::FarPtr first_plane, uint16_t distance, uint16_t planes, pc::FarPtr destination,
                      uint16_t pixels, uint8_t bits, uint16_t skip);
// Row r of plane p of a bitmap: the plane's segment and the row table's offset.
pc::FarPtr row_address(const BitmapDescriptor& bitmap, uint16_t row, uint16_t plane);

}  // namespace play
