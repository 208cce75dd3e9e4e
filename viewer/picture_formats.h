// The readers and writers of the picture files the viewer knows by their first bytes: PIC,
// PCX and GIF.
// Pictures are near pointers of `Picture` records (0 = none); files are DOS handles.
#pragma once
#include <cstdint>

namespace vumex {

// Each reader takes the handle positioned at the start of the file and returns a new
// picture with its palette block, or 0 with `load_result` saying why.
uint16_t load_pic(uint16_t handle);
uint16_t load_pcx(uint16_t handle);
uint16_t load_gif(uint16_t handle);

// Each writer takes a handle opened for writing: 0 success, 1 a write failed, 3 no memory
// for its buffers (the GIF writer answers 0 when everything was written, 1 otherwise).
uint16_t write_pic_file(uint16_t handle, uint16_t picture);
uint16_t write_pcx_file(uint16_t handle, uint16_t picture);
uint16_t write_gif_file(uint16_t handle, uint16_t picture);

}  // namespace vumex
