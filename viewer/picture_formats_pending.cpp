// The PIC, PCX and GIF readers and writers are not built yet: every such file answers as
// an invalid picture, and no writer succeeds.
#include "viewer/load_picture.h"
#include "viewer/picture_formats.h"

namespace vumex {

namespace {

uint16_t not_yet_read() {
  load_result() = kLoadInvalid;
  return 0;
}

}  // namespace

uint16_t load_pic(uint16_t) { return not_yet_read(); }
uint16_t load_pcx(uint16_t) { return not_yet_read(); }
uint16_t load_gif(uint16_t) { return not_yet_read(); }

uint16_t write_pic_file(uint16_t, uint16_t) { return 1; }
uint16_t write_pcx_file(uint16_t, uint16_t) { return 1; }
uint16_t write_gif_file(uint16_t, uint16_t) { return 1; }

}  // namespace vumex
