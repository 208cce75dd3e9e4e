// The PCX picture loader: one or more 1-bit planes, or one plane of 2, 4 or 8 bits (the
// 256-colour ones with the palette trailer), read into a bitmap and a palette with the same
// request and size hook as the IFF loader.
#pragma once
#include <cstdint>

#include "player/display.h"
#include "player/picture_request.h"

namespace play {

// Results of load_pcx_picture.
inline constexpr int kPcxLoaded = 0;
inline constexpr int kPcxRefused = 1;        // unreadable or refused header, or the hook said no
inline constexpr int kPcxNoMemory = 2;       // no DOS memory for the rows
inline constexpr int kPcxNoPalette = 3;      // 8 bits a pixel without a 256-colour trailer
inline constexpr int kPcxReadFailed = 4;     // a DOS read failed (or a critical error was answered)

// The header bytes the loader reads; the picture data starts at kPcxDataOffset.
inline constexpr uint16_t kPcxHeaderBytes = 68;
inline constexpr uint16_t kPcxDataOffset = 128;
inline constexpr uint16_t kPcxTrailerBytes = 769;  // 0Ch, then 256 colours of red, green, blue
inline constexpr uint8_t kPcxTrailerMark = 0x0C;

// What the text printed before the quoted path of a PCX picture that cannot be shown.
inline constexpr char kPcxFailureText[] = "Can't read PCX file";

struct PcxLoaderState {
  uint16_t header_buffer = 0;  // near reference; 0 when none is held
  // The run-length state of the scan line being decoded.
  uint8_t value = 0;
  int16_t remaining = 0;
  // The file has no more to give (its end, or a failed read): every further byte is 0.
  uint8_t ended = 0;
  uint8_t read_failed = 0;  // a read of the picture data failed rather than met the end
};

// The file stands at its start. 0 when the picture was read; kPcxRefused, kPcxNoMemory,
// kPcxNoPalette or kPcxReadFailed otherwise. A file that ends early is no failure: the
// missing bytes are 0. Without a hook only the header is checked and the palette set.
int load_pcx_picture(int handle, PictureRequest& request, PaletteEntry* palette, PictureHook hook);
int check_pcx_header(int handle, PictureRequest& request, PaletteEntry* palette, PictureHook hook,
                     PcxPictureInfo& info);
int read_pcx_image(int handle, PictureRequest& request, const PcxPictureInfo& info);
// Sets the current value to the next decoded byte.
void next_pcx_data_byte(int handle);
void free_pcx_header();

}  // namespace play
