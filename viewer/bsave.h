// BSAVE screen images: a 7-byte header and a dump of video memory, raw or packed in
// PicBlocks. The amount of data chooses the mode, the picture size and where each screen
// row lies in the dump.
#pragma once
#include <cstdint>

#include "viewer/transfers.h"

namespace vumex {

// One line of the size table: data sizes from `min_bytes` to `max_bytes` (unsigned).
struct BsaveScreen {
  uint8_t letter;
  uint32_t min_bytes;
  uint32_t max_bytes;
  uint16_t width;
  uint16_t height;
  uint8_t bits;
  uint8_t banks;          // screen row r lies in bank r mod banks …
  uint16_t bank_spacing;  // … banks this far apart …
  uint16_t row_bytes;     // … at (r ÷ banks) × row bytes
};

// The first line of the table that `data_bytes` matches (B only while B is the current
// mode), or null: not a valid picture.
const BsaveScreen* bsave_screen(uint32_t data_bytes);

// Takes the DOS handle at the start of the file; a new picture (suggested_mode the table's
// letter) or 0 with load_result saying why.
uint16_t load_bsave_picture(uint16_t handle);

// The window copy of the BSAVE reader: a window of width x height pixels in the picture at
// its scroll position, filled row after row upwards from the bottom of the window.
struct WindowCopy {
  uint32_t position;   // linear address of the next byte in the picture
  uint32_t row_start;  // where the current window row starts
  uint32_t window_start;
  uint32_t row_bytes;  // of one window row
  uint32_t line_bytes; // of one picture line
  uint32_t plane_bytes;
  uint32_t rows;       // of the window
  uint32_t row;        // window rows filled in this plane
  uint32_t planes_left;
  uint32_t filled;     // bytes of the current row
};
WindowCopy window_copy_start(uint16_t picture, uint16_t width, uint16_t height);
// Copies `count` bytes from far memory into the window; after the window's last row it
// moves to the next plane and the call ends (bytes left in it are not copied). Nothing is
// copied once every plane is full.
void window_copy_in(WindowCopy& window, FarAddress source, uint16_t count);
void window_copy_step(WindowCopy& window);

inline constexpr char kPcPaintMark[] = "PCPaint";
inline constexpr uint16_t kPcPaintMarkOffset = 8000;
inline constexpr uint16_t kPcPaintPaletteOffset = 8012;

}  // namespace vumex
